// The uploader's window and data module against the real Firebird test server, driven through the
// widget set without windows: clicks, keys and the answers of the system boxes are queued, and
// every outcome is checked in the database itself.
#include "DataModule.h"
#include "FirebirdTestServer.h"
#include "HeadlessWidgetSet.h"
#include "InstallationSettings.h"
#include "MainFrm.h"
#include "ScopedComputerSource.h"
#include "Shell.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = VU_PE_FIXTURES;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What a message dialog showed when it came up.
struct TDialogSeen {
  AnsiString Caption;
  AnsiString Text;
};

class Uploader : public ::testing::Test {
protected:
  void SetUp() override {
    db = std::make_unique<fbtest::TestDatabase>("Velmora2.GDB", true);
    char tmpl[] = "/tmp/vu-uploader-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    work = tmpl;
    std::string settings = work + "/uploader.conf";
    std::ofstream(settings) << "# test server\npassword = " << db->Config().Password << "\n";
    ::chmod(settings.c_str(), 0600);
    ::setenv(kSettingsEnvVar, settings.c_str(), 1);

    scope = std::make_unique<THeadlessScope>();
    Application->CreateForm(MainForm);
    Application->CreateForm(DM);
    MainForm->Show();
  }

  void TearDown() override {
    scope.reset();  // the application's shut-down: the data module disconnects
    MainForm = nullptr;
    DM = nullptr;
    ::unsetenv(kSettingsEnvVar);
    std::system(("rm -rf '" + work + "'").c_str());
    db.reset();
  }

  THeadlessWidgetSet& ws() { return scope->WidgetSet(); }

  // Runs the queued input to its end.
  void Pump() {
    while (ws().PendingInput() > 0) Application->HandleMessage();
  }

  // Answers the next message dialog with a key, noting what it showed.
  void Answer(WORD key) {
    ws().QueueAction([this] { seen.push_back(Look()); });
    ws().QueueKey(key);
  }
  void AnswerCloseBox() {
    ws().QueueAction([this] { seen.push_back(Look()); });
    ws().QueueCloseBox();
  }
  static TDialogSeen Look() {
    TCustomForm* form = Screen->ActiveForm();
    if (!form || !form->Is<TMessageForm>()) return {"(no dialog)", ""};
    auto* label = dynamic_cast<TLabel*>(form->FindComponent("Message"));
    return {form->Caption(), label ? label->Caption() : AnsiString("(no text)")};
  }

  void SetHostAndFolder(const AnsiString& host, const AnsiString& folder) {
    MainForm->edIBDBHost->SetValue(Variant(host));
    MainForm->edIBDBFolder->SetValue(Variant(folder));
  }
  AnsiString Folder() const { return Utf8ToAnsi(db->Folder()); }

  // Connects to the test database and takes the success message.
  void Connect() {
    SetHostAndFolder("127.0.0.1", Folder());
    ws().QueueClick(MainForm->btnConnect);
    Answer(VK_RETURN);
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].Text, "Успешно свързване!"_cp) << AnsiToUtf8(seen[0].Text);
    ASSERT_TRUE(MainForm->btnLoadFromFile->Enabled());
    seen.clear();
  }

  // A file of ours to upload.
  std::string MakeFile(const std::string& name, const std::string& content) {
    std::string path = work + "/" + name;
    std::string dir = path.substr(0, path.rfind('/'));
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string CopyFixture(const std::string& fixture, const std::string& name) {
    return MakeFile(name, ReadFile(kFixtures + "/" + fixture));
  }

  // One click of the load button: the open dialog answers `file`, then `answers` run.
  void Upload(std::optional<std::string> file, const std::vector<WORD>& answers) {
    ws().QueueOpenFileAnswer(file ? std::optional<AnsiString>(Utf8ToAnsi(*file)) : std::nullopt);
    ws().QueueClick(MainForm->btnLoadFromFile);
    for (WORD key : answers) Answer(key);
    Pump();
  }

  std::vector<fbtest::Row> Rows() const {
    return db->Query(
        "SELECT ID, FILE_NAME, VER_MAJOR, VER_MINOR, VER_RELEASE, VER_BUILD, FILE_DATA FROM APP_UPDATE ORDER BY ID");
  }

  std::unique_ptr<fbtest::TestDatabase> db;
  std::unique_ptr<THeadlessScope> scope;
  std::string work;
  std::vector<TDialogSeen> seen;
};

