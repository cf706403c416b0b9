// The data module: the tool's one database connection and its one transaction.
#pragma once

#include "Forms.h"
#include "IBDatabase.h"
#include "IBQuery.h"
#include "MessageController.h"

class TDM : public TDataModule {
  RTL_CLASS_INFO(TDM, TDataModule)
public:
  explicit TDM(TComponent* owner) : TDataModule(owner) {}

  // Components of the resource, in the order it creates them.
  TMessageController* MessageController = nullptr;
  TIBTransaction* MainTransaction = nullptr;
  TIBDatabase* MainDatabase = nullptr;

  // Opens the connection to `DatabaseName` and starts the transaction. False, after the error
  // dialog, when the server refused either; every other failure passes on.
  bool Connect(const AnsiString& DatabaseName);
  // Commits and ends an open transaction, then closes an open connection.
  void Disconnect();
  // The retaining commit: the work becomes permanent and the transaction stays open.
  void Commit();
  // A new, closed query owned by the data module, bound to the connection and the transaction.
  TIBQuery* NewQuery(const AnsiString& SQL);

  void DataModuleDestroy(TObject* Sender);

private:
  void OpenDatabase();
};

extern TDM* DM;
