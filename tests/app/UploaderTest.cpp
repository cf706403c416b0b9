// The uploader's window and data module against the real Firebird test server, driven through the
// widget set without windows: clicks, keys and the answers of the system boxes are queued, and
// every outcome is checked in the database itself.
#include "DataModule.h"
#include "FifoUnblocker.h"
#include "FirebirdTestServer.h"
#include "HeadlessWidgetSet.h"
#include "InstallationSettings.h"
#include "MainFrm.h"
#include "ScopedComputerSource.h"
#include "Shell.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kFixtures = VU_PE_FIXTURES;

// Reads in binary mode so that the bytes can be compared with the stored blob. A file that cannot
// be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What a message dialog showed when it came up.
struct TDialogSeen {
  AnsiString Caption;
  AnsiString Text;
};

// Runs the real window and data module against a test database. A test queues the answers of the
// system boxes, the clicks and the keys first, and then Pump lets the application work through
// them. Outcomes are read back in three places: seen holds the program's own message dialogs,
// ws().MessageBoxes() the boxes of the default exception handler, and db the rows as another
// connection sees them.
class Uploader : public ::testing::Test {
protected:
  void SetUp() override {
    // The database comes first because the settings file written below needs its password.
    db = std::make_unique<fbtest::TestDatabase>("Velmora2.GDB", true);
    char tmpl[] = "/tmp/vu-uploader-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    work = tmpl;
    std::string settings = work + "/uploader.conf";
    std::ofstream(settings) << "# test server\npassword = " << db->Config().Password << "\n";
    ::chmod(settings.c_str(), 0600);
    ::setenv(kSettingsEnvVar, settings.c_str(), 1);

    // The widget set without windows has to be in place before the first form is created.
    scope = std::make_unique<THeadlessScope>();
    // The main form is created before the data module, as in the program itself, since the first
    // form created becomes the application's main window.
    Application->CreateForm(MainForm);
    Application->CreateForm(DM);
    MainForm->Show();
  }

  void TearDown() override {
    // The scope goes while the database object still exists, so the uploader can end its
    // transaction and detach. A test that already reset the scope is fine, as a second reset does
    // nothing.
    scope.reset();  // the application's shut-down: the data module disconnects
    // The forms went with the scope, so the globals are cleared to keep the next test from
    // reaching a freed form.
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
    // The look is queued ahead of the key because the dialog can be read only while it is up; the
    // key then closes it.
    ws().QueueAction([this] { seen.push_back(Look()); });
    ws().QueueKey(key);
  }
  void AnswerCloseBox() {
    // Same order as in Answer: note the dialog first, then close it, here by the box in its title
    // bar instead of a key.
    ws().QueueAction([this] { seen.push_back(Look()); });
    ws().QueueCloseBox();
  }
  static TDialogSeen Look() {
    TCustomForm* form = Screen->ActiveForm();
    // When no message dialog is active, a marker caption is returned, so the test fails on a
    // readable comparison instead of a null pointer.
    if (!form || !form->Is<TMessageForm>()) return {"(no dialog)", ""};
    // The text is not a property of the form; it sits in a label component named "Message".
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
    // The click only enters the queue here. Its handler runs inside Pump, where the success dialog
    // then takes the key queued after it.
    ws().QueueClick(MainForm->btnConnect);
    Answer(VK_RETURN);
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].Text, "Успешно свързване!"_cp) << AnsiToUtf8(seen[0].Text);
    ASSERT_TRUE(MainForm->btnLoadFromFile->Enabled());
    // Cleared so that the tests count their own dialogs from zero after connecting.
    seen.clear();
  }

  // A file of ours to upload.
  std::string MakeFile(const std::string& name, const std::string& content) {
    std::string path = work + "/" + name;
    // The name may contain a folder: "other/a.exe" makes the folder "other" under work first. For
    // a plain name the cut leaves work itself, which mkdir -p accepts as existing.
    std::string dir = path.substr(0, path.rfind('/'));
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string CopyFixture(const std::string& fixture, const std::string& name) {
    // The copy takes any name the test wants, so one PE image can serve as an .exe, a .dll or a
    // file without extension.
    return MakeFile(name, ReadFile(kFixtures + "/" + fixture));
  }

  // One click of the load button: the open dialog answers `file`, then `answers` run.
  void Upload(std::optional<std::string> file, const std::vector<WORD>& answers) {
    // No file stands for Cancel. The answer must be in the queue before the click, since the open
    // dialog asks for it while the click is handled. Paths go in as the code page 1251 bytes the
    // form works with.
    ws().QueueOpenFileAnswer(file ? std::optional<AnsiString>(Utf8ToAnsi(*file)) : std::nullopt);
    ws().QueueClick(MainForm->btnLoadFromFile);
    // One key per expected message dialog, in order. Each adds an entry to seen, which is not
    // cleared here, so a test with several uploads clears it in between.
    for (WORD key : answers) Answer(key);
    Pump();
  }

  // Columns by index: 0 is the ID, 1 the name, 2 to 5 the version numbers from major to build, 6
  // the content. Ordering by ID keeps the row positions stable between two calls.
  std::vector<fbtest::Row> Rows() const {
    return db->Query(
        "SELECT ID, FILE_NAME, VER_MAJOR, VER_MINOR, VER_RELEASE, VER_BUILD, FILE_DATA FROM APP_UPDATE ORDER BY ID");
  }

  // The test's own connection, apart from the one DM opens. It sees only what the uploader has
  // committed, which is how the tests tell pending work from stored work.
  std::unique_ptr<fbtest::TestDatabase> db;
  std::unique_ptr<THeadlessScope> scope;
  std::string work;
  // The dialogs noted by Answer, AnswerCloseBox and the queued actions, in the order they came up.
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
  // These are the parameters before any connection: user and character set, with no password among
  // them.
  EXPECT_EQ(DM->MainDatabase->Params()->Text(), "user_name=sysdba\r\nlc_ctype=WIN1251\r\n");

  // Whatever this server makes of it, the shipped values name the product's usual database.
  ws().QueueClick(MainForm->btnConnect);
  Answer(VK_RETURN);
  Pump();
  // The shipped folder already ends in a backslash, so none is added before the file name. The
  // name is set whether or not the server accepts it.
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
    // From the second case on a connection is already open. The click has to end it first, because
    // DM->Connect asserts that the database is not connected.
    ws().QueueClick(MainForm->btnConnect);
    Answer(VK_RETURN);
    Pump();
    EXPECT_EQ(MainForm->edIBDBHost->Text(), c.shown) << c.host;
    EXPECT_EQ(MainForm->DatabaseHostName(), c.nameHost) << c.host;
    // The test folder has no separator at its end, so the slash before the file name is the one
    // the form added.
    EXPECT_EQ(DM->MainDatabase->DatabaseName(), AnsiString(c.nameHost) + ":" + Folder() + "/Velmora2.GDB") << c.host;
    ASSERT_EQ(seen.size(), 1u) << c.host;
    EXPECT_EQ(seen[0].Caption, "Информация"_cp);
    EXPECT_EQ(seen[0].Text, "Успешно свързване!"_cp);
    EXPECT_TRUE(MainForm->btnLoadFromFile->Enabled());
    // A transaction is already running after the connect, so the first lookup or upload does not
    // have to start one.
    EXPECT_TRUE(DM->MainTransaction->Active());
    seen.clear();
  }
}