// ---------------------------------------------------------------------------------------------

TEST(AddBackslash, BothFolderForms) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"", ""},
      {"D:\\Data", "D:\\Data\\"},
      {"D:\\Data\\", "D:\\Data\\"},
      {"D:\\Data\\ ", "D:\\Data\\ \\"},
      {"C:\\Program Files\\Norvane\\Velmora2\\Data\\", "C:\\Program Files\\Norvane\\Velmora2\\Data\\"},
      {"/var/lib/data", "/var/lib/data/"},
      {"/var/lib/data/", "/var/lib/data/"},
      {"D:/mixed\\form", "D:/mixed\\form\\"},
      {"Data", "Data\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddBackslash(c.in), c.out) << c.in;
}

TEST_F(Uploader, StartsWithTheShippedSettings) {
  EXPECT_EQ(MainForm->Caption(), "Велмора 2 файл уплоудър"_cp);
  EXPECT_EQ(MainForm->edIBDBHost->Text(), "127.0.0.1");
  EXPECT_EQ(MainForm->edIBDBFolder->Text(), "C:\\Program Files\\Norvane\\Velmora2\\Data\\");
  EXPECT_FALSE(MainForm->btnLoadFromFile->Enabled());
  EXPECT_EQ(MainForm->btnIBDBComputerName->Hint(), "Изберете компютър, където се намира базата данни"_cp);
  EXPECT_EQ(MainForm->dlgBrowsePC->Caption(), "Компютър на който е инсталиран сървера"_cp);
  EXPECT_FALSE(DM->MainDatabase->Connected());
  EXPECT_EQ(DM->MainDatabase->Params()->Text(), "user_name=sysdba\r\nlc_ctype=WIN1251\r\n");

  // Whatever this server makes of it, the shipped values name the product's usual database.
  ws().QueueClick(MainForm->btnConnect);
  Answer(VK_RETURN);
  Pump();
  EXPECT_EQ(DM->MainDatabase->DatabaseName(), "127.0.0.1:C:\\Program Files\\Norvane\\Velmora2\\Data\\Velmora2.GDB");
  EXPECT_EQ(MainForm->DatabaseFolder(), "C:\\Program Files\\Norvane\\Velmora2\\Data\\");
}

