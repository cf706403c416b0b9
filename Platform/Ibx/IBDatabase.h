// The connection and transaction components over the Firebird client library.
#pragma once

#include "Classes.h"
#include "IBErrors.h"
#include "TypInfo.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

class TIBTransaction;
class TIBQuery;

// What the connection offers to an external SQL monitor. tfStmt traces every prepared, executed
// and fetched-from statement; tfQPrepare, tfQExecute and tfQFetch each one of these; the others
// trace nothing yet.
enum TTraceFlag { tfQPrepare, tfQExecute, tfQFetch, tfError, tfStmt, tfConnect, tfTransact, tfBlob, tfService, tfMisc };
VCL_ENUM_INFO(TTraceFlag, tfQPrepare, tfQExecute, tfQFetch, tfError, tfStmt, tfConnect, tfTransact, tfBlob, tfService,
              tfMisc)
VCL_SET(TTraceFlags, TTraceFlag)

// How the platform ends a transaction that must end: TDM's "not set" is taCommit.
enum TTransactionAction { taRollback, taCommit, taRollbackRetaining, taCommitRetaining };
VCL_ENUM_INFO(TTransactionAction, taRollback, taCommit, taRollbackRetaining, taCommitRetaining)
// What a transaction does when its last open query closes.
enum TAutoStopAction { saNone, saRollback, saCommit, saRollbackRetaining, saCommitRetaining };
VCL_ENUM_INFO(TAutoStopAction, saNone, saRollback, saCommit, saRollbackRetaining, saCommitRetaining)

// One connection to a database. Creating it loads the client library (EIBClientError when it is
// missing). Params are "name=value" lines: user_name, password, lc_ctype, sql_role_name,
// connect_timeout (an "isc_dpb_" prefix is allowed).
class TIBDatabase : public TComponent {
  RTL_CLASS_INFO(TIBDatabase, TComponent)
public:
  explicit TIBDatabase(TComponent* owner);
  // Ends what is still open without reporting anything: each active transaction is committed
  // (or ended by its DefaultAction), rolled back when that fails, then the connection is closed.
  ~TIBDatabase() override;

  const AnsiString& DatabaseName() const { return FDatabaseName; }
  // "host:path"; EIBClientError while connected.
  void SetDatabaseName(const AnsiString& name);
  TStrings* Params() const { return FParams.get(); }
  void SetParams(TStrings* value) { FParams->Assign(value); }
  // There is no login dialog: opening with LoginPrompt on raises EIBClientError.
  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool v) { FLoginPrompt = v; }
  TIBTransaction* DefaultTransaction() const { return FDefaultTransaction; }
  void SetDefaultTransaction(TIBTransaction* t);
  // Milliseconds of idleness before an automatic disconnect; only 0 (never) is supported.
  int IdleTimer() const { return FIdleTimer; }
  void SetIdleTimer(int ms);
  int SQLDialect() const { return FSQLDialect; }
  void SetSQLDialect(int dialect);  // 1 or 3
  TTraceFlags TraceFlags() const { return FTraceFlags; }
  void SetTraceFlags(TTraceFlags f) { FTraceFlags = f; }
  // Whether a Connected = True stored in a resource opens the connection when loading ends.
  bool AllowStreamedConnected() const { return FAllowStreamedConnected; }
  void SetAllowStreamedConnected(bool v) { FAllowStreamedConnected = v; }

  bool Connected() const { return FAttachment != nullptr; }
  void SetConnected(bool v);
  // Attaches with DatabaseName, Params and SQLDialect; server refusals raise EIBInterBaseError.
  void Open();
  // Closes the queries of the connection, ends its active transactions by their DefaultAction,
  // then detaches. A server error leaves the connection open, unless the connection is lost.
  void Close();

  void Loaded() override;

  // Internal to the components.
  Firebird::IAttachment* Attachment() const { return FAttachment; }
  // Raises EIBClientError "Database not connected" (naming the component) unless connected.
  void CheckConnected() const;
  // A server error told that the connection is gone: forget every handle without asking the server.
  void ConnectionLost();
  bool Traces(TTraceFlag what) const;