TEST_F(Uploader, RefusedConnectionsNameTheHostAndFolderAsShown) {
  // The message and the database name treat the same input differently. The message repeats the
  // host as typed, leading blank included, and ends in "Velmora2.gdb"; the database name has the
  // trimmed host and ends in "Velmora2.GDB".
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
    // Checked in every case, because the button may be enabled only while there is a connection to
    // upload over.
    EXPECT_FALSE(MainForm->btnLoadFromFile->Enabled());
    EXPECT_FALSE(DM->MainDatabase->Connected());
    seen.clear();
  }
}

TEST_F(Uploader, ARefusedConnectAfterASuccessfulOneCommitsTheEarlierWork) {
  Connect();
  // Work of the open transaction, not yet committed.
  std::unique_ptr<TIBQuery> q(DM->NewQuery("INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), 'pending', NULL, 0, 0, 0, 0)"));
  // This runs in the uploader's own transaction, which stays open afterwards; nothing here commits
  // it.
  q->ExecSQL();
  // The caller owns the query that NewQuery returns and frees it before going on.
  q.reset();
  // Zero through the other connection proves that the row is still uncommitted, so the commit seen
  // at the end comes from the click below.
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);

  SetHostAndFolder("127.0.0.1", "/nonexistent");
  // The click ends the old connection before it tries the new folder. Ending it commits the open
  // transaction, so the row survives although the attempt itself fails and shows an error.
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
    // Called directly on the data module, since the connect button would disconnect first and
    // never reach the assertion.
    DM->Connect(DM->MainDatabase->DatabaseName());
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    // The text is compared only up to "line ", so the test does not depend on where the assertion
    // stands in the source.
    EXPECT_NE(e.Message().find("Database component is already connected!!! (DataModule.cpp, line "), std::string::npos)
        << e.Message();
  }
}

TEST_F(Uploader, AMissingPasswordSettingIsReportedWithoutConnecting) {
  std::string settings = work + "/uploader.conf";
  ::chmod(settings.c_str(), 0644);
  // The settings file is now readable by others and is refused when the click asks for the
  // password, before anything is sent to the server.
  SetHostAndFolder("127.0.0.1", Folder());
  ws().QueueClick(MainForm->btnConnect);
  Pump();
  // The refusal goes through the default exception handler into a system box, so no dialog answer
  // is queued for it.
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
  // The same two lines as before connecting: the password read from the settings file does not
  // stay in the list.
  EXPECT_EQ(DM->MainDatabase->Params()->Text(), "user_name=sysdba\r\nlc_ctype=WIN1251\r\n");
}

// ---------------------------------------------------------------------------------------------

TEST_F(Uploader, CancellingTheOpenDialogDoesNothing) {
  Connect();
  // No answers are queued, because after Cancel no dialog may come up.
  Upload(std::nullopt, {});
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(ws().MessageBoxes().empty());
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);
}

