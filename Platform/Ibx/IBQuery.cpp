/*
 * Runs SQL statements through the Firebird client: the text is split into parameter names,
 * prepared on the connection, given its values in a message buffer, then executed or opened as a
 * cursor whose rows are decoded into fields. Preparing happens on demand and lasts until the text
 * or the database changes, so one statement can run many times with new values. The statement
 * belongs to the connection while a cursor belongs to the transaction, so the two are released
 * separately, the cursor first. Both owners keep lists of the queries that hold their handles, and
 * the release methods must keep those lists in step. Server calls that can find the connection
 * dead run inside Guard, which makes the database drop its handles before the error goes on.
 */
#include "IBQuery.h"

#include "IBClient.h"
#include "IBSQLMonitor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

using namespace Firebird;
using ibx::Client;
using ibx::Ref;
using ibx::Status;

namespace {

// The largest segment the client takes in one call.
constexpr std::size_t kSegment = 65535;
// The longest text sent as a VARCHAR: with its 2-byte length in front it fills 32767 bytes.
constexpr std::size_t kMaxVarchar = 32765;

// An item that is not in the list is no error, so the release methods can run twice.
template <class T> void Forget(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Adds an item at most once.
template <class T> void Remember(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

bool IsText(unsigned t) { return t == SQL_TEXT || t == SQL_VARYING; }

// Drops a blob that was not written whole, so the server frees what it holds at once; a failure
// of that is no news to the caller, who is already on the way out with the first one.
void CancelBlob(IBlob* blob) {
  try {
    Status st;
    blob->cancel(&st);  // releases it when it succeeds
  } catch (...) {
    // A failed cancel has not released the blob, so the reference is still ours to drop.
    blob->release();
  }
}

// Integers with a scale are really decimals: a NUMERIC(9,2) arrives as SQL_LONG with scale -2 and
// becomes ftBCD, not ftInteger. A type outside the list gives ftUnknown here without an error;
// ReadRow raises one when it meets a value of it that is not null.
TFieldType FieldTypeOf(unsigned type, int subType, int scale) {
  switch (type) {
    case SQL_TEXT:
    case SQL_VARYING: return ftString;
    case SQL_SHORT: return scale ? ftBCD : ftSmallint;
    case SQL_LONG: return scale ? ftBCD : ftInteger;
    case SQL_INT64: return scale ? ftBCD : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ftFloat;
    case SQL_BLOB: return subType == 1 ? ftMemo : ftBlob;
    case SQL_TYPE_DATE: return ftDate;
    case SQL_TYPE_TIME: return ftTime;
    case SQL_TIMESTAMP: return ftDateTime;
    case SQL_BOOLEAN: return ftBoolean;
    default: return ftUnknown;
  }
}

// A password given in a statement's text (CREATE USER .. PASSWORD '..') never reaches a monitor.
AnsiString HideSecrets(const AnsiString& sql) {
  AnsiString r = sql;
  std::size_t from = 0;
  for (;;) {
    // Only the search ignores case; the replacement is made in r. The copy is made again on each
    // round because a replacement moves the positions behind it.
    AnsiString upper = UpperCase(r);
    std::size_t k = upper.find("PASSWORD", from);
    if (k == std::string::npos) return r;
    std::size_t q = k + 8;
    while (q < r.size() && std::isspace(static_cast<unsigned char>(r[q]))) ++q;
    from = k + 8;
    // The word without a literal after it, such as a column name, is left as it is, and the search
    // goes on behind it.
    if (q >= r.size() || r[q] != '\'') continue;
    std::size_t e = q + 1;
    while (e < r.size() && !(r[e] == '\'' && (e + 1 >= r.size() || r[e + 1] != '\''))) e += (r[e] == '\'' ? 2 : 1);
    // A doubled quote is part of the literal, so for PASSWORD 'a''b' e stops at the last quote and
    // all six characters become '***'. A literal that is never closed is hidden up to the end of
    // the text.
    r.replace(q, std::min(e + 1, r.size()) - q, "'***'");
    // The mask is five characters long, so the search resumes right behind it.
    from = q + 5;
  }
}

}  // namespace

TIBQuery::TIBQuery(TComponent* owner)
    : TComponent(owner), FSQL(std::make_unique<TStringList>()), FParams(std::make_unique<TParams>()) {
  // Editing the text in place also has to drop the prepared statement, not just assigning a new
  // one.
  FSQL->OnChange = [this](TStrings*) { SQLChanged(); };
}

TIBQuery::~TIBQuery() {
  // The list outlives this body, so its hook is cut before anything else is torn down.
  FSQL->OnChange = nullptr;
  try {
    Close();
  } catch (...) {
  }
  // Separate from the close above: an error there, for instance from the transaction's automatic
  // end, must not keep the statement from being freed.
  try {
    Unprepare();
  } catch (...) {
  }
  ReleaseHandles();
  if (FDatabase) FDatabase->RemoveQuery(this);
  if (FTransaction) FTransaction->RemoveQuery(this);
}

// Runs a server call and passes its error on. When the error means a lost connection, the handles
// are dropped first, so a caller's catch block may find FStatement and FCursor already null. The
// connection the statement was prepared on is preferred, since the handles are its own.
template <class F> void TIBQuery::Guard(F&& call) {
  try {
    call();
  } catch (const EIBError& e) {
    if (e.ConnectionLost()) {
      TIBDatabase* db = FPreparedOn ? FPreparedOn : FDatabase;
      if (db) db->ConnectionLost();
      else ReleaseHandles();
    }
    throw;
  }
}

void TIBQuery::SetDatabase(TIBDatabase* db) {
  if (db == FDatabase) return;
  Close();
  // The statement belongs to the old connection, so it has to go while FDatabase still names that
  // one.
  Unprepare();
  if (FDatabase) FDatabase->RemoveQuery(this);
  FDatabase = db;
  if (db) db->AddQuery(this);
}

void TIBQuery::SetTransaction(TIBTransaction* t) {
  if (t == FTransaction) return;
  // Only the result set depends on the transaction. The statement stays prepared and can run in
  // another transaction of the same connection.
  Close();
  if (FTransaction) FTransaction->RemoveQuery(this);
  FTransaction = t;
  if (t) t->AddQuery(this);
}

void TIBQuery::SetParamCheck(bool v) {
  if (v == FParamCheck) return;
  FParamCheck = v;
  SQLChanged();
}

// Only marks the text as changed. Parsing waits for the next use, so a text built line by line is
// not parsed after every line.
void TIBQuery::SQLChanged() {
  Close();
  Unprepare();
  FParsePending = true;
}

TParams* TIBQuery::Params() const {
  EnsureParsed();
  return FParams.get();
}

// Rebuilds the parameter list from the text, if that changed, and takes the old values over. The
// old list is destroyed, so a pointer got from Params() before a change of the text must not be
// used after it.
void TIBQuery::EnsureParsed() const {
  if (!FParsePending) return;
  FParsePending = false;
  AnsiString text = FSQL->Text();
  auto fresh = std::make_unique<TParams>();
  if (FParamCheck) {
    // Names holds one entry for each marker, the list one parameter for each name: "a = :x or b =
    // :x" gives two entries but a single x, whose value BuildInput sends twice.
    FParsed = ParseSQLParams(text);
    for (const AnsiString& n : FParsed.Names)
      if (!fresh->FindParam(n)) fresh->CreateParam(n);
  } else {
    // Without parsing the text goes to the server unchanged and no names are known, so a statement
    // with markers fails the count check in Prepare.
    FParsed = TParsedSQL{text, {}};
  }
  fresh->AssignValues(*FParams);
  FParams = std::move(fresh);
}

TIBTransaction* TIBQuery::EffectiveTransaction() const {
  if (FTransaction) return FTransaction;
  return FDatabase ? FDatabase->DefaultTransaction() : nullptr;
}

void TIBQuery::CheckReady() const {
  if (!FDatabase) throw EIBClientError(Format("%s: Database not assigned", Name()));
  FDatabase->CheckConnected();
  TIBTransaction* t = EffectiveTransaction();
  if (!t) throw EIBClientError(Format("%s: Transaction not assigned", Name()));
  t->CheckInTransaction();
}

void TIBQuery::Prepare() {
  // An existing statement is kept, and CheckReady is skipped with it. Callers therefore check the
  // transaction again themselves.
  if (FStatement) return;
  EnsureParsed();
  CheckReady();
  if (Trim(FParsed.Text).empty()) throw EIBClientError(Format("%s: the SQL text is empty", Name()));
  TIBTransaction* t = EffectiveTransaction();
  // Noted before the server is asked, so that Guard addresses this connection and a failed prepare
  // is taken off its list again by ReleaseHandles.
  FPreparedOn = FDatabase;
  Remember(FDatabase->FPrepared, this);
  try {
    Guard([&] {
      Status st;
      FStatement = FDatabase->Attachment()->prepare(&st, t->Handle(), 0, FParsed.Text.c_str(),
                                                    static_cast<unsigned>(FDatabase->SQLDialect()),
                                                    IStatement::PREPARE_PREFETCH_METADATA);
      FStatementType = FStatement->getType(&st);
      FInMeta = FStatement->getInputMetadata(&st);
      FOutMeta = FStatement->getOutputMetadata(&st);
      unsigned inputs = FInMeta->getCount(&st);
      // BuildInput pairs names and markers by position, so the two counts must agree.
      if (inputs != FParsed.Names.size())
        throw EIBClientError(Format("%s: the statement has %u parameters, the text names %u", Name(), inputs,
                                    static_cast<unsigned>(FParsed.Names.size())));
      unsigned outputs = FOutMeta->getCount(&st);
      FFields.clear();
      for (unsigned i = 0; i < outputs; ++i) {
        const char* alias = FOutMeta->getAlias(&st, i);
        FFields.push_back(std::make_unique<TField>(
            AnsiString(alias ? alias : ""),
            FieldTypeOf(FOutMeta->getType(&st, i), FOutMeta->getSubType(&st, i), FOutMeta->getScale(&st, i))));
      }
      // Rounds the row's length up to whole units of eight bytes: 20 bytes give 27 / 8 = 3 units,
      // room for 24.
      FRow.assign((FOutMeta->getMessageLength(&st) + 7) / 8, 0);
    });
  } catch (...) {
    // A refused prepare leaves nothing prepared: a later run prepares again instead of binding
    // the statement's markers against a name list that does not match them.
    try {
      Unprepare();
    } catch (...) {
    }
    throw;
  }
  Trace("Prepare", false);
}

void TIBQuery::Unprepare() {
  Close();
  if (FStatement) {
    try {
      Guard([&] {
        Status st;
        FStatement->free(&st);
        // Cleared so that ReleaseHandles does not release it a second time.
        FStatement = nullptr;  // a successful free released it
      });
    } catch (...) {
      // The server's refusal does not keep the statement here: the query ends unprepared either
      // way, and the error is still reported.
      ReleaseHandles();
      throw;
    }
  }
  ReleaseHandles();
}

// Puts the query into its closed state without asking the server, and may be called when it is
// closed already. The fields stay, set to null, because they describe the statement and not the
// result set. It does not tell the transaction; Close does that.
void TIBQuery::ReleaseCursor() {
  if (FCursor) FCursor->release();
  FCursor = nullptr;
  if (FCursorTransaction) Forget(FCursorTransaction->FOpen, this);
  FCursorTransaction = nullptr;
  FActive = false;
  FEof = true;
  FRecordCount = 0;
  for (auto& f : FFields) f->SetNull();
}

// Drops what the query holds, again without asking the server, and takes it off the connection's
// list. The fields are destroyed, so pointers to them end here.
void TIBQuery::ReleaseHandles() {
  ReleaseCursor();
  if (FStatement) FStatement->release();
  if (FInMeta) FInMeta->release();
  if (FOutMeta) FOutMeta->release();
  FStatement = nullptr;
  FInMeta = FOutMeta = nullptr;
  FFields.clear();
  if (FPreparedOn) FPreparedOn->ForgetPrepared(this);
  FPreparedOn = nullptr;
}

void TIBQuery::CloseCursor() {
  if (!FCursor) {
    ReleaseCursor();
    return;
  }
  try {
    Guard([&] {
      Status st;
      FCursor->close(&st);
      FCursor = nullptr;  // a successful close released it
    });
  } catch (...) {
    // Even when the server refuses the close, the query counts as closed and leaves the
    // transaction's list of open ones.
    ReleaseCursor();
    throw;
  }
  ReleaseCursor();
}

void TIBQuery::Close() {
  if (!FActive) return;
  // Kept aside because closing the cursor clears the member. The transaction hears of it last,
  // when this query is off its open list, as it may end itself once none is left.
  TIBTransaction* t = FCursorTransaction;
  CloseCursor();
  if (t) t->QueryClosed();
}

// Builds the input message in two passes: the first chooses a type for each marker from the value
// at hand, the second writes the values into the layout that results. The caller gets the buffer
// and owns the metadata put in *meta; without parameters they are empty and null. Blobs are
// written to the server on the way, so the transaction must be active.
std::vector<uint8_t> TIBQuery::BuildInput(IMessageMetadata** meta) {
  *meta = nullptr;
  Status st;
  unsigned count = FInMeta->getCount(&st);
  if (count == 0) return {};
  TIBTransaction* t = EffectiveTransaction();

  Ref<IMetadataBuilder> b(FInMeta->getBuilder(&st));
  for (unsigned i = 0; i < count; ++i) {
    const TParam* p = FParams->ParamByName(FParsed.Names[i]);
    unsigned target = FInMeta->getType(&st, i);
    // A null keeps the type the server gave it, since only its flag will be read.
    if (p->IsNull()) continue;
    // Text meant for a blob column is sent as a blob too, whatever the parameter's own type.
    bool asBlob = p->IsBlob() || target == SQL_BLOB;
    if (asBlob) {
      b->setType(&st, i, SQL_BLOB);
      b->setLength(&st, i, sizeof(ISC_QUAD));
      b->setSubType(&st, i, target == SQL_BLOB ? FInMeta->getSubType(&st, i) : (p->DataType() == ftMemo ? 1 : 0));
      b->setCharSet(&st, i, target == SQL_BLOB ? FInMeta->getCharSet(&st, i) : 0);
    } else if (p->DataType() == ftString || p->DataType() == ftUnknown) {
      AnsiString v = p->AsString();
      if (v.size() > kMaxVarchar)
        throw EIBClientError(Format("%s: parameter %s is longer than %u bytes", Name(), p->Name(),
                                    static_cast<unsigned>(kMaxVarchar)));
      b->setType(&st, i, SQL_VARYING);
      // An empty string still declares one byte, so that the type never has length zero; the
      // length written with the value remains 0.
      b->setLength(&st, i, static_cast<unsigned>(std::max<std::size_t>(v.size(), 1)));
      // Text goes as the connection's bytes; the server converts it to the column's set.
      b->setCharSet(&st, i, IsText(target) ? FInMeta->getCharSet(&st, i) : 0);
      b->setScale(&st, i, 0);
    } else {
      b->setType(&st, i, SQL_INT64);
      b->setLength(&st, i, sizeof(ISC_INT64));
      b->setScale(&st, i, 0);
    }
  }
  // Offsets must come from this metadata and not from FInMeta, because the types chosen above move
  // them. Held by a Ref until the end, it is freed when a value fails to convert or a blob fails
  // to write.
  Ref<IMessageMetadata> m(b->getMetadata(&st));
  std::vector<uint8_t> buf(m->getMessageLength(&st) + 8, 0);
  uint8_t* base = buf.data();
  for (unsigned i = 0; i < count; ++i) {
    const TParam* p = FParams->ParamByName(FParsed.Names[i]);
    // Each value has a 16-bit flag of its own in the message: -1 for null, 0 for a value.
    auto* nullFlag = reinterpret_cast<int16_t*>(base + m->getNullOffset(&st, i));
    *nullFlag = p->IsNull() ? -1 : 0;
    if (p->IsNull()) continue;
    uint8_t* at = base + m->getOffset(&st, i);
    unsigned type = m->getType(&st, i);
    if (type == SQL_BLOB) {
      const TStreamContent* content = p->BlobContent();
      const AnsiString text = content ? AnsiString() : p->AsString();
      const int64_t size = content ? content->Size() : static_cast<int64_t>(text.size());
      // A file's content may still be coming in: each segment goes as soon as it is there.
      auto upTo = [&](int64_t end) {
        return content ? content->Wait(end) : reinterpret_cast<const uint8_t*>(text.data());
      };
      ISC_QUAD id{};
      // Created in the transaction the statement will run in, because a new blob can only be used
      // there until it is stored. An empty value writes no segment and so stores an empty blob,
      // not a null.
      Ref<IBlob> blob(FDatabase->Attachment()->createBlob(&st, t->Handle(), &id, 0, nullptr));
      try {
        for (int64_t done = 0; done < size;) {
          // 150000 bytes go as segments of 65535, 65535 and 18930.
          auto n = static_cast<unsigned>(std::min<int64_t>(kSegment, size - done));
          // upTo gives the start of the whole content, so the bytes already sent are skipped by
          // adding done.
          blob->putSegment(&st, n, upTo(done + n) + done);
          done += n;
        }
        blob->close(&st);
        blob.detach();  // a successful close released it
      } catch (...) {
        CancelBlob(blob.get());
        blob.detach();
        throw;
      }
      // The message carries only the blob's id; its content is with the server by now.
      std::memcpy(at, &id, sizeof id);
    } else if (type == SQL_VARYING) {
      AnsiString v = p->AsString();
      // Fits 16 bits because the first pass refused anything above kMaxVarchar. "abc" is stored as
      // the length 3 and three bytes, with no terminator.
      auto len = static_cast<uint16_t>(v.size());
      std::memcpy(at, &len, sizeof len);
      std::memcpy(at + sizeof len, v.data(), v.size());
    } else {
      ISC_INT64 v = p->AsLargeInt();
      std::memcpy(at, &v, sizeof v);
    }
  }
  *meta = m.detach();
  return buf;
}

// Turns the raw row in FRow into field values. Numbers are copied out with memcpy because a byte
// buffer may not be read through a pointer to another type. FCursorTransaction must be set, as
// blobs are read through it.
void TIBQuery::ReadRow() {
  Status st;
  const auto* base = reinterpret_cast<const uint8_t*>(FRow.data());
  for (unsigned i = 0; i < FFields.size(); ++i) {
    TField& f = *FFields[i];
    if (*reinterpret_cast<const int16_t*>(base + FOutMeta->getNullOffset(&st, i))) {
      f.SetNull();
      continue;
    }
    const uint8_t* at = base + FOutMeta->getOffset(&st, i);
    int scale = FOutMeta->getScale(&st, i);
    switch (FOutMeta->getType(&st, i)) {
      case SQL_TEXT:
        // A CHAR has no length in front: it comes at its full declared length, with the padding.
        f.SetText(AnsiString(reinterpret_cast<const char*>(at), FOutMeta->getLength(&st, i)));
        break;
      case SQL_VARYING: {
        uint16_t len;
        std::memcpy(&len, at, sizeof len);
        f.SetText(AnsiString(reinterpret_cast<const char*>(at + 2), len));
        break;
      }
      case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, at, sizeof v);
        // The scale goes along with the raw integer: 12345 with scale -2 stands for 123.45.
        f.SetInteger(v, scale);
        break;
      }
      case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        f.SetInteger(v, scale);
        break;
      }
      case SQL_INT64: {
        int64_t v;
        std::memcpy(&v, at, sizeof v);
        f.SetInteger(v, scale);
        break;
      }
      case SQL_FLOAT: {
        float v;
        std::memcpy(&v, at, sizeof v);
        f.SetFloat(v);
        break;
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, at, sizeof v);
        f.SetFloat(v);
        break;
      }
      case SQL_BOOLEAN: f.SetInteger(*at ? 1 : 0, 0); break;
      case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, at, sizeof d);
        unsigned y, m, dd;
        Client().Util->decodeDate(d, &y, &m, &dd);
        // Dates are passed on as text with the year first, such as 2024-03-05.
        f.SetText(Format("%.4u-%.2u-%.2u", y, m, dd));
        break;
      }
      case SQL_TYPE_TIME:
      case SQL_TIMESTAMP: {
        // A TIME fills only the time half, so both types share the decoding below. Fractions of a
        // second are left out of the text.
        ISC_TIMESTAMP ts{};
        if (FOutMeta->getType(&st, i) == SQL_TIMESTAMP) std::memcpy(&ts, at, sizeof ts);
        else std::memcpy(&ts.timestamp_time, at, sizeof ts.timestamp_time);
        unsigned h, mi, s, fr;
        Client().Util->decodeTime(ts.timestamp_time, &h, &mi, &s, &fr);
        AnsiString time = Format("%.2u:%.2u:%.2u", h, mi, s);
        if (FOutMeta->getType(&st, i) == SQL_TYPE_TIME) {
          f.SetText(time);
        } else {
          unsigned y, m, dd;
          Client().Util->decodeDate(ts.timestamp_date, &y, &m, &dd);
          f.SetText(Format("%.4u-%.2u-%.2u ", y, m, dd) + time);
        }
        break;
      }
      case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, at, sizeof id);
        // The row holds only an id, so each blob costs further calls to the server and is read
        // into memory whole.
        Ref<IBlob> blob(FDatabase->Attachment()->openBlob(&st, FCursorTransaction->Handle(), &id, 0, nullptr));
        AnsiString data;
        char chunk[kSegment];
        for (;;) {
          unsigned got = 0;
          int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
          // A segment larger than the chunk comes in pieces with a result of its own, which is no
          // end; only RESULT_NO_DATA ends the loop.
          if (r == IStatus::RESULT_NO_DATA) break;
          data.append(chunk, got);
        }
        blob->close(&st);
        blob.detach();
        f.SetText(std::move(data));
        break;
      }
      default:
        throw EIBClientError(Format("%s: the type of field %s is not supported", Name(), f.FieldName()));
    }
  }
}