TEST_F(Uploader, HostIsNormalisedAndTheDatabaseNameBuilt) {
  struct Case {
    const char* host;
    const char* shown;     // the host edit afterwards
    const char* nameHost;  // the database name's host
  } cases[] = {
      {"LocalHost", "127.0.0.1", "127.0.0.1"},
      {"", "127.0.0.1", "127.0.0.1"},
      {"   ", "127.0.0.1", "127.0.0.1"},
      {" localhost", " localhost", "localhost"},
      {"127.0.0.1 ", "127.0.0.1 ", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SetHostAndFolder(c.host, Folder());
    ws().QueueClick(MainForm->btnConnect);
    Answer(VK_RETURN);
    Pump();
    EXPECT_EQ(MainForm->edIBDBHost->Text(), c.shown) << c.host;
    EXPECT_EQ(MainForm->DatabaseHostName(), c.nameHost) << c.host;
    EXPECT_EQ(DM->MainDatabase->DatabaseName(), AnsiString(c.nameHost) + ":" + Folder() + "/Velmora2.GDB") << c.host;
    ASSERT_EQ(seen.size(), 1u) << c.host;
    EXPECT_EQ(seen[0].Caption, "Информация"_cp);
    EXPECT_EQ(seen[0].Text, "Успешно свързване!"_cp);
    EXPECT_TRUE(MainForm->btnLoadFromFile->Enabled());
    EXPECT_TRUE(DM->MainTransaction->Active());
    seen.clear();
  }
}

TEST_F(Uploader, RefusedConnectionsNameTheHostAndFolderAsShown) {
  struct Case {
    const char* host;
    std::string folder;
    std::string databaseName;
    std::string pathLine;
  } cases[] = {
      {"127.0.0.1", "E:\\Velmora 2\\Data\\", "127.0.0.1:E:\\Velmora 2\\Data\\Velmora2.GDB",
       "E:\\Velmora 2\\Data\\Velmora2.gdb"},
      {"127.0.0.1", "D:\\Data", "127.0.0.1:D:\\Data\\Velmora2.GDB", "D:\\Data\\Velmora2.gdb"},
      {"127.0.0.1", "", "127.0.0.1:Velmora2.GDB", "Velmora2.gdb"},
      {"127.0.0.1", "/nonexistent/folder", "127.0.0.1:/nonexistent/folder/Velmora2.GDB",
       "/nonexistent/folder/Velmora2.gdb"},
      {" no-such-host.invalid", "/data", "no-such-host.invalid:/data/Velmora2.GDB", "/data/Velmora2.gdb"},
  };
  for (const auto& c : cases) {
    SetHostAndFolder(c.host, Utf8ToAnsi(c.folder));
    ws().QueueClick(MainForm->btnConnect);
    Answer(VK_RETURN);
    Pump();
    EXPECT_EQ(DM->MainDatabase->DatabaseName(), c.databaseName);
    ASSERT_EQ(seen.size(), 1u) << c.folder;
    EXPECT_EQ(seen[0].Caption, "Грешка"_cp);
    EXPECT_EQ(seen[0].Text, "Грешка при свързването с Базата Данни!\r\nКомпютър: "_cp + c.host + "\r\nПът до БД: "_cp +
                                Utf8ToAnsi(c.pathLine))
        << AnsiToUtf8(seen[0].Text);
    EXPECT_FALSE(MainForm->btnLoadFromFile->Enabled());
    EXPECT_FALSE(DM->MainDatabase->Connected());
    seen.clear();
  }
}

TEST_F(Uploader, ARefusedConnectAfterASuccessfulOneCommitsTheEarlierWork) {
  Connect();
  // Work of the open transaction, not yet committed.
  std::unique_ptr<TIBQuery> q(DM->NewQuery("INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), 'pending', NULL, 0, 0, 0, 0)"));
  q->ExecSQL();
  q.reset();
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);

  SetHostAndFolder("127.0.0.1", "/nonexistent");
  ws().QueueClick(MainForm->btnConnect);
  Answer(VK_RETURN);
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Caption, "Грешка"_cp);
  EXPECT_FALSE(MainForm->btnLoadFromFile->Enabled());
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE WHERE FILE_NAME = 'pending'"), 1);
}

TEST_F(Uploader, ConnectingTwiceWithoutDisconnectIsAProgrammingError) {
  Connect();
  try {
    DM->Connect(DM->MainDatabase->DatabaseName());
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Database component is already connected!!! (DataModule.cpp, line "), std::string::npos)
        << e.Message();
  }
}

TEST_F(Uploader, AMissingPasswordSettingIsReportedWithoutConnecting) {
  std::string settings = work + "/uploader.conf";
  ::chmod(settings.c_str(), 0644);
  SetHostAndFolder("127.0.0.1", Folder());
  ws().QueueClick(MainForm->btnConnect);
  Pump();
  ASSERT_EQ(ws().MessageBoxes().size(), 1u);
  EXPECT_NE(ws().MessageBoxes()[0].Text.find(settings), std::string::npos);
  EXPECT_EQ(ws().MessageBoxes()[0].Text.find(db->Config().Password), std::string::npos);
  EXPECT_FALSE(DM->MainDatabase->Connected());
  EXPECT_FALSE(MainForm->btnLoadFromFile->Enabled());
  // The password never stays among the connection's settings.
  EXPECT_EQ(DM->MainDatabase->Params()->Text().find("password"), std::string::npos);
}

TEST_F(Uploader, ThePasswordLeavesTheParametersOnceConnected) {
  Connect();
  EXPECT_TRUE(DM->MainDatabase->Connected());
  EXPECT_EQ(DM->MainDatabase->Params()->Text(), "user_name=sysdba\r\nlc_ctype=WIN1251\r\n");
}

// ---------------------------------------------------------------------------------------------

TEST_F(Uploader, CancellingTheOpenDialogDoesNothing) {
  Connect();
  Upload(std::nullopt, {});
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(ws().MessageBoxes().empty());
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);
}

TEST_F(Uploader, ANameThatIsNoFileIsRefused) {
  Connect();
  for (std::string name : {work + "/missing.exe", work}) {
    Upload(name, {VK_RETURN});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Caption, "Грешка"_cp);
    EXPECT_EQ(seen[0].Text, "Файлът \""_cp + Utf8ToAnsi(name) + "\" не съществува!"_cp);
    seen.clear();
  }
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);
}