TEST_F(Uploader, ANameThatIsNoFileIsRefused) {
  Connect();
  // The second name is the work folder. It exists, but not as a file, and gets the same message.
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
  // The name is stored without its folder, so the copy in "other" further down meets this same
  // row.
  EXPECT_EQ(*rows[0][1], AnsiString("Програма.exe"_cp));  // stored as cp1251 bytes
  EXPECT_EQ((std::vector<std::string>{*rows[0][2], *rows[0][3], *rows[0][4], *rows[0][5]}),
            (std::vector<std::string>{"1", "0", "0", "1"}));
  EXPECT_EQ(*rows[0][6], ReadFile(file));
  std::string id = *rows[0][0];

  // The same name again, now a newer build with other numbers: no question, the same row.
  std::string again = CopyFixture("maximum64.exe", "other/Програма.exe");
  seen.clear();
  // One answer is enough because the lookup finds the name and no consent is asked; the single
  // dialog is the success message.
  Upload(again, {VK_RETURN});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "Файлът беше успешно качен в базата данни!"_cp);
  rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  // The unchanged ID shows that the row was updated in place and not deleted and added again.
  EXPECT_EQ(*rows[0][0], id);
  // 65535 is the largest value of a 16-bit version part. Taken as a signed 16-bit number it would
  // arrive as -1.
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
  // Only the comparison ignores case. The row keeps "tool.exe" although the uploaded file is
  // called "TOOL.EXE".
  EXPECT_EQ(*rows[0][1], "tool.exe");
  EXPECT_EQ(*rows[0][2], "1");
  EXPECT_EQ(*rows[0][5], "1");
  EXPECT_EQ(*rows[0][6], ReadFile(file));
  // The second row must come through the first update untouched.
  EXPECT_EQ(*rows[1][6], "keep");

  // Cyrillic letters match in upper case too (the column's character set is WIN1251).
  seen.clear();
  Upload(MakeFile("ДРУГАЯ.TXT", "new"), {VK_RETURN});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "Файлът беше успешно качен в базата данни!"_cp) << AnsiToUtf8(seen[0].Text);
  EXPECT_EQ(*Rows()[1][6], "new");
}

TEST_F(Uploader, WhenTwoRowsMatchOnlyOneIsUpdated) {
  // A product database made without the unique index can hold two such rows.
  db->Execute(std::string("DROP INDEX ") + fbtest::kUniqueNameIndex);
  db->InsertUpdate("twin.bin", "first");
  // In upper case this is the name of the row above, so the insert works only because the unique
  // index was dropped before.
  db->InsertUpdate("TWIN.BIN", "second");
  Connect();
  Upload(MakeFile("Twin.bin", "third"), {VK_RETURN});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // Counts the rows that took the new content. Which of the two is chosen is left open, but it
  // must be exactly one.
  int changed = (*rows[0][6] == "third") + (*rows[1][6] == "third");
  EXPECT_EQ(changed, 1);
  // The row that was not chosen still holds its old content.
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
    // For a name without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // taken. "dir.exe/file" gives "file".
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
  // One dialog only: the name is known, so there is no question, and the version is read before
  // the row is changed.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Caption, "Информация"_cp);
  EXPECT_EQ(seen[0].Text, "Грешка при извличане версията на файла!"_cp);
  EXPECT_EQ(*Rows()[0][6], "old");

  // Insert path: the question first, then the refusal.
  seen.clear();
  Upload(CopyFixture("bare64.exe", "new.exe"), {VK_RETURN, VK_RETURN});
  // Here consent comes before the version is read, so the user answers the question and then sees
  // the refusal.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Caption, "Потвърждение"_cp);
  EXPECT_EQ(seen[1].Text, "Грешка при извличане версията на файла!"_cp);
  // The one row is "known.exe" from the start of the test; "new.exe" was not added.
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 1);
}

TEST_F(Uploader, TheCloseBoxAddsTheFileWhileNoAndEscapeDoNot) {
  Connect();
  // No: Tab moves the focus from Yes to No.
  std::string no = MakeFile("no.txt", "n");
  ws().QueueOpenFileAnswer(Utf8ToAnsi(no));
  ws().QueueClick(MainForm->btnLoadFromFile);
  ws().QueueAction([this] { seen.push_back(Look()); });
  // Written out instead of using Upload, because here two keys go to one dialog while Answer sends
  // a single key.
  ws().QueueKey(VK_TAB);
  ws().QueueKey(VK_RETURN);
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);

  // Escape answers the question like No, so no second dialog follows.
  Upload(MakeFile("escape.txt", "e"), {VK_ESCAPE});
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);

  seen.clear();
  ws().QueueOpenFileAnswer(Utf8ToAnsi(MakeFile("closed.txt", "c")));
  ws().QueueClick(MainForm->btnLoadFromFile);
  // Closing the question by its title bar box counts as consent. The file is added, and the next
  // answer is for the success message.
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
  // An flock lock belongs to the open file behind this descriptor. The uploader opens the file
  // anew and therefore meets the lock even though it runs in the same process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The queries of an upload are components of the data module, so one left behind by the
  // exception would raise this count.
  std::size_t componentsBefore = static_cast<std::size_t>(DM->ComponentCount());
  // No answers: the name is known, so no question comes, and the failure is shown in a system box
  // and not in a message dialog.
  Upload(file, {});
  ::close(fd);
  ASSERT_EQ(ws().MessageBoxes().size(), 1u);
  EXPECT_NE(ws().MessageBoxes()[0].Text.find("Cannot open file \"" + Utf8ToAnsi(file) + "\""), std::string::npos)
      << AnsiToUtf8(ws().MessageBoxes()[0].Text);
  EXPECT_EQ(static_cast<std::size_t>(DM->ComponentCount()), componentsBefore);  // both queries freed
  EXPECT_EQ(*Rows()[0][6], "old");
  // The connection is still usable.
  Upload(file, {VK_RETURN});
  // Closing the descriptor released the lock, so the same upload now succeeds over the same
  // connection.
  EXPECT_EQ(*Rows()[0][6], "new");
}

