// A statement with named parameters, run in a transaction of a connection; a select gives rows.
#pragma once

#include "DB.h"
#include "IBDatabase.h"
#include "IBSQLParser.h"

#include <memory>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

class TIBQuery : public TComponent {
  RTL_CLASS_INFO(TIBQuery, TComponent)
public:
  explicit TIBQuery(TComponent* owner);
  ~TIBQuery() override;

  TIBDatabase* Database() const { return FDatabase; }
  void SetDatabase(TIBDatabase* db);
  // Without a transaction of its own the query runs in its database's DefaultTransaction.
  TIBTransaction* Transaction() const { return FTransaction; }
  void SetTransaction(TIBTransaction* t);
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool v) { FAutoCalcFields = v; }  // the query has no calculated fields

  // The statement text. Changing it closes and unprepares the query and, with ParamCheck on,
  // rebuilds Params from the markers (values of same-named parameters are kept).
  TStrings* SQL() const { return FSQL.get(); }
  void SetSQL(TStrings* value) { FSQL->Assign(value); }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool v);
  TParams* Params() const;
  TParam* ParamByName(const AnsiString& name) const { return Params()->ParamByName(name); }

  // Prepares on the server (needs a connected database and an active transaction).
  void Prepare();
  void Unprepare();
  bool Prepared() const { return FStatement != nullptr; }

  // A select: runs it with the current parameter values and fetches the first row.
  void Open();
  void Close();
  bool Active() const { return FActive; }
  void SetActive(bool v) { v ? Open() : Close(); }
  bool Eof() const { return FEof; }
  bool IsEmpty() const { return !FActive || FRecordCount == 0; }
  void Next();

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField* Fields(int index) const;
  TField* FindField(const AnsiString& name) const;  // ignores ASCII letter case
  // EDatabaseError "QueryName: Field 'NAME' not found".
  TField* FieldByName(const AnsiString& name) const;

  // Runs any statement with the current parameter values.
  void ExecSQL();
  // Rows changed by the last ExecSQL (-1 when the server did not say).
  int RowsAffected() const { return FRowsAffected; }

  // Internal to the components: the connection or the transaction is ending.
  void CloseCursor();     // closes an open result set
  void ReleaseCursor();   // forgets the result set without asking the server
  void ReleaseHandles();  // forgets result set and statement without asking the server

private:
  friend class TIBDatabase;
  friend class TIBTransaction;
  void SQLChanged();
  // The text is parsed once it is complete: a list's rebuild changes it line by line.
  void EnsureParsed() const;
  TIBTransaction* EffectiveTransaction() const;
  void CheckReady() const;
  std::vector<uint8_t> BuildInput(Firebird::IMessageMetadata** meta);
  void ReadRow();
  void Fetch();
  void Trace(const char* what, bool withParams) const;
  AnsiString TraceName() const;
  template <class F> void Guard(F&& call);

  TIBDatabase* FDatabase = nullptr;
  TIBTransaction* FTransaction = nullptr;
  bool FAutoCalcFields = true;
  std::unique_ptr<TStringList> FSQL;
  bool FParamCheck = true;
  mutable std::unique_ptr<TParams> FParams;
  mutable TParsedSQL FParsed;
  mutable bool FParsePending = false;

  Firebird::IStatement* FStatement = nullptr;
  Firebird::IMessageMetadata* FInMeta = nullptr;
  Firebird::IMessageMetadata* FOutMeta = nullptr;
  Firebird::IResultSet* FCursor = nullptr;
  TIBTransaction* FCursorTransaction = nullptr;
  TIBDatabase* FPreparedOn = nullptr;
  unsigned FStatementType = 0;
  std::vector<uint64_t> FRow;  // the current row, in the server's output format
  std::vector<std::unique_ptr<TField>> FFields;
  bool FActive = false;
  bool FEof = true;
  int FRecordCount = 0;
  int FRowsAffected = -1;
};