TEST_F(Uploader, ANewFileIsAddedAfterConsentAndUpdatedTheSecondTime) {
  Connect();
  std::string file = CopyFixture("version64.exe", "Програма.exe");
  Upload(file, {VK_RETURN, VK_RETURN});  // Yes (the first button has the focus), then OK
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Caption, "Потвърждение"_cp);
  EXPECT_EQ(seen[0].Text, "Файлът не съществува в базата данни! Желаете ли да го добавите?"_cp);
  EXPECT_EQ(seen[1].Caption, "Информация"_cp);
  EXPECT_EQ(seen[1].Text, "Файлът беше успешно добавен в базата данни!"_cp);
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][1], AnsiString("Програма.exe"_cp));  // stored as cp1251 bytes
  EXPECT_EQ((std::vector<std::string>{*rows[0][2], *rows[0][3], *rows[0][4], *rows[0][5]}),
            (std::vector<std::string>{"1", "0", "0", "1"}));
  EXPECT_EQ(*rows[0][6], ReadFile(file));
  std::string id = *rows[0][0];

  // The same name again, now a newer build with other numbers: no question, the same row.
  std::string again = CopyFixture("maximum64.exe", "other/Програма.exe");
  seen.clear();
  Upload(again, {VK_RETURN});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "Файлът беше успешно качен в базата данни!"_cp);
  rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], id);
  EXPECT_EQ(*rows[0][2], "65535");
  EXPECT_EQ(*rows[0][5], "65535");
  EXPECT_EQ(*rows[0][6], ReadFile(again));
}

TEST_F(Uploader, UpdateMatchesTheNameInUpperCaseAndKeepsTheStoredName) {
  db->InsertUpdate("tool.exe", "old", 9, 9, 9, 9);
  db->InsertUpdate("Другая.txt"_cp, "keep", 0, 0, 0, 0);
  Connect();
  std::string file = CopyFixture("version64.exe", "TOOL.EXE");
  Upload(file, {VK_RETURN});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "Файлът беше успешно качен в базата данни!"_cp);
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(*rows[0][1], "tool.exe");
  EXPECT_EQ(*rows[0][2], "1");
  EXPECT_EQ(*rows[0][5], "1");
  EXPECT_EQ(*rows[0][6], ReadFile(file));
  EXPECT_EQ(*rows[1][6], "keep");

  // Cyrillic letters match in upper case too (the column's character set is WIN1251).
  seen.clear();
  Upload(MakeFile("ДРУГАЯ.TXT", "new"), {VK_RETURN});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "Файлът беше успешно качен в базата данни!"_cp) << AnsiToUtf8(seen[0].Text);
  EXPECT_EQ(*Rows()[1][6], "new");
}

TEST_F(Uploader, WhenTwoRowsMatchOnlyOneIsUpdated) {
  db->InsertUpdate("twin.bin", "first");
  db->InsertUpdate("TWIN.BIN", "second");
  Connect();
  Upload(MakeFile("Twin.bin", "third"), {VK_RETURN});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  int changed = (*rows[0][6] == "third") + (*rows[1][6] == "third");
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(*rows[0][6] == "first" || *rows[1][6] == "second");
}

TEST_F(Uploader, OnlyTheExeExtensionInAnyCaseReadsVersionNumbers) {
  Connect();
  struct Case { const char* name; bool executable; } cases[] = {
      {"a.exe", true},    {"b.EXE", true},     {"c.Exe", true},       {"noext", false},
      {"dir.exe/file", false}, {"d.exe.bak", false}, {"library.dll", false},
  };
  for (const auto& c : cases) {
    std::string file = CopyFixture("version64.exe", c.name);
    seen.clear();
    Upload(file, {VK_RETURN, VK_RETURN});
    ASSERT_EQ(seen.size(), 2u) << c.name;
    EXPECT_EQ(seen[1].Text, "Файлът беше успешно добавен в базата данни!"_cp) << c.name;
    std::string shortName = std::string(c.name).substr(std::string(c.name).rfind('/') + 1);
    auto row = db->Query("SELECT VER_MAJOR, VER_BUILD FROM APP_UPDATE WHERE FILE_NAME = '" + shortName + "'");
    ASSERT_EQ(row.size(), 1u) << c.name;
    EXPECT_EQ(*row[0][0], c.executable ? "1" : "0") << c.name;
    EXPECT_EQ(*row[0][1], c.executable ? "1" : "0") << c.name;
  }
}