TEST_F(Uploader, AServerRefusalLeavesNoChangeAndFreesEverything) {
  Connect();
  // The lookup does not need the generator, but the insert takes its ID from it. The upload thus
  // gets past the question and fails at the insert.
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
  // Declared after the network it points to, so it is destroyed first and never refers to a source
  // that is gone.
  TScopedComputerSource source(&network);
  ws().QueueComputerAnswer(AnsiString("dbserver"));
  ws().QueueClick(MainForm->btnIBDBComputerName);
  // The second click gets Cancel, so the host from the first one has to survive in the edit.
  ws().QueueComputerAnswer(std::nullopt);
  ws().QueueClick(MainForm->btnIBDBComputerName);
  Pump();
  ASSERT_EQ(ws().ComputerBoxes().size(), 2u);
  EXPECT_EQ(ws().ComputerBoxes()[0].Title, "Компютър на който е инсталиран сървера"_cp);
  EXPECT_EQ(MainForm->edIBDBHost->Text(), "dbserver");
  // The edit's text and its value are checked separately, since the picker has to bring both up to
  // date.
  EXPECT_EQ(VarToStr(MainForm->edIBDBHost->Value()), "dbserver");
  EXPECT_FALSE(DM->MainDatabase->Connected());  // picking never connects
}

TEST_F(Uploader, TheFolderPickerStartsAtAnExistingFolderOnly) {
  // The shipped folder does not exist here: no preselection.
  ws().QueueFolderAnswer(Utf8ToAnsi(work));
  ws().QueueClick(MainForm->btnPickIBDBFolder);
  Pump();
  ASSERT_EQ(ws().FolderBoxes().size(), 1u);
  // With a folder that does not exist the box gets no selection at all, not the invalid path.
  EXPECT_FALSE(ws().FolderBoxes()[0].Selection.has_value());
  EXPECT_EQ(MainForm->edIBDBFolder->Text(), Utf8ToAnsi(work));

  // The folder now named exists: the box opens there; Cancel keeps the edit.
  ws().QueueFolderAnswer(std::nullopt);
  ws().QueueClick(MainForm->btnPickIBDBFolder);
  Pump();
  ASSERT_EQ(ws().FolderBoxes().size(), 2u);
  EXPECT_EQ(ws().FolderBoxes()[1].Selection, Utf8ToAnsi(work));
  // The box opens at the folder and also names it in its status line.
  EXPECT_EQ(ws().FolderBoxes()[1].StatusText, Utf8ToAnsi(work));
  EXPECT_EQ(MainForm->edIBDBFolder->Text(), Utf8ToAnsi(work));

  // A folder that vanished: the box opens at the one picked before.
  MainForm->edIBDBFolder->SetValue(Variant("/no/such/folder"));
  ws().QueueFolderAnswer(std::nullopt);
  ws().QueueClick(MainForm->btnPickIBDBFolder);
  Pump();
  ASSERT_EQ(ws().FolderBoxes().size(), 3u);
  // The edit names a folder that does not exist, so the selection falls back to the last folder
  // picked. The Cancel in between did not erase it.
  EXPECT_EQ(ws().FolderBoxes()[2].Selection, Utf8ToAnsi(work));
  // The fallback only steers the box; after Cancel the edit still shows what was typed.
  EXPECT_EQ(MainForm->edIBDBFolder->Text(), "/no/such/folder");
}

// ---------------------------------------------------------------------------------------------
// Shut-down

TEST_F(Uploader, ClosingAfterAConnectionCommitsAndDisconnectsBeforeTheWindowGoes) {
  Connect();
  // Leaves uncommitted work in the uploader's transaction, so that the shut-down has something to
  // commit.
  std::unique_ptr<TIBQuery> q(DM->NewQuery("INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), 'at exit', NULL, 0, 0, 0, 0)"));
  q->ExecSQL();
  q.reset();
  bool windowThere = false;
  bool connectedBefore = false;
  DM->MainDatabase->FreeNotification(DM);
  // The form's own handler is kept and called from the new one, so the shut-down takes its usual
  // course with only the observation added.
  auto previous = DM->OnDestroy;
  DM->OnDestroy = [&](TObject* sender) {
    // Noted before the kept handler runs: at this moment both the window and the connection must
    // still exist.
    windowThere = MainForm != nullptr && Screen->HasForm(MainForm);
    connectedBefore = DM->MainDatabase->Connected();
    previous(sender);
  };
  // Runs the shut-down here and not in TearDown, while the local variables captured by reference
  // are still alive.
  scope.reset();
  EXPECT_TRUE(windowThere);
  EXPECT_TRUE(connectedBefore);
  // Read through the test's own connection, so the row counts only if the shut-down committed it.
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
    // Queued before Run, so the message loop finds the close request as soon as it starts and the
    // call returns.
    scope->QueueCloseBox(MainForm);
    Application->Run();
  });
  EXPECT_EQ(code, 0);
  // Exit code 0 is not enough: no error box may have come up on the way.
  EXPECT_TRUE(scope->MessageBoxes().empty());
  MainForm = nullptr;
  DM = nullptr;
}

TEST_F(Uploader, DisconnectOnAnIdleDataModuleDoesNothing) {
  // The fixture creates the data module without connecting it, so neither a connection nor a
  // transaction exists to end.
  EXPECT_NO_THROW(DM->Disconnect());
  EXPECT_FALSE(DM->MainDatabase->Connected());
  EXPECT_FALSE(DM->MainTransaction->Active());
}

// ---------------------------------------------------------------------------------------------
// Files that are no regular files, and names that code page 1251 cannot hold

// A bound Unix socket at `path`; closed with the object.
class TSocketFile {
public:
  explicit TSocketFile(const std::string& path) : FFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The structure starts zeroed and at most one byte less than the field is copied, so the path
    // keeps its terminating zero.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // A failure is not thrown but left in Bound, which the test asserts before it uses the path.
    Bound = FFd >= 0 && ::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~TSocketFile() {
    if (FFd >= 0) ::close(FFd);
  }
  TSocketFile(const TSocketFile&) = delete;
  TSocketFile& operator=(const TSocketFile&) = delete;
  bool Bound = false;

private:
  int FFd;
};