void TIBQuery::Fetch() {
  Guard([&] {
    Status st;
    int r = FCursor->fetchNext(&st, FRow.data());
    if (r == IStatus::RESULT_OK) {
      ReadRow();
      // Counts the rows fetched so far, not those in the result set.
      ++FRecordCount;
      FEof = false;
    } else {
      // The fields are not touched, so after the end they still show the last row.
      FEof = true;
    }
  });
  Trace("Fetch", false);
}

// Opens the cursor and fetches the first row, so the fields and the end-of-data flag are valid on
// return. An empty result leaves the query open with FEof set.
void TIBQuery::Open() {
  if (FActive) return;
  Prepare();
  if (FStatementType != isc_info_sql_stmt_select && FStatementType != isc_info_sql_stmt_select_for_upd)
    throw EIBClientError(Format("%s: the statement gives no rows; run it with ExecSQL", Name()));
  TIBTransaction* t = EffectiveTransaction();
  // Needed although Prepare checks it too: a statement prepared earlier may outlive the
  // transaction it was prepared in.
  t->CheckInTransaction();
  // Traced before the call, so that a statement the server refuses shows up as well.
  Trace("Execute", true);
  Guard([&] {
    IMessageMetadata* raw = nullptr;
    std::vector<uint8_t> in = BuildInput(&raw);
    Ref<IMessageMetadata> meta(raw);
    Status st;
    FCursor = FStatement->openCursor(&st, t->Handle(), meta.get(), in.empty() ? nullptr : in.data(), FOutMeta, 0);
  });
  // Set only once the cursor exists, so a refused open leaves nothing to undo, but before the
  // first Fetch, which reads blobs through it.
  FCursorTransaction = t;
  Remember(t->FOpen, this);
  FActive = true;
  FRecordCount = 0;
  try {
    Fetch();
  } catch (...) {
    try {
      // CloseCursor and not Close: a failed open does not set off the transaction's
      // AutoStopAction.
      CloseCursor();
    } catch (...) {
    }
    throw;
  }
}