private:
  friend class TIBTransaction;
  friend class TIBQuery;
  void AddTransaction(TIBTransaction* t);
  void RemoveTransaction(TIBTransaction* t);
  void AddQuery(TIBQuery* q);
  void RemoveQuery(TIBQuery* q);
  void CloseQueries();
  void Detach();
  void ForgetPrepared(TIBQuery* q);
  std::vector<uint8_t> BuildDPB() const;

  AnsiString FDatabaseName;
  std::unique_ptr<TStringList> FParams;
  bool FLoginPrompt = true;
  TIBTransaction* FDefaultTransaction = nullptr;
  int FIdleTimer = 0;
  int FSQLDialect = 3;
  TTraceFlags FTraceFlags;
  bool FAllowStreamedConnected = true;
  bool FStreamedConnected = false;
  Firebird::IAttachment* FAttachment = nullptr;
  std::vector<TIBTransaction*> FTransactions;
  std::vector<TIBQuery*> FQueries;   // linked through their Database
  std::vector<TIBQuery*> FPrepared;  // holding a statement of this connection
};

// One transaction on its DefaultDatabase. Creating it loads the client library. Params are the
// transaction's parameters, one a line: read_committed, rec_version, no_rec_version, wait, nowait,
// concurrency, consistency, read, write, autocommit, no_auto_undo, lock_timeout=N (an "isc_tpb_"
// prefix is allowed).
class TIBTransaction : public TComponent {
  RTL_CLASS_INFO(TIBTransaction, TComponent)
public:
  explicit TIBTransaction(TComponent* owner);
  // An active transaction ends silently by its DefaultAction (rolled back when that fails).
  ~TIBTransaction() override;

  // Active reads whether there is a server transaction. Setting it True starts one; setting it
  // False ends an active one with a rollback, after its queries have closed their result sets.
  bool Active() const { return FHandle != nullptr; }
  bool InTransaction() const { return Active(); }
  void SetActive(bool v);
  TIBDatabase* DefaultDatabase() const { return FDefaultDatabase; }
  void SetDefaultDatabase(TIBDatabase* db);
  TStrings* Params() const { return FParams.get(); }
  void SetParams(TStrings* value) { FParams->Assign(value); }
  TAutoStopAction AutoStopAction() const { return FAutoStopAction; }
  void SetAutoStopAction(TAutoStopAction a) { FAutoStopAction = a; }
  TTransactionAction DefaultAction() const { return FDefaultAction; }
  void SetDefaultAction(TTransactionAction a) { FDefaultAction = a; }

  // EIBClientError when already active or when the database is not connected.
  void StartTransaction();
  // Each raises EIBClientError "Transaction is not active" without a server transaction.
  void Commit();             // closes the queries' result sets, then commits
  void CommitRetaining();    // work made permanent; handle and open queries stay
  void Rollback();           // closes the queries' result sets, then rolls back
  void RollbackRetaining();  // work undone; handle and open queries stay

  void Loaded() override;

  // Internal to the components.
  Firebird::ITransaction* Handle() const { return FHandle; }
  void CheckInTransaction() const;
  // The connection is gone: forget the handle without asking the server.
  void HandleLost();
  // A query of this transaction closed; applies AutoStopAction once none is open.
  void QueryClosed();

private:
  friend class TIBQuery;
  friend class TIBDatabase;
  void AddQuery(TIBQuery* q);
  void RemoveQuery(TIBQuery* q);
  void CloseQueries();
  void End(TTransactionAction action);
  // Ends by `action` reporting nothing; rolls back when that fails, else forgets the handle.
  void EndSilently(TTransactionAction action);
  std::vector<uint8_t> BuildTPB() const;
  // Runs a server call; a lost connection makes the database forget its handles.
  template <class F> void Guard(F&& call);

  TIBDatabase* FDefaultDatabase = nullptr;
  std::unique_ptr<TStringList> FParams;
  TAutoStopAction FAutoStopAction = saNone;
  TTransactionAction FDefaultAction = taCommit;
  bool FStreamedActive = false;
  bool FEnding = false;
  Firebird::ITransaction* FHandle = nullptr;
  std::vector<TIBQuery*> FQueries;  // linked through their Transaction
  std::vector<TIBQuery*> FOpen;     // with a result set open in this transaction
};