TEST_F(Uploader, AnythingButARegularFileIsRefusedBeforeAnyQuestion) {
  // Gives "fifo.exe" an existing row, so both paths are covered: this name would be an update,
  // while the others would be inserts.
  db->InsertUpdate("fifo.exe", "old");
  Connect();
  std::string fifo = work + "/fifo.exe", newFifo = work + "/new.fifo", zero = work + "/zero.bin",
              linkToFifo = work + "/link.bin", socket = work + "/sock.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(newFifo.c_str(), 0600), 0);
  // Reading through this link would never reach an end, so the kind of file has to be known before
  // any byte is read.
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  // The link itself says nothing about its target; the check has to follow it to the FIFO.
  ASSERT_EQ(::symlink(newFifo.c_str(), linkToFifo.c_str()), 0);
  TSocketFile sock(socket);
  ASSERT_TRUE(sock.Bound);
  // Woken is asked after the loop and tells whether one of the two FIFOs was opened for reading.
  TFifoUnblocker unblocker({fifo, newFifo});

  // /dev/null would read as a plain empty file and is still refused, because only the kind of file
  // counts.
  for (const std::string& name : {fifo, newFifo, zero, linkToFifo, socket, std::string("/dev/null")}) {
    seen.clear();
    Upload(name, {VK_RETURN});
    ASSERT_EQ(seen.size(), 1u) << name;
    EXPECT_EQ(seen[0].Caption, "Грешка"_cp) << name;
    EXPECT_EQ(seen[0].Text, "\""_cp + Utf8ToAnsi(name) + "\" не е обикновен файл и не може да бъде качен!"_cp)
        << AnsiToUtf8(seen[0].Text);
    // The refusal is the form's own message and not an exception that reached the default handler.
    EXPECT_TRUE(ws().MessageBoxes().empty()) << name;
  }
  EXPECT_FALSE(unblocker.Woken()) << "a FIFO was opened for reading";
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][6], "old");
}

TEST_F(Uploader, AFileThatTurnsIntoAFifoOrDeviceOrGoesAfterTheQuestionIsNotRead) {
  Connect();
  // What happens to the name while the question is up. All three begin with removing the file, and
  // Gone does nothing more.
  enum TChange { Fifo, LinkToZero, Gone };
  struct Case {
    const char* name;
    TChange change;
    const char* reason;
  } cases[] = {
      {"became-fifo.bin", Fifo, "It is not a regular file"},
      {"became-zero.bin", LinkToZero, "It is not a regular file"},
      {"vanished.bin", Gone, "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string file = MakeFile(c.name, "regular at first");
    TFifoUnblocker unblocker({file});
    std::size_t componentsBefore = static_cast<std::size_t>(DM->ComponentCount());
    // Boxes pile up over the three cases, so the check below compares with this count plus one.
    std::size_t boxesBefore = ws().MessageBoxes().size();
    ws().QueueOpenFileAnswer(Utf8ToAnsi(file));
    ws().QueueClick(MainForm->btnLoadFromFile);
    // While the question is up, the name comes to lead elsewhere, or nowhere; then "Да".
    ws().QueueAction([&] {
      // The file was regular when it was picked and passed that check. The name changes only now,
      // so the refusal has to come from the later opening of the file.
      seen.push_back(Look());
      ::unlink(file.c_str());
      if (c.change == Fifo) ::mkfifo(file.c_str(), 0600);
      if (c.change == LinkToZero) ::symlink("/dev/zero", file.c_str());
    });
    ws().QueueKey(VK_RETURN);
    Pump();
    // Only the question was shown. A second entry would mean a success message for a file that was
    // never read.
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].Caption, "Потвърждение"_cp) << c.name;
    ASSERT_EQ(ws().MessageBoxes().size(), boxesBefore + 1) << c.name;
    EXPECT_NE(ws().MessageBoxes().back().Text.find("Cannot open file \"" + Utf8ToAnsi(file) + "\". " + c.reason),
              std::string::npos)
        << AnsiToUtf8(ws().MessageBoxes().back().Text);
    EXPECT_FALSE(unblocker.Woken()) << c.name;
    EXPECT_EQ(static_cast<std::size_t>(DM->ComponentCount()), componentsBefore) << c.name;
    EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0) << c.name;
    // A file that cannot be opened says nothing about the connection, so the next upload must
    // remain possible.
    EXPECT_TRUE(MainForm->btnLoadFromFile->Enabled()) << c.name;
    seen.clear();
  }
}

