/*
 * Lets the user connect to a Firebird database and store one chosen file, with its version
 * numbers, in a row of APP_UPDATE. The host and folder come from two edits, typed or filled by
 * browse dialogs; connecting joins them into the database name and opens it through DM. Storing
 * needs that connection: it looks the file up by its short name, updates the row found or inserts
 * a new one, and commits. Both handlers that talk to the server pass a failure on after the window
 * has matched its state to the connection.
 */
#include "MainFrm.h"

#include "DataModule.h"
#include "NVMisc.h"
#include "TypInfo.h"

#include <memory>

TMainForm* MainForm = nullptr;

VCL_PUBLISHED(TMainForm) {
  Field("grp2", &TMainForm::grp2);
  Field("lbl8", &TMainForm::lbl8);
  Field("lbl9", &TMainForm::lbl9);
  Field("btnPickIBDBFolder", &TMainForm::btnPickIBDBFolder);
  Field("btnIBDBComputerName", &TMainForm::btnIBDBComputerName);
  Field("edIBDBHost", &TMainForm::edIBDBHost);
  Field("edIBDBFolder", &TMainForm::edIBDBFolder);
  Field("btnConnect", &TMainForm::btnConnect);
  Field("btnLoadFromFile", &TMainForm::btnLoadFromFile);
  Field("dlgBrowsePC", &TMainForm::dlgBrowsePC);
  Field("OpenDialog1", &TMainForm::OpenDialog1);
  Field("dlgBrowseFolder", &TMainForm::dlgBrowseFolder);
  Field("XPManifest1", &TMainForm::XPManifest1);
  Property("DatabaseHostName", &TMainForm::DatabaseHostName);
  Property("DatabaseFolder", &TMainForm::DatabaseFolder);
  Method("btnIBDBComputerNameClick", &TMainForm::btnIBDBComputerNameClick);
  Method("btnPickIBDBFolderClick", &TMainForm::btnPickIBDBFolderClick);
  Method("btnConnectClick", &TMainForm::btnConnectClick);
  Method("FormCreate", &TMainForm::FormCreate);
  Method("btnLoadFromFileClick", &TMainForm::btnLoadFromFileClick);
}

namespace {

[[maybe_unused]] const bool Registered = (RegisterClass<TMainForm>(), true);

// UPPER on both sides makes the match ignore letter case, and FIRST 1 limits the answer to one
// row, so an emptiness test and a single ID are enough for the caller.
const char* const SLookupSQL = "SELECT FIRST 1 ID FROM APP_UPDATE WHERE UPPER(FILE_NAME) = UPPER(:FILE_NAME)";
const char* const SUpdateSQL =
    "UPDATE APP_UPDATE SET FILE_DATA = :FILE_DATA, VER_MAJOR = :VER_MAJOR, VER_MINOR = :VER_MINOR, "
    "VER_RELEASE = :VER_RELEASE, VER_BUILD = :VER_BUILD \r\n"
    "WHERE ID = :ID";
// There is no column list, so the values must follow the column order of the table. The new ID
// comes from the generator APP_UPDATE_ID.
const char* const SInsertSQL =
    "INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), :FILE_NAME, :FILE_DATA, :VER_MAJOR, :VER_MINOR, "
    ":VER_RELEASE, :VER_BUILD)";
// Names from this computer that the database's code page cannot hold would reach it changed.
const char* const SFileNameNotInCodePage =
    "Пътят до избрания файл съдържа знаци, които не могат да бъдат представени в кодовата таблица на "
    "базата данни (WIN1251). Преименувайте файла или папката и опитайте отново.";
const char* const SFolderNameNotInCodePage =
    "Пътят до избраната папка съдържа знаци, които не могат да бъдат представени в кодовата таблица на "
    "базата данни (WIN1251). Изберете друга папка.";

}  // namespace

// For example, "/srv/db" becomes "/srv/db/", while "C:\Data" and a bare "data" get '\'. A path
// that mixes both delimiters also gets '\', because the '/' branch needs a text without any '\'.
AnsiString AddBackslash(const AnsiString& S) {
  if (S.empty() || S.back() == '\\' || S.back() == '/') return S;
  bool posix = S.find('/') != std::string::npos && S.find('\\') == std::string::npos;
  return S + (posix ? '/' : '\\');
}

void TMainForm::FormCreate(TObject*) { FConnected = false; }

void TMainForm::btnIBDBComputerNameClick(TObject*) {
  if (dlgBrowsePC->Execute()) edIBDBHost->SetValue(Variant(dlgBrowsePC->ComputerName()));
}

void TMainForm::btnPickIBDBFolderClick(TObject*) {
  // The value that the edit last took: the speed button leaves the edit focused.
  AnsiString folder = VarToStr(edIBDBFolder->Value());
  // The edit may hold a folder that exists only on the server; the dialog then keeps the folder it
  // had.
  if (DirectoryExists(folder)) dlgBrowseFolder->SetFolder(folder);
  bool chosen = false;
  // A path that the code page cannot hold surfaces as EEncodingError from the dialog. It is
  // reported here and the edit keeps its old value.
  try {
    chosen = dlgBrowseFolder->Execute();
  } catch (const EEncodingError&) {
    LocalizedMessageDlg(Utf8ToAnsi(SFolderNameNotInCodePage), mtError, TMsgDlgButtons{mbOK}, 0);
    return;
  }
  if (chosen) edIBDBFolder->SetValue(Variant(dlgBrowseFolder->Folder()));
}