void TIBQuery::Next() {
  if (!FActive) throw EDatabaseError(Format("%s: Cannot perform this operation on a closed dataset", Name()));
  // At the end this does nothing, so calling it again is no error.
  if (!FEof) Fetch();
}

TField* TIBQuery::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) throw EListError(Format("List index out of bounds (%d)", index));
  return FFields[static_cast<std::size_t>(index)].get();
}

// Ignores case. When columns share a name, the first one is found.
TField* TIBQuery::FindField(const AnsiString& name) const {
  for (auto& f : FFields)
    if (SameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField* TIBQuery::FieldByName(const AnsiString& name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError(Format("%s: Field '%s' not found", Name(), name));
  return f;
}

void TIBQuery::ExecSQL() {
  Close();
  Prepare();
  if (FStatementType == isc_info_sql_stmt_select || FStatementType == isc_info_sql_stmt_select_for_upd) {
    // A select can be run this way too: its first row is fetched and dropped, and closing it
    // applies the AutoStopAction as usual. FRowsAffected keeps its former value.
    Open();
    Close();
    return;
  }
  TIBTransaction* t = EffectiveTransaction();
  t->CheckInTransaction();
  Trace("Execute", true);
  Guard([&] {
    IMessageMetadata* raw = nullptr;
    std::vector<uint8_t> in = BuildInput(&raw);
    Ref<IMessageMetadata> meta(raw);
    Status st;
    // Some statements return a row without a cursor, such as EXECUTE PROCEDURE, and need a buffer
    // for it. The others get null for both arguments.
    bool outputs = FOutMeta->getCount(&st) > 0;
    FStatement->execute(&st, t->Handle(), meta.get(), in.empty() ? nullptr : in.data(), outputs ? FOutMeta : nullptr,
                        outputs ? FRow.data() : nullptr);
    FRowsAffected = static_cast<int>(FStatement->getAffectedRecords(&st));
  });
}

// ---------------------------------------------------------------------------------------------

AnsiString TIBQuery::TraceName() const {
  AnsiString n = Name().empty() ? AnsiString("TIBQuery") : Name();
  if (Owner() && !Owner()->Name().empty()) n = Owner()->Name() + "." + n;
  return n;
}

void TIBQuery::Trace(const char* what, bool withParams) const {
  // Whatever is neither "Prepare" nor "Fetch" counts as an execution.
  TTraceFlag flag = std::strcmp(what, "Prepare") == 0 ? tfQPrepare : std::strcmp(what, "Fetch") == 0 ? tfQFetch : tfQExecute;
  TIBDatabase* db = FPreparedOn ? FPreparedOn : FDatabase;
  // Leaves before any text is built, so an untraced fetch costs little.
  if (!db || !db->Traces(flag) || !ibx::SQLMonitorReady()) return;
  try {
    AnsiString text = Format("[Application: %s]\r\n%s: [%s] %s", AnsiString(program_invocation_short_name), TraceName(),
                             AnsiString(what), HideSecrets(TrimRight(FSQL->Text())));
    if (withParams) {
      for (int i = 0; i < FParams->Count(); ++i) {
        const TParam* p = FParams->Items(i);
        AnsiString v;
        if (p->IsNull()) v = "<NULL>";
        else if (p->IsBlob()) v = Format("<BLOB %s bytes>", AnsiString(std::to_string(p->BlobSize())));
        else if (p->DataType() == ftString || p->DataType() == ftUnknown) v = "'" + p->AsString() + "'";
        else v = p->AsString();
        text += "\r\n  " + p->Name() + " = " + v;
      }
    }
    // The plan exists only once the server has prepared the statement, which is why Prepare traces
    // after its call.
    if (flag == tfQPrepare && FStatement) {
      Status st;
      const char* plan = FStatement->getPlan(&st, false);
      if (plan && *plan) text += "\r\n  Plan: " + TrimLeft(AnsiString(plan));
    }
    if (flag == tfQFetch && FEof) text += "\r\n  EOF";
    ibx::SQLMonitorPost(text);
  } catch (...) {
    // Tracing never disturbs the statement it describes.
  }
}

// ---------------------------------------------------------------------------------------------

VCL_PUBLISHED(TIBQuery) {
  Property("Database", &TIBQuery::Database, &TIBQuery::SetDatabase);
  Property("Transaction", &TIBQuery::Transaction, &TIBQuery::SetTransaction);
  Property("AutoCalcFields", &TIBQuery::AutoCalcFields, &TIBQuery::SetAutoCalcFields);
  Property("ParamCheck", &TIBQuery::ParamCheck, &TIBQuery::SetParamCheck);
  Property("SQL", &TIBQuery::SQL, &TIBQuery::SetSQL);
}

// The comma expression registers the class while the program starts, before main, so that it can
// be found by name when a form is loaded.
[[maybe_unused]] static const bool IBQueryRegistered = (RegisterClasses<TIBQuery>(), true);