TEST_F(Uploader, ANameThatCodePage1251CannotHoldIsRefusedWithItsReason) {
  Connect();
  const AnsiString reason =
      "Пътят до избрания файл съдържа знаци, които не могат да бъдат представени в кодовата таблица на базата данни "
      "(WIN1251). Преименувайте файла или папката и опитайте отново."_cp;
  // In the third name only the folder has a letter outside the code page, which shows that the
  // whole path is checked and not just the file name.
  for (std::string name : {"Überblick.exe", "Ελληνικά.txt", "Überordner/tool.exe"}) {
    std::string file = MakeFile(name, "content");
    seen.clear();
    // Hands over the path as the file system has it. Utf8ToAnsi in the test would already have
    // lost the letters that the form is meant to notice.
    ws().QueueLocalOpenFileAnswer(file);
    ws().QueueClick(MainForm->btnLoadFromFile);
    Answer(VK_RETURN);
    Pump();
    ASSERT_EQ(seen.size(), 1u) << name;
    EXPECT_EQ(seen[0].Caption, "Грешка"_cp) << name;
    EXPECT_EQ(seen[0].Text, reason) << name;
    EXPECT_TRUE(ws().MessageBoxes().empty()) << name;
  }
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);
  EXPECT_TRUE(MainForm->btnLoadFromFile->Enabled());

  // Names that the code page holds go through, a question mark of their own included.
  for (std::string name : {"Отчет.txt", "what?.txt"}) {
    seen.clear();
    // The file's content is its own name in UTF-8, so the query below can tell the two files
    // apart.
    ws().QueueLocalOpenFileAnswer(MakeFile(name, name));
    ws().QueueClick(MainForm->btnLoadFromFile);
    Answer(VK_RETURN);
    Answer(VK_RETURN);
    Pump();
    ASSERT_EQ(seen.size(), 2u) << name;
    EXPECT_EQ(seen[1].Text, "Файлът беше успешно добавен в базата данни!"_cp) << name;
    // The name is looked up in the database's code page, while the content is compared unconverted
    // because the bytes are stored as they are.
    EXPECT_EQ(db->Scalar("SELECT FILE_DATA FROM APP_UPDATE WHERE FILE_NAME = '" + std::string(Utf8ToAnsi(name)) + "'"),
              name);
  }
}

TEST_F(Uploader, AFolderThatCodePage1251CannotHoldIsRefusedAndTheEditKept) {
  std::string folder = work + "/Ελληνικά";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // A folder that exists is set first, so that an edit left unchanged can be told from one that
  // was cleared.
  MainForm->edIBDBFolder->SetValue(Variant(Folder()));
  ws().QueueLocalFolderAnswer(folder);
  ws().QueueClick(MainForm->btnPickIBDBFolder);
  Answer(VK_RETURN);
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Caption, "Грешка"_cp);
  EXPECT_EQ(seen[0].Text,
            "Пътят до избраната папка съдържа знаци, които не могат да бъдат представени в кодовата таблица на базата "
            "данни (WIN1251). Изберете друга папка."_cp);
  EXPECT_EQ(MainForm->edIBDBFolder->Text(), Folder());
  EXPECT_TRUE(ws().MessageBoxes().empty());

  // A Cyrillic folder is taken as it is.
  std::string cyrillic = work + "/Данни";
  ASSERT_EQ(::mkdir(cyrillic.c_str(), 0700), 0);
  ws().QueueLocalFolderAnswer(cyrillic);
  ws().QueueClick(MainForm->btnPickIBDBFolder);
  // No answer is queued, since a folder that the code page holds is taken without a dialog.
  Pump();
  EXPECT_EQ(MainForm->edIBDBFolder->Text(), Utf8ToAnsi(cyrillic));
}

// ---------------------------------------------------------------------------------------------
// A lost connection, two uploaders at once, refused commits

// The uploader's attachment, as the server lists it to another connection.
int64_t UploaderAttachment(const fbtest::TestDatabase& db) {
  return db.Integer(
      "SELECT MON$ATTACHMENT_ID FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
      "AND MON$SYSTEM_FLAG = 0");
}

TEST_F(Uploader, ALostConnectionDisablesTheLoadButtonUntilTheNextConnect) {
  Connect();
  std::size_t componentsBefore = static_cast<std::size_t>(DM->ComponentCount());
  // The server drops the uploader's attachment while the question is up, after the lookup.
  ws().QueueOpenFileAnswer(Utf8ToAnsi(MakeFile("lost.bin", "lost")));
  ws().QueueClick(MainForm->btnLoadFromFile);
  ws().QueueAction([this] {
    seen.push_back(Look());
    // Deleting an attachment's row from this monitoring table makes Firebird shut that attachment
    // down. The uploader learns of it at its next statement, the insert after consent.
    db->Execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(UploaderAttachment(*db)));
  });
  ws().QueueKey(VK_RETURN);
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(ws().MessageBoxes().size(), 1u);
  EXPECT_NE(ws().MessageBoxes()[0].Text.find("connection shutdown"), std::string::npos)
      << AnsiToUtf8(ws().MessageBoxes()[0].Text);
  // The button follows the connection: the failed insert showed that the connection is gone, so
  // there is nothing left to upload over.
  EXPECT_FALSE(MainForm->btnLoadFromFile->Enabled());
  EXPECT_FALSE(DM->MainDatabase->Connected());
  EXPECT_EQ(static_cast<std::size_t>(DM->ComponentCount()), componentsBefore);
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);

  // Connecting again brings the button back, and the next upload works.
  seen.clear();
  // Connect asserts exactly one dialog, which is why seen has to be empty before this call.
  Connect();
  Upload(MakeFile("after.bin", "after"), {VK_RETURN, VK_RETURN});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Text, "Файлът беше успешно добавен в базата данни!"_cp);
  EXPECT_EQ(db->Scalar("SELECT FILE_DATA FROM APP_UPDATE WHERE FILE_NAME = 'after.bin'"), "after");

  // A statement that the server refuses on a live connection leaves the button as it is.
  db->Execute("DROP GENERATOR APP_UPDATE_ID");
  Upload(MakeFile("refused.bin", "r"), {VK_RETURN});
  // The first of the two boxes is from the lost connection above; the second is the refused
  // insert.
  EXPECT_EQ(ws().MessageBoxes().size(), 2u);
  EXPECT_TRUE(DM->MainDatabase->Connected());
  // An error alone must not disable the button. Here the connection is alive, so it stays enabled,
  // unlike after the shut-down above.
  EXPECT_TRUE(MainForm->btnLoadFromFile->Enabled());
}