TEST_F(Uploader, AnExecutableWithoutVersionInformationIsRefusedOnBothPaths) {
  db->InsertUpdate("known.exe", "old", 3, 3, 3, 3);
  Connect();
  // Update path: refused without a question.
  Upload(CopyFixture("bare64.exe", "known.exe"), {VK_RETURN});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Caption, "Информация"_cp);
  EXPECT_EQ(seen[0].Text, "Грешка при извличане версията на файла!"_cp);
  EXPECT_EQ(*Rows()[0][6], "old");

  // Insert path: the question first, then the refusal.
  seen.clear();
  Upload(CopyFixture("bare64.exe", "new.exe"), {VK_RETURN, VK_RETURN});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Caption, "Потвърждение"_cp);
  EXPECT_EQ(seen[1].Text, "Грешка при извличане версията на файла!"_cp);
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 1);
}

TEST_F(Uploader, TheCloseBoxAddsTheFileWhileNoAndEscapeDoNot) {
  Connect();
  // No: Tab moves the focus from Yes to No.
  std::string no = MakeFile("no.txt", "n");
  ws().QueueOpenFileAnswer(Utf8ToAnsi(no));
  ws().QueueClick(MainForm->btnLoadFromFile);
  ws().QueueAction([this] { seen.push_back(Look()); });
  ws().QueueKey(VK_TAB);
  ws().QueueKey(VK_RETURN);
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);

  Upload(MakeFile("escape.txt", "e"), {VK_ESCAPE});
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);

  seen.clear();
  ws().QueueOpenFileAnswer(Utf8ToAnsi(MakeFile("closed.txt", "c")));
  ws().QueueClick(MainForm->btnLoadFromFile);
  AnswerCloseBox();
  Answer(VK_RETURN);
  Pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Text, "Файлът беше успешно добавен в базата данни!"_cp);
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE WHERE FILE_NAME = 'closed.txt'"), 1);
}

TEST_F(Uploader, AFileThatCannotBeReadReachesTheDefaultHandlerAndWritesNothing) {
  db->InsertUpdate("locked.bin", "old");
  Connect();
  std::string file = MakeFile("locked.bin", "new");
  int fd = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::size_t componentsBefore = static_cast<std::size_t>(DM->ComponentCount());
  Upload(file, {});
  ::close(fd);
  ASSERT_EQ(ws().MessageBoxes().size(), 1u);
  EXPECT_NE(ws().MessageBoxes()[0].Text.find("Cannot open file \"" + Utf8ToAnsi(file) + "\""), std::string::npos)
      << AnsiToUtf8(ws().MessageBoxes()[0].Text);
  EXPECT_EQ(static_cast<std::size_t>(DM->ComponentCount()), componentsBefore);  // both queries freed
  EXPECT_EQ(*Rows()[0][6], "old");
  // The connection is still usable.
  Upload(file, {VK_RETURN});
  EXPECT_EQ(*Rows()[0][6], "new");
}

TEST_F(Uploader, AServerRefusalLeavesNoChangeAndFreesEverything) {
  Connect();
  db->Execute("DROP GENERATOR APP_UPDATE_ID");
  std::size_t componentsBefore = static_cast<std::size_t>(DM->ComponentCount());
  Upload(MakeFile("x.txt", "x"), {VK_RETURN});
  ASSERT_EQ(ws().MessageBoxes().size(), 1u);  // the server's own words, through the default handler
  EXPECT_EQ(static_cast<std::size_t>(DM->ComponentCount()), componentsBefore);
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);
}

// ---------------------------------------------------------------------------------------------
// The pickers

class FixedNetwork : public TNetworkComputerSource {
public:
  bool Available() override { return true; }
  std::vector<AnsiString> Computers() override { return {"dbserver", "office-pc"}; }
};

