/*
 * Ties one database connection and one transaction to the data module. Connect opens the
 * connection through OpenDatabase, which adds the password for that moment, then starts the
 * transaction; queries made by NewQuery are bound to both. Commit leaves the transaction open so
 * that work can go on, while Disconnect commits, ends the transaction and only then closes the
 * connection.
 */
#include "DataModule.h"

#include "InstallationSettings.h"
#include "MainFrm.h"
#include "NVMisc.h"
#include "TypInfo.h"

TDM* DM = nullptr;

VCL_PUBLISHED(TDM) {
  Field("MessageController", &TDM::MessageController);
  Field("MainTransaction", &TDM::MainTransaction);
  Field("MainDatabase", &TDM::MainDatabase);
  Method("DataModuleDestroy", &TDM::DataModuleDestroy);
}

namespace {
[[maybe_unused]] const bool Registered = (RegisterClass<TDM>(), true);
}

bool TDM::Connect(const AnsiString& DatabaseName) {
  Assert(!MainDatabase->Connected(), "Database component is already connected!!!");
  bool result = true;
  MainDatabase->SetDatabaseName(DatabaseName);
  try {
    // A settings error from the password lookup is not an EIBInterBaseError, so it leaves Connect
    // without the dialog below.
    OpenDatabase();
    MainTransaction->StartTransaction();
  } catch (const EIBInterBaseError&) {
    result = false;
    // The host and folder as the window shows them, not the name handed to the server.
    AnsiString msg = "Грешка при свързването с Базата Данни!"_cp + "\r\n" +
                     Format("Компютър: %s\r\nПът до БД: %sVelmora2.gdb"_cp, MainForm->edIBDBHost->Text(),
                            AddBackslash(MainForm->edIBDBFolder->Text()));
    LocalizedMessageDlg(msg, mtError, TMsgDlgButtons{mbOK}, 0);
  }
  return result;
}

// The password is the installation's, read afresh for each connection; it sits in the connection
// parameters, after the user name, only while the connection is being opened.
void TDM::OpenDatabase() {
  AnsiString password = ReadDatabasePassword();
  TStrings* params = MainDatabase->Params();
  int at = 0;
  // With user_name at index 1, at becomes 2; without such an entry it stays 0 and the password
  // goes first.
  for (int i = 0; i < params->Count(); ++i)
    if (SameText(Trim(params->Get(i).substr(0, params->Get(i).find('='))), "user_name")) at = i + 1;
  params->Insert(at, "password=" + password);
  try {
    MainDatabase->Open();
  } catch (...) {
    // Deletes by position, which relies on nothing else changing the list during Open.
    params->Delete(at);
    throw;
  }
  params->Delete(at);
}

void TDM::Disconnect() {
  if (MainTransaction->Active()) {
    Commit();
    MainTransaction->SetActive(false);
  }
  if (MainDatabase->Connected()) MainDatabase->SetConnected(false);
}

void TDM::Commit() { MainTransaction->CommitRetaining(); }

TIBQuery* TDM::NewQuery(const AnsiString& SQL) {
  TIBQuery* query = new TIBQuery(this);
  try {
    query->SetDatabase(MainDatabase);
    query->SetTransaction(MainTransaction);
    query->SetAutoCalcFields(false);
    query->SQL()->SetText(SQL);
  } catch (...) {
    // The caller never receives the pointer on this path, so the query has to be freed here.
    delete query;
    throw;
  }
  return query;
}

void TDM::DataModuleDestroy(TObject*) { Disconnect(); }