TEST_F(Uploader, AConnectionLostBeforeConnectingAgainLeavesTheLoadButtonDisabled) {
  Connect();
  db->Execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(UploaderAttachment(*db)));
  // The disconnect before the new connection finds the server gone, and the click ends there.
  ws().QueueClick(MainForm->btnConnect);
  Pump();
  // The lost connection shows up as an exception in a system box, so no dialog answer is queued
  // for this click.
  ASSERT_EQ(ws().MessageBoxes().size(), 1u);
  EXPECT_NE(ws().MessageBoxes()[0].Text.find("connection shutdown"), std::string::npos)
      << AnsiToUtf8(ws().MessageBoxes()[0].Text);
  EXPECT_FALSE(DM->MainDatabase->Connected());
  EXPECT_FALSE(MainForm->btnLoadFromFile->Enabled());
  // Whichever step noticed it, the next connect starts clean.
  seen.clear();
  // The helper's own assertions do the checking: it needs the success message and the enabled
  // button.
  Connect();
}

TEST_F(Uploader, TwoUploadersAddingOneNameStoreItOnce) {
  // The other uploader's insert is still uncommitted when this one's runs: this one waits for
  // the other's end, then fails against the unique index when the other committed, or goes
  // through when the other rolled back.
  struct Case {
    // The names differ even in upper case, so the row stored in the first case does not turn the
    // second upload into an update.
    const char* name;
    bool otherCommits;
  } cases[] = {{"same.bin", true}, {"SAME-rolled-back.bin", false}};
  Connect();
  for (const auto& c : cases) {
    // Declared before the thread, so that on an early return the thread is joined first and never
    // uses a session that is gone.
    fbtest::TestSession other(*db);
    std::jthread ender;
    std::size_t boxesBefore = ws().MessageBoxes().size();
    seen.clear();
    ws().QueueOpenFileAnswer(Utf8ToAnsi(MakeFile(c.name, "ours")));
    ws().QueueClick(MainForm->btnLoadFromFile);
    ws().QueueAction([&] {
      seen.push_back(Look());  // the question: this uploader's lookup found nothing
      // Runs after the uploader's lookup and before its insert. The uploader has already decided
      // that the name is new and cannot notice the other row until the index is checked.
      other.Execute("INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), '" + std::string(c.name) +
                    "', 'theirs', 0, 0, 0, 0)");
      ender = std::jthread([&other, commit = c.otherCommits] {
        // The test's own thread will be blocked inside the insert, so another thread has to end
        // the session. The pause gives the insert time to arrive and wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (commit) other.Commit();
        else other.Rollback();
      });
    });
    ws().QueueKey(VK_RETURN);  // "Да"
    // Only after the rollback does the insert go through and show a success message; after the
    // commit a system box appears instead.
    if (!c.otherCommits) Answer(VK_RETURN);
    Pump();
    // The other session must have ended before the rows are counted.
    ender.join();
    auto rows = db->Query("SELECT FILE_DATA FROM APP_UPDATE WHERE UPPER(FILE_NAME) = UPPER('" + std::string(c.name) + "')");
    ASSERT_EQ(rows.size(), 1u) << c.name;
    if (c.otherCommits) {
      EXPECT_EQ(*rows[0][0], "theirs");
      ASSERT_EQ(ws().MessageBoxes().size(), boxesBefore + 1);
      // The server's error names the violated index, which shows that the insert failed on the
      // duplicate name and not for some other reason.
      EXPECT_NE(ws().MessageBoxes().back().Text.find(fbtest::kUniqueNameIndex), std::string::npos)
          << AnsiToUtf8(ws().MessageBoxes().back().Text);
      EXPECT_EQ(seen.size(), 1u);
    } else {
      EXPECT_EQ(*rows[0][0], "ours");
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_EQ(seen[1].Text, "Файлът беше успешно добавен в базата данни!"_cp);
      EXPECT_EQ(ws().MessageBoxes().size(), boxesBefore);
    }
    EXPECT_TRUE(MainForm->btnLoadFromFile->Enabled());
  }
}

TEST_F(Uploader, TheShippedConnectionAndTransactionSettingsReachTheServer) {
  Connect();
  // What the server itself tells of the uploader's attachment and transaction.
  int64_t attachment = UploaderAttachment(*db);
  auto rows = db->Query(
      "SELECT TRIM(A.MON$USER), TRIM(C.RDB$CHARACTER_SET_NAME), T.MON$ISOLATION_MODE, T.MON$LOCK_TIMEOUT, "
      "T.MON$READ_ONLY FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = "
      "A.MON$CHARACTER_SET_ID JOIN MON$TRANSACTIONS T ON T.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
      "WHERE A.MON$ATTACHMENT_ID = " + std::to_string(attachment));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], "SYSDBA");
  EXPECT_EQ(*rows[0][1], "WIN1251");
  EXPECT_EQ(*rows[0][2], "2") << "read committed, record version";
  // Without a time-out the insert waits for a rival transaction as long as it takes, which the
  // test with two uploaders depends on.
  EXPECT_EQ(*rows[0][3], "-1") << "wait without a time-out";
  EXPECT_EQ(*rows[0][4], "0");
  // Firebird's defaults make a missing "wait" or "write" look the same to the server; the
  // resource itself still says what the tool relies on.
  EXPECT_EQ(DM->MainTransaction->Params()->Text(), "read_committed\r\nrec_version\r\nwait\r\n");
  EXPECT_EQ(DM->MainTransaction->DefaultDatabase(), DM->MainDatabase);
  EXPECT_EQ(DM->MainDatabase->DefaultTransaction(), DM->MainTransaction);
  EXPECT_EQ(DM->MainDatabase->SQLDialect(), 3);
  EXPECT_FALSE(DM->MainDatabase->LoginPrompt());
  EXPECT_TRUE(DM->MainDatabase->TraceFlags().Contains(tfStmt));
  // Freeing a query does not end the transaction, so committing remains a separate step.
  EXPECT_EQ(DM->MainTransaction->AutoStopAction(), saNone);
  // Ending the connection with work still open therefore commits it, as the tests for reconnecting
  // and closing expect.
  EXPECT_EQ(DM->MainTransaction->DefaultAction(), taCommit);
}