TEST_F(Uploader, TheComputerPickerFillsTheHostAndCancelKeepsIt) {
  FixedNetwork network;
  TScopedComputerSource source(&network);
  ws().QueueComputerAnswer(AnsiString("dbserver"));
  ws().QueueClick(MainForm->btnIBDBComputerName);
  ws().QueueComputerAnswer(std::nullopt);
  ws().QueueClick(MainForm->btnIBDBComputerName);
  Pump();
  ASSERT_EQ(ws().ComputerBoxes().size(), 2u);
  EXPECT_EQ(ws().ComputerBoxes()[0].Title, "Компютър на който е инсталиран сървера"_cp);
  EXPECT_EQ(MainForm->edIBDBHost->Text(), "dbserver");
  EXPECT_EQ(VarToStr(MainForm->edIBDBHost->Value()), "dbserver");
  EXPECT_FALSE(DM->MainDatabase->Connected());  // picking never connects
}

TEST_F(Uploader, TheFolderPickerStartsAtAnExistingFolderOnly) {
  // The shipped folder does not exist here: no preselection.
  ws().QueueFolderAnswer(Utf8ToAnsi(work));
  ws().QueueClick(MainForm->btnPickIBDBFolder);
  Pump();
  ASSERT_EQ(ws().FolderBoxes().size(), 1u);
  EXPECT_FALSE(ws().FolderBoxes()[0].Selection.has_value());
  EXPECT_EQ(MainForm->edIBDBFolder->Text(), Utf8ToAnsi(work));

  // The folder now named exists: the box opens there; Cancel keeps the edit.
  ws().QueueFolderAnswer(std::nullopt);
  ws().QueueClick(MainForm->btnPickIBDBFolder);
  Pump();
  ASSERT_EQ(ws().FolderBoxes().size(), 2u);
  EXPECT_EQ(ws().FolderBoxes()[1].Selection, Utf8ToAnsi(work));
  EXPECT_EQ(ws().FolderBoxes()[1].StatusText, Utf8ToAnsi(work));
  EXPECT_EQ(MainForm->edIBDBFolder->Text(), Utf8ToAnsi(work));

  // A folder that vanished: the box opens at the one picked before.
  MainForm->edIBDBFolder->SetValue(Variant("/no/such/folder"));
  ws().QueueFolderAnswer(std::nullopt);
  ws().QueueClick(MainForm->btnPickIBDBFolder);
  Pump();
  ASSERT_EQ(ws().FolderBoxes().size(), 3u);
  EXPECT_EQ(ws().FolderBoxes()[2].Selection, Utf8ToAnsi(work));
  EXPECT_EQ(MainForm->edIBDBFolder->Text(), "/no/such/folder");
}

// ---------------------------------------------------------------------------------------------
// Shut-down

TEST_F(Uploader, ClosingAfterAConnectionCommitsAndDisconnectsBeforeTheWindowGoes) {
  Connect();
  std::unique_ptr<TIBQuery> q(DM->NewQuery("INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), 'at exit', NULL, 0, 0, 0, 0)"));
  q->ExecSQL();
  q.reset();
  bool windowThere = false;
  bool connectedBefore = false;
  DM->MainDatabase->FreeNotification(DM);
  auto previous = DM->OnDestroy;
  DM->OnDestroy = [&](TObject* sender) {
    windowThere = MainForm != nullptr && Screen->HasForm(MainForm);
    connectedBefore = DM->MainDatabase->Connected();
    previous(sender);
  };
  scope.reset();
  EXPECT_TRUE(windowThere);
  EXPECT_TRUE(connectedBefore);
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE WHERE FILE_NAME = 'at exit'"), 1);
}

TEST(StartUp, ClosingTheWindowEndsTheProgramWithExitCode0) {
  THeadlessScope scope;
  int code = RunProgram([&] {
    Application->Initialize();
    Application->CreateForm(MainForm);
    Application->CreateForm(DM);
    // The main window is the first form created; the data module comes second.
    EXPECT_EQ(Application->MainForm(), MainForm);
    EXPECT_EQ(Application->Components(Application->ComponentCount() - 1), DM);
    scope->QueueCloseBox(MainForm);
    Application->Run();
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(scope->MessageBoxes().empty());
  MainForm = nullptr;
  DM = nullptr;
}

TEST_F(Uploader, DisconnectOnAnIdleDataModuleDoesNothing) {
  EXPECT_NO_THROW(DM->Disconnect());
  EXPECT_FALSE(DM->MainDatabase->Connected());
  EXPECT_FALSE(DM->MainTransaction->Active());
}

}  // namespace
