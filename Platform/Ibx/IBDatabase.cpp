/*
 * Manages a Firebird attachment and the transactions that run on it. A database keeps lists of its
 * transactions, queries and prepared queries, and a transaction lists its queries and those with
 * open cursors. Handles end from the inside out: cursors, then transactions, then the attachment.
 * A normal close does this through server calls that may raise, whereas a lost connection or a
 * destructor drops what remains without raising. Loops that call into listed objects walk a copy
 * of the list, so a call that removes its object does not disturb the walk.
 */
#include "IBDatabase.h"

#include "IBClient.h"
#include "IBQuery.h"

#include <algorithm>

using namespace Firebird;
using ibx::Client;
using ibx::Status;

namespace {

// One "name=value" line of a parameter list: the name in lower case without the given prefix.
struct ParamLine {
  std::string Name;
  AnsiString Value;
  bool HasValue = false;
};

// "isc_dpb_User_Name=abc" with prefix "isc_dpb_" gives the name "user_name" and the value "abc". A
// line without '=' becomes a name with HasValue false.
ParamLine SplitParam(const AnsiString& line, const char* prefix) {
  ParamLine p;
  std::size_t eq = line.find('=');
  AnsiString name = LowerCase(Trim(AnsiString(line.substr(0, eq))));
  if (name.rfind(prefix, 0) == 0) name.erase(0, std::string(prefix).size());
  p.Name = name;
  if (eq != std::string::npos) {
    // The value is not trimmed, so spaces around a password count as part of it.
    p.Value = AnsiString(line.substr(eq + 1));
    p.HasValue = true;
  }
  return p;
}

int ParamInt(const ParamLine& p, const char* what) {
  try {
    return std::stoi(p.Value);
  } catch (...) {
    // Text that does not start with a number and numbers too large for int both end here. The
    // message names the parameter but not its value.
    throw EIBClientError(Format("%s parameter %s needs an integer value", what, AnsiString(p.Name)));
  }
}

// An option block builder, disposed at scope exit.
class Xpb {
public:
  explicit Xpb(unsigned kind) {
    Status st;
    // If this call raises, the constructor has not finished and the destructor does not run, so
    // dispose is not reached with a null pointer.
    FB = Client().Util->getXpbBuilder(&st, kind, nullptr, 0);
  }
  ~Xpb() { FB->dispose(); }
  Xpb(const Xpb&) = delete;
  Xpb& operator=(const Xpb&) = delete;
  IXpbBuilder* operator->() const { return FB; }
  // Returns a copy, because the buffer belongs to the builder and goes away with it.
  std::vector<uint8_t> Bytes() {
    Status st;
    const unsigned char* b = FB->getBuffer(&st);
    unsigned n = FB->getBufferLength(&st);
    return std::vector<uint8_t>(b, b + n);
  }

private:
  IXpbBuilder* FB = nullptr;
};

template <class T> void Forget(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TIBDatabase

TIBDatabase::TIBDatabase(TComponent* owner) : TComponent(owner), FParams(std::make_unique<TStringList>()) {
  // Loading here makes a missing client library show when the component is created, not at the
  // first connect.
  ibx::LoadClientLibrary();
}

TIBDatabase::~TIBDatabase() {
  // Whatever is still open ends here, and nothing is reported.
  for (TIBTransaction* t : std::vector<TIBTransaction*>(FTransactions))
    if (t->Active()) t->EndSilently(t->DefaultAction());
  // By now the transactions have been ended, so the handles of the prepared queries can go, and
  // the attachment last.
  for (TIBQuery* q : std::vector<TIBQuery*>(FPrepared)) q->ReleaseHandles();
  if (FAttachment) {
    try {
      Detach();
    } catch (...) {
    }
    // A detach that failed for a reason other than a lost connection leaves the attachment set;
    // its reference is dropped here instead.
    if (FAttachment) ConnectionLost();
  }
  // Queries and transactions may outlive this object, so their plain pointers to it are cleared.
  for (TIBQuery* q : std::vector<TIBQuery*>(FQueries)) q->FDatabase = nullptr;
  for (TIBTransaction* t : std::vector<TIBTransaction*>(FTransactions)) t->FDefaultDatabase = nullptr;
}

void TIBDatabase::SetDatabaseName(const AnsiString& name) {
  // Setting the same name again is accepted even while connected, because this test comes before
  // the check.
  if (name == FDatabaseName) return;
  if (Connected()) throw EIBClientError(Format("%s: cannot change the database name while connected", Name()));
  FDatabaseName = name;
}

void TIBDatabase::SetDefaultTransaction(TIBTransaction* t) {
  FDefaultTransaction = t;
  // Only a transaction without a database is adopted; one that already has another keeps it.
  if (t && !t->DefaultDatabase()) t->SetDefaultDatabase(this);
}

void TIBDatabase::SetIdleTimer(int ms) {
  if (ms < 0) throw EIBClientError(Format("%s: IdleTimer cannot be negative", Name()));
  FIdleTimer = ms;
}

void TIBDatabase::SetSQLDialect(int dialect) {
  if (dialect != 1 && dialect != 3) throw EIBClientError(Format("SQL dialect %d is not supported", dialect));
  if (Connected()) throw EIBClientError(Format("%s: cannot change the SQL dialect while connected", Name()));
  FSQLDialect = dialect;
}

void TIBDatabase::SetConnected(bool v) {
  // While a resource is being read, the name and parameters may not be set yet. The wish is only
  // remembered, and Loaded acts on it.
  if (Loading()) {
    FStreamedConnected = v;
    return;
  }
  if (v) Open();
  else Close();
}

void TIBDatabase::Loaded() {
  TComponent::Loaded();
  if (FStreamedConnected && FAllowStreamedConnected) Open();
  FStreamedConnected = false;
}

// The "isc_dpb_" prefix is optional and letter case is ignored in names. A name not handled here
// raises, so a misspelt parameter is not silently ignored.
std::vector<uint8_t> TIBDatabase::BuildDPB() const {
  Xpb dpb(IXpbBuilder::DPB);
  Status st;
  dpb->insertInt(&st, isc_dpb_sql_dialect, FSQLDialect);
  for (int i = 0; i < FParams->Count(); ++i) {
    AnsiString line = FParams->Get(i);
    if (Trim(line).empty()) continue;
    ParamLine p = SplitParam(line, "isc_dpb_");
    if (p.Name == "user_name" || p.Name == "user") dpb->insertString(&st, isc_dpb_user_name, p.Value.c_str());
    else if (p.Name == "password") dpb->insertString(&st, isc_dpb_password, p.Value.c_str());
    else if (p.Name == "lc_ctype") dpb->insertString(&st, isc_dpb_lc_ctype, p.Value.c_str());
    else if (p.Name == "sql_role_name") dpb->insertString(&st, isc_dpb_sql_role_name, p.Value.c_str());
    else if (p.Name == "connect_timeout") dpb->insertInt(&st, isc_dpb_connect_timeout, ParamInt(p, "Database"));
    // The value is left out: it may be a secret.
    else throw EIBClientError(Format("%s: unknown database parameter '%s'", Name(), AnsiString(p.Name)));
  }
  return dpb.Bytes();
}

void TIBDatabase::Open() {
  if (Connected()) return;
  if (Trim(FDatabaseName).empty()) throw EIBClientError(Format("%s: the database name is missing", Name()));
  if (FLoginPrompt)
    throw EIBClientError(Format("%s: there is no login dialog; set LoginPrompt to False and give "
                                "user_name and password in Params", Name()));
  std::vector<uint8_t> dpb = BuildDPB();
  // The block holds the password: it is wiped on every way out.
  struct Wipe {
    std::vector<uint8_t>& B;
    ~Wipe() { std::fill(B.begin(), B.end(), uint8_t(0)); }
  } wipe{dpb};
  Status st;
  // A failed attach raises before the assignment, so FAttachment stays null and Open can be called
  // again.
  FAttachment = Client().Provider->attachDatabase(&st, FDatabaseName.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
}

void TIBDatabase::CheckConnected() const {
  if (!Connected()) throw EIBClientError(Format("%s: Database not connected", Name()));
}

bool TIBDatabase::Traces(TTraceFlag what) const {
  // tfStmt in the set makes every kind count as traced.
  return FTraceFlags.Contains(tfStmt) || FTraceFlags.Contains(what);
}

void TIBDatabase::CloseQueries() {
  for (TIBQuery* q : std::vector<TIBQuery*>(FPrepared)) {
    q->Close();
    q->Unprepare();
  }
}

void TIBDatabase::Detach() {
  Status st;
  try {
    FAttachment->detach(&st);
  } catch (const EIBError& e) {
    // After a lost connection the handles are dropped before the error goes on. After another
    // failure the attachment is kept and the database still counts as connected.
    if (e.ConnectionLost()) ConnectionLost();
    throw;
  }
  FAttachment = nullptr;  // a successful detach released it
}

// Queries are closed and unprepared first, then active transactions end with their own
// DefaultAction, and only then does the attachment go. An error on the way stops the close, and
// unless the connection was lost the database stays attached.
void TIBDatabase::Close() {
  if (!Connected()) return;
  try {
    CloseQueries();
    for (TIBTransaction* t : std::vector<TIBTransaction*>(FTransactions))
      if (t->Active()) t->End(t->DefaultAction());
  } catch (const EIBError& e) {
    if (e.ConnectionLost()) ConnectionLost();
    throw;
  }
  Detach();
}

// Gives up the handles without asking the server, which may no longer answer: release only drops
// the client's reference. Both this and HandleLost test their handle first, so a second call after
// a nested failure does not release it twice.
void TIBDatabase::ConnectionLost() {
  for (TIBQuery* q : std::vector<TIBQuery*>(FPrepared)) q->ReleaseHandles();
  for (TIBTransaction* t : std::vector<TIBTransaction*>(FTransactions)) t->HandleLost();
  if (FAttachment) FAttachment->release();
  FAttachment = nullptr;
}

void TIBDatabase::AddTransaction(TIBTransaction* t) {
  // An object listed twice would be visited twice by the loops that close or release.
  if (std::find(FTransactions.begin(), FTransactions.end(), t) == FTransactions.end()) FTransactions.push_back(t);
}

void TIBDatabase::RemoveTransaction(TIBTransaction* t) {
  Forget(FTransactions, t);
  // Runs when a transaction is destroyed or moves to another database, so the default must not go
  // on pointing to it.
  if (FDefaultTransaction == t) FDefaultTransaction = nullptr;
}

void TIBDatabase::AddQuery(TIBQuery* q) {
  if (std::find(FQueries.begin(), FQueries.end(), q) == FQueries.end()) FQueries.push_back(q);
}

void TIBDatabase::RemoveQuery(TIBQuery* q) { Forget(FQueries, q); }

void TIBDatabase::ForgetPrepared(TIBQuery* q) { Forget(FPrepared, q); }

// ---------------------------------------------------------------------------------------------
// TIBTransaction

TIBTransaction::TIBTransaction(TComponent* owner) : TComponent(owner), FParams(std::make_unique<TStringList>()) {
  ibx::LoadClientLibrary();
}

TIBTransaction::~TIBTransaction() {
  // Ends the transaction first, then drops cursors that are still listed, then clears the pointers
  // that queries hold to this object.
  if (Active()) EndSilently(FDefaultAction);
  for (TIBQuery* q : std::vector<TIBQuery*>(FOpen)) q->ReleaseCursor();
  for (TIBQuery* q : std::vector<TIBQuery*>(FQueries)) q->FTransaction = nullptr;
  if (FDefaultDatabase) FDefaultDatabase->RemoveTransaction(this);
}

// Runs a client call and, if the error means that the connection is gone, resets the whole
// database before passing the error on. That reset also clears this transaction's handle through
// HandleLost, so callers then find it inactive.
template <class F> void TIBTransaction::Guard(F&& call) {
  try {
    call();
  } catch (const EIBError& e) {
    if (e.ConnectionLost() && FDefaultDatabase) FDefaultDatabase->ConnectionLost();
    throw;
  }
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* db) {
  if (db == FDefaultDatabase) return;
  if (Active()) throw EIBClientError(Format("%s: cannot change the database of an active transaction", Name()));
  // Leaving the old database before joining the new one keeps the transaction in one list at a
  // time.
  if (FDefaultDatabase) FDefaultDatabase->RemoveTransaction(this);
  FDefaultDatabase = db;
  if (db) db->AddTransaction(this);
}

void TIBTransaction::SetActive(bool v) {
  if (Loading()) {
    FStreamedActive = v;
    return;
  }
  // Setting Active to false rolls back, whatever DefaultAction says.
  if (v && !Active()) StartTransaction();
  else if (!v && Active()) Rollback();
}

void TIBTransaction::Loaded() {
  TComponent::Loaded();
  // A stored Active takes effect only if the database is already connected; otherwise it is
  // dropped without an error.
  if (FStreamedActive && FDefaultDatabase && FDefaultDatabase->Connected()) StartTransaction();
  FStreamedActive = false;
}

std::vector<uint8_t> TIBTransaction::BuildTPB() const {
  Xpb tpb(IXpbBuilder::TPB);
  Status st;
  static const struct {
    const char* Name;
    unsigned char Tag;
  } flags[] = {
      {"read_committed", isc_tpb_read_committed}, {"rec_version", isc_tpb_rec_version},
      {"no_rec_version", isc_tpb_no_rec_version}, {"wait", isc_tpb_wait},
      {"nowait", isc_tpb_nowait},                 {"concurrency", isc_tpb_concurrency},
      {"consistency", isc_tpb_consistency},       {"read", isc_tpb_read},
      {"write", isc_tpb_write},                   {"autocommit", isc_tpb_autocommit},
      {"no_auto_undo", isc_tpb_no_auto_undo},
  };
  for (int i = 0; i < FParams->Count(); ++i) {
    AnsiString line = FParams->Get(i);
    if (Trim(line).empty()) continue;
    ParamLine p = SplitParam(line, "isc_tpb_");
    auto f = std::find_if(std::begin(flags), std::end(flags), [&](auto& e) { return p.Name == e.Name; });
    // A flag must stand alone: "nowait" is accepted, but "nowait=1" falls through to the error.
    // lock_timeout is the opposite and needs a number after '='.
    if (f != std::end(flags) && !p.HasValue) tpb->insertTag(&st, f->Tag);
    else if (p.Name == "lock_timeout") tpb->insertInt(&st, isc_tpb_lock_timeout, ParamInt(p, "Transaction"));
    else throw EIBClientError(Format("%s: unknown transaction parameter '%s'", Name(), AnsiString(p.Name)));
  }
  return tpb.Bytes();
}

void TIBTransaction::StartTransaction() {
  if (Active()) throw EIBClientError(Format("%s: Transaction is already active", Name()));
  if (!FDefaultDatabase) throw EIBClientError(Format("%s: the transaction has no database", Name()));
  FDefaultDatabase->CheckConnected();
  std::vector<uint8_t> tpb = BuildTPB();
  Guard([&] {
    Status st;
    // The handle is assigned only when the start succeeds, so after a failure the transaction
    // stays inactive.
    FHandle = FDefaultDatabase->Attachment()->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.data());
  });
}

void TIBTransaction::CheckInTransaction() const {
  if (!Active()) throw EIBClientError(Format("%s: Transaction is not active", Name()));
}

void TIBTransaction::CloseQueries() {
  for (TIBQuery* q : std::vector<TIBQuery*>(FOpen)) q->CloseCursor();
}

void TIBTransaction::End(TTransactionAction action) {
  CheckInTransaction();
  // Closing cursors below can lead to QueryClosed, which returns at once while this flag is set.
  // Without it, AutoStopAction could end the transaction a second time from inside this call.
  // Reset clears the flag when an exception leaves too.
  FEnding = true;
  struct Reset {
    bool& F;
    ~Reset() { F = false; }
  } reset{FEnding};
  Guard([&] {
    Status st;
    switch (action) {
      case taCommit:
        // Cursors are closed before the transaction ends for good. The two retaining actions keep
        // both the handle and the open cursors.
        CloseQueries();
        FHandle->commit(&st);
        FHandle = nullptr;  // a successful commit released it
        break;
      case taRollback:
        CloseQueries();
        FHandle->rollback(&st);
        FHandle = nullptr;
        break;
      case taCommitRetaining: FHandle->commitRetaining(&st); break;
      case taRollbackRetaining: FHandle->rollbackRetaining(&st); break;
    }
  });
}

// Tries the wanted action, then a rollback, then drops the handle, and lets no exception out. A
// retaining action leaves the transaction active even when it succeeds, so it too goes on to the
// rollback, which ends what is left after the work was kept or undone.
void TIBTransaction::EndSilently(TTransactionAction action) {
  try {
    End(action);
    if (action == taCommit || action == taRollback) return;
  } catch (...) {
  }
  if (!Active()) return;
  try {
    End(taRollback);
  } catch (...) {
  }
  if (Active()) HandleLost();
}

void TIBTransaction::Commit() { End(taCommit); }
void TIBTransaction::CommitRetaining() { End(taCommitRetaining); }
void TIBTransaction::Rollback() { End(taRollback); }
void TIBTransaction::RollbackRetaining() { End(taRollbackRetaining); }

void TIBTransaction::HandleLost() {
  // Cursors go before the transaction that they were opened in.
  for (TIBQuery* q : std::vector<TIBQuery*>(FOpen)) q->ReleaseCursor();
  if (FHandle) FHandle->release();
  FHandle = nullptr;
}

// Applies AutoStopAction once the last open cursor is gone: with two queries open, closing the
// first does nothing and closing the second ends the transaction. It does nothing while End is
// running.
void TIBTransaction::QueryClosed() {
  if (FAutoStopAction == saNone || FEnding || !Active()) return;
  if (!FOpen.empty()) return;
  switch (FAutoStopAction) {
    case saNone: break;
    case saRollback: Rollback(); break;
    case saCommit: Commit(); break;
    case saRollbackRetaining: RollbackRetaining(); break;
    case saCommitRetaining: CommitRetaining(); break;
  }
}

void TIBTransaction::AddQuery(TIBQuery* q) {
  if (std::find(FQueries.begin(), FQueries.end(), q) == FQueries.end()) FQueries.push_back(q);
}

void TIBTransaction::RemoveQuery(TIBQuery* q) { Forget(FQueries, q); }

// ---------------------------------------------------------------------------------------------
// What resources may set, in the order a data module's resource stores it.

VCL_PUBLISHED(TIBDatabase) {
  Property("DatabaseName", &TIBDatabase::DatabaseName, &TIBDatabase::SetDatabaseName);
  Property("Params", &TIBDatabase::Params, &TIBDatabase::SetParams);
  Property("LoginPrompt", &TIBDatabase::LoginPrompt, &TIBDatabase::SetLoginPrompt);
  Property("DefaultTransaction", &TIBDatabase::DefaultTransaction, &TIBDatabase::SetDefaultTransaction);
  Property("IdleTimer", &TIBDatabase::IdleTimer, &TIBDatabase::SetIdleTimer);
  Property("SQLDialect", &TIBDatabase::SQLDialect, &TIBDatabase::SetSQLDialect);
  Property("TraceFlags", &TIBDatabase::TraceFlags, &TIBDatabase::SetTraceFlags);
  Property("AllowStreamedConnected", &TIBDatabase::AllowStreamedConnected, &TIBDatabase::SetAllowStreamedConnected);
  Property("Connected", &TIBDatabase::Connected, &TIBDatabase::SetConnected);
}

VCL_PUBLISHED(TIBTransaction) {
  Property("Active", &TIBTransaction::Active, &TIBTransaction::SetActive);
  Property("DefaultDatabase", &TIBTransaction::DefaultDatabase, &TIBTransaction::SetDefaultDatabase);
  Property("Params", &TIBTransaction::Params, &TIBTransaction::SetParams);
  Property("AutoStopAction", &TIBTransaction::AutoStopAction, &TIBTransaction::SetAutoStopAction);
  Property("DefaultAction", &TIBTransaction::DefaultAction, &TIBTransaction::SetDefaultAction);
}

// The comma expression registers both classes during static initialization; the constant exists
// only to make that call happen.
[[maybe_unused]] static const bool IBDatabaseRegistered = (RegisterClasses<TIBDatabase, TIBTransaction>(), true);
