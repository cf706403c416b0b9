// Components connected to a test database, for the suites of the database components.
#pragma once

#include "FirebirdTestServer.h"
#include "IBDatabase.h"
#include "IBQuery.h"

#include <memory>

// MainDatabase and MainTransaction set up as the tool's data module sets them.
struct Connected {
  explicit Connected(const fbtest::TestDatabase& db, bool open = true,
                     std::vector<std::string> params = {});
  ~Connected();
  std::unique_ptr<TComponent> Owner;
  TIBDatabase* Database;
  TIBTransaction* Transaction;
  // A query of the owner bound to both, with `sql` as its text.
  TIBQuery* NewQuery(const AnsiString& sql);
  void Disconnect();  // the tool's disconnect: retaining commit, Active := False, Connected := False
};