// Refuses every commit of a transaction that sees the row 'refused.bin' while REFUSE_COMMITS has
// a row; the helper's own transactions never see that row uncommitted, so they commit.
void ArmCommitRefusal(const fbtest::TestDatabase& db) {
  // Works as a switch: with a row in it commits are refused, and deleting the row lets them
  // through without touching the trigger.
  db.Execute("CREATE TABLE REFUSE_COMMITS (X INTEGER)");
  db.Execute("CREATE EXCEPTION COMMIT_REFUSED 'the test trigger refuses this commit'");
  // A commit trigger runs inside the transaction that is about to commit, so it sees that
  // transaction's own uncommitted row.
  db.Execute(
      "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
      "IF (EXISTS (SELECT 1 FROM REFUSE_COMMITS) AND EXISTS (SELECT 1 FROM APP_UPDATE WHERE FILE_NAME = 'refused.bin')) "
      "THEN EXCEPTION COMMIT_REFUSED; END");
  // Comes last, once the trigger exists. This commit passes, as there is no 'refused.bin' yet.
  db.Execute("INSERT INTO REFUSE_COMMITS VALUES (1)");
}

TEST_F(Uploader, ARefusedCommitOfAnUploadReportsTheServerAndTheNextCommitStoresIt) {
  ArmCommitRefusal(*db);
  Connect();
  std::size_t componentsBefore = static_cast<std::size_t>(DM->ComponentCount());
  Upload(MakeFile("refused.bin", "pending"), {VK_RETURN});  // "Да"; no success message follows
  // One entry, the question: the success message may appear only after the commit, not after the
  // insert.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Caption, "Потвърждение"_cp);
  ASSERT_EQ(ws().MessageBoxes().size(), 1u);
  EXPECT_NE(ws().MessageBoxes()[0].Text.find("the test trigger refuses this commit"), std::string::npos)
      << AnsiToUtf8(ws().MessageBoxes()[0].Text);
  EXPECT_EQ(static_cast<std::size_t>(DM->ComponentCount()), componentsBefore);
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);
  // The refused commit leaves the transaction open with its row still pending, so the file is
  // neither stored nor lost yet.
  EXPECT_TRUE(DM->MainTransaction->Active());
  EXPECT_TRUE(MainForm->btnLoadFromFile->Enabled());

  // Once the server takes commits again, the next upload's commit stores both files.
  db->Execute("DELETE FROM REFUSE_COMMITS");
  seen.clear();
  // The open transaction is read committed, so it sees that the table has been emptied. The
  // trigger then lets this commit pass, with the row of the first upload in the same transaction.
  Upload(MakeFile("next.bin", "next"), {VK_RETURN, VK_RETURN});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Text, "Файлът беше успешно добавен в базата данни!"_cp);
  EXPECT_EQ(db->Scalar("SELECT FILE_DATA FROM APP_UPDATE WHERE FILE_NAME = 'refused.bin'"), "pending");
  EXPECT_EQ(db->Scalar("SELECT FILE_DATA FROM APP_UPDATE WHERE FILE_NAME = 'next.bin'"), "next");
}

TEST_F(Uploader, ARefusedCommitAtShutDownIsReportedAndTheShutDownCompletes) {
  ArmCommitRefusal(*db);
  Connect();
  Upload(MakeFile("refused.bin", "pending"), {VK_RETURN});
  // This box is from the upload's commit. The row stays pending, so the shut-down has to try the
  // commit again.
  ASSERT_EQ(ws().MessageBoxes().size(), 1u);
  bool windowThere = false;
  auto previous = DM->OnDestroy;
  DM->OnDestroy = [&](TObject* sender) {
    windowThere = MainForm != nullptr && Screen->HasForm(MainForm);
    previous(sender);
  };
  // Called directly and not through scope.reset(), because the widget set is still needed below to
  // read the boxes.
  Application->Shutdown();
  EXPECT_TRUE(windowThere);
  // The default handler showed the refusal, and the shut-down went on to its end.
  ASSERT_EQ(ws().MessageBoxes().size(), 2u);
  // Index 1 is the shut-down's own attempt; index 0 was the upload's.
  EXPECT_NE(ws().MessageBoxes()[1].Text.find("the test trigger refuses this commit"), std::string::npos)
      << AnsiToUtf8(ws().MessageBoxes()[1].Text);
  EXPECT_EQ(Application->ComponentCount(), 0);
  EXPECT_FALSE(Screen->HasForm(MainForm));
  // The connection's own end rolled back what the server would not take, and let it go.
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);
  // The same condition as in UploaderAttachment, here expecting none: the failed commit must not
  // leave the uploader attached to the server.
  EXPECT_EQ(db->Integer("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                        "AND MON$SYSTEM_FLAG = 0"),
            0);
}

}  // namespace
