/*
 * Builds a transaction and a database component that refer to each other, and optionally connects
 * them. Both belong to Owner, as do the queries made here, so the raw pointers are valid only
 * while it lives.
 */
#include "TestSupport.h"

Connected::Connected(const fbtest::TestDatabase& db, bool open, std::vector<std::string> params)
    : Owner(std::make_unique<TComponent>(nullptr)) {
  Transaction = new TIBTransaction(Owner.get());
  Transaction->SetName("MainTransaction");
  Database = new TIBDatabase(Owner.get());
  Database->SetName("MainDatabase");
  // An empty list means the test database's own connection settings, not a connection without any.
  if (params.empty()) params = db.ConnectionParams();
  for (auto& p : params) Database->Params()->Add(AnsiString(p));
  Database->SetLoginPrompt(false);
  Database->SetDefaultTransaction(Transaction);
  Database->SetSQLDialect(3);
  Database->SetTraceFlags({tfStmt});
  Database->SetAllowStreamedConnected(false);
  Transaction->SetDefaultDatabase(Database);
  for (const char* p : {"read_committed", "rec_version", "wait"}) Transaction->Params()->Add(p);
  Transaction->SetAutoStopAction(saNone);
  Database->SetDatabaseName(AnsiString(db.DatabaseName()));
  if (open) {
    // The database must be open before the transaction can start on it.
    Database->Open();
    Transaction->StartTransaction();
  }
}

Connected::~Connected() = default;

TIBQuery* Connected::NewQuery(const AnsiString& sql) {
  auto* q = new TIBQuery(Owner.get());
  q->SetDatabase(Database);
  q->SetTransaction(Transaction);
  q->SetAutoCalcFields(false);
  q->SQL()->SetText(sql);
  return q;
}

void Connected::Disconnect() {
  if (Transaction->Active()) {
    Transaction->CommitRetaining();
    // A retaining commit leaves the transaction active, so it is ended separately before the
    // connection closes.
    Transaction->SetActive(false);
  }
  if (Database->Connected()) Database->SetConnected(false);
}