// The server or the network may drop the connection under any handler that talks to it; the
// components then report it closed, and the window goes back to its state before connecting.
void TMainForm::ForgetLostConnection() {
  // An ordinary failure, such as a rejected statement, leaves the database connected, so the
  // button stays enabled and the user can try again. DM is tested first because it may be null.
  if (DM && DM->MainDatabase->Connected()) return;
  FConnected = false;
  btnLoadFromFile->SetEnabled(false);
}

void TMainForm::btnConnectClick(TObject*) try {
  // Only the exact word counts as localhost; an empty or blank host means this computer too.
  if (Trim(edIBDBHost->Text()).empty() || SameText(edIBDBHost->Text(), "localhost"))
    edIBDBHost->SetValue(Variant("127.0.0.1"));
  FDatabaseHostName = Trim(edIBDBHost->Text());
  FDatabaseFolder = AddBackslash(edIBDBFolder->Text());
  // The old connection goes first: TIBDatabase refuses a different name while connected. If the
  // new attempt then raises, the database is already closed and the handler below disables the
  // button.
  DM->Disconnect();
  AnsiString databaseName = FDatabaseHostName + ":" + FDatabaseFolder + "Velmora2.GDB";
  FConnected = DM->Connect(databaseName);
  if (FConnected) LocalizedMessageDlg("Успешно свързване!"_cp, mtInformation, TMsgDlgButtons{mbOK}, 0);
  btnLoadFromFile->SetEnabled(FConnected);
} catch (...) {
  ForgetLostConnection();
  throw;
}

void TMainForm::btnLoadFromFileClick(TObject*) try {
  try {
    if (!OpenDialog1->Execute()) return;
  } catch (const EEncodingError&) {
    LocalizedMessageDlg(Utf8ToAnsi(SFileNameNotInCodePage), mtError, TMsgDlgButtons{mbOK}, 0);
    return;
  }
  const AnsiString fullName = OpenDialog1->FileName();
  if (!FileExists(fullName)) {
    // A FIFO or device would block or read as endless or empty data: only regular files go.
    AnsiString text = IsSpecialFile(fullName) ? "\"%s\" не е обикновен файл и не може да бъде качен!"_cp
                                              : "Файлът \"%s\" не съществува!"_cp;
    LocalizedMessageDlg(Format(text, fullName), mtError, TMsgDlgButtons{mbOK}, 0);
    return;
  }
  const AnsiString shortName = ExtractFileName(fullName);

  // Declared in the reverse of the order in which they are freed on every way out.
  std::unique_ptr<TIBQuery> lookup;
  std::unique_ptr<TIBQuery> statement;
  std::unique_ptr<TNVFileVersion> version;
  std::unique_ptr<TFileStream> stream;

  // This query stays open until the end of the handler, since its ID field is read again when the
  // update is filled in.
  lookup.reset(DM->NewQuery(SLookupSQL));
  lookup->ParamByName("FILE_NAME")->SetAsString(shortName);
  lookup->Open();
  const bool found = !lookup->IsEmpty();

  if (!found) {
    if (LocalizedMessageDlg("Файлът не съществува в базата данни! Желаете ли да го добавите?"_cp, mtConfirmation,
                            TMsgDlgButtons{mbYes, mbNo}, 0) == mrNo)
      return;
  }
  statement.reset(DM->NewQuery(found ? SUpdateSQL : SInsertSQL));

  const bool executable = SameText(ExtractFileExt(fullName), ".exe");
  version = std::make_unique<TNVFileVersion>();
  // An .exe whose version cannot be read stops here, before anything is written. For other
  // extensions nothing is read, and the numbers of the newly made object are stored.
  if (executable && !version->ReadFromFile(fullName)) {
    LocalizedMessageDlg("Грешка при извличане версията на файла!"_cp, mtInformation, TMsgDlgButtons{mbOK}, 0);
    return;
  }

  // fmShareDenyNone lets other programs keep the file open meanwhile.
  stream = std::make_unique<TFileStream>(fullName, fmOpenRead | fmShareDenyNone);
  stream->SetPosition(0);

  // FILE_NAME appears only in the insert and ID only in the update. Asking for a parameter by a
  // name that its list lacks raises EDatabaseError, so each is set only for its own statement.
  if (!found) statement->ParamByName("FILE_NAME")->SetAsString(shortName);
  statement->ParamByName("FILE_DATA")->LoadFromStream(stream.get(), ftBlob);
  statement->ParamByName("VER_MAJOR")->SetAsInteger(version->Major());
  statement->ParamByName("VER_MINOR")->SetAsInteger(version->Minor());
  statement->ParamByName("VER_RELEASE")->SetAsInteger(version->Release());
  statement->ParamByName("VER_BUILD")->SetAsInteger(version->Build());
  if (found) statement->ParamByName("ID")->SetAsInteger(lookup->FieldByName("ID")->AsInteger());

  statement->ExecSQL();
  // The success message waits for the commit; an exception from either call skips it and goes to
  // the handler below.
  DM->Commit();
  LocalizedMessageDlg(found ? "Файлът беше успешно качен в базата данни!"_cp
                            : "Файлът беше успешно добавен в базата данни!"_cp,
                      mtInformation, TMsgDlgButtons{mbOK}, 0);
} catch (...) {
  ForgetLostConnection();
  throw;
}
