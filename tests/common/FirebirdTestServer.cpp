/*
 * Creates throwaway databases and users on a running Firebird server and runs SQL there through
 * the client library's object interface. Settings come from environment variables or an env file.
 * Client errors travel as exceptions inside WithStatus, which turns them into std::runtime_error
 * with a short context. TestDatabase opens a new Connection for each statement, query or insert,
 * while TestSession holds one Connection and one transaction until it ends. Cleanup runs in
 * destructors, so sessions and users must be gone before the database they refer to.
 */
#include "FirebirdTestServer.h"

#include <firebird/Interface.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

using namespace Firebird;

namespace fbtest {
namespace {

IMaster* Master() {
  static IMaster* m = fb_get_master_interface();
  return m;
}

// Flattens the server's multi-line report into one line, so it fits into an exception message.
// Text beyond the 2048-byte buffer is cut off.
std::string StatusText(IStatus* status) {
  char buf[2048];
  Master()->getUtilInterface()->formatStatus(buf, sizeof buf, status);
  std::string s(buf);
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

// Runs `f` with a throwing status; a server error becomes std::runtime_error.
template <class F> auto WithStatus(const std::string& what, F&& f) {
  // The local Dispose struct frees the status on return and on throw alike. Only FbException is
  // translated: a std::runtime_error raised inside `f`, such as ReadValue's for an unknown type,
  // passes through with its own text.
  ThrowStatusWrapper st(Master()->getStatus());
  struct Dispose {
    ThrowStatusWrapper& S;
    ~Dispose() { S.dispose(); }
  } dispose{st};
  try {
    return f(&st);
  } catch (const FbException& e) {
    throw std::runtime_error(what + ": " + StatusText(e.getStatus()));
  }
}

// The first non-empty variable wins, and an empty one counts as unset. VU_FB_ENV_FILE names the
// file itself, the others only a folder to which "/env" is added.
std::string DefaultEnvFile() {
  if (const char* f = std::getenv("VU_FB_ENV_FILE"); f && *f) return f;
  std::string dir;
  if (const char* s = std::getenv("VU_FB_STATE_DIR"); s && *s) dir = s;
  else if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) dir = std::string(r) + "/vu-firebird-test-" + std::to_string(getuid());
  else dir = "/tmp/vu-firebird-test-" + std::to_string(getuid());
  return dir + "/env";
}

// Understands plain NAME=value lines, with or without a leading "export ". The split is at the
// first '=', so "export A=b=c" gives A the value "b=c". Quotes are kept as part of the value, a
// repeated name takes its last value, and a file that cannot be opened gives an empty map.
std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  std::map<std::string, std::string> vars;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("export ", 0) == 0) line.erase(0, 7);
    std::size_t eq = line.find('=');
    if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return vars;
}

const char* kNotConfigured =
    "the Firebird test server is not configured; run `bash tools/firebird-test-server.sh start` "
    "and `source \"$(bash tools/firebird-test-server.sh env-file)\"`";

std::vector<uint8_t> Dpb(const ServerConfig& c, const std::string& user, const std::string& password, bool create) {
  return WithStatus("building the connection parameters", [&](ThrowStatusWrapper* st) {
    IXpbBuilder* b = Master()->getUtilInterface()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    b->insertString(st, isc_dpb_user_name, user.c_str());
    b->insertString(st, isc_dpb_password, password.c_str());
    b->insertString(st, isc_dpb_lc_ctype, "WIN1251");
    // These matter only when the database is made: its default character set, its SQL dialect, and
    // no forced writes, which spares the server waiting for the disk at the price of durability in
    // a machine crash.
    if (create) {
      b->insertString(st, isc_dpb_set_db_charset, "WIN1251");
      b->insertInt(st, isc_dpb_sql_dialect, 3);
      b->insertInt(st, isc_dpb_force_write, 0);
    }
    // The buffer belongs to the builder, so the bytes are copied out before dispose().
    const unsigned char* p = b->getBuffer(st);
    std::vector<uint8_t> r(p, p + b->getBufferLength(st));
    b->dispose();
    (void)c;
    return r;
  });
}

// One attachment for one call of the helper.
class Connection {
public:
  Connection(const TestDatabase& db) : FName(db.DatabaseName()) {
    std::vector<uint8_t> dpb = Dpb(db.Config(), db.Config().User, db.Config().Password, false);
    FAtt = WithStatus("cannot attach to the test database " + FName, [&](ThrowStatusWrapper* st) {
      return Master()->getDispatcher()->attachDatabase(st, FName.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
    });
  }
  // A successful detach also releases the interface. Only when it fails is the reference given up
  // by hand, and the error is swallowed because a destructor must not throw.
  ~Connection() {
    if (!FAtt) return;
    try {
      WithStatus("detach", [&](ThrowStatusWrapper* st) { FAtt->detach(st); });
    } catch (const std::exception&) {
      FAtt->release();
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  IAttachment* Att() const { return FAtt; }
  void Drop() {
    WithStatus("cannot drop the test database " + FName, [&](ThrowStatusWrapper* st) { FAtt->dropDatabase(st); });
    // With a null pointer the destructor skips its detach. If the drop throws, this line is not
    // reached and the destructor still detaches.
    FAtt = nullptr;  // a successful drop released it
  }

private:
  std::string FName;
  IAttachment* FAtt = nullptr;
};

// Must run in a transaction that can see the blob, before that transaction ends. An empty blob
// gives an empty string, which differs from the nullopt that ReadValue gives for NULL.
std::string ReadBlob(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, ISC_QUAD id) {
  IBlob* blob = att->openBlob(st, tra, &id, 0, nullptr);
  std::string data;
  char chunk[65535];
  for (;;) {
    unsigned got = 0;
    // A segment longer than the chunk arrives in several pieces with a result other than
    // RESULT_NO_DATA, so both whole and partial pieces are appended until the end is reported.
    int r = blob->getSegment(st, sizeof chunk, chunk, &got);
    if (r == IStatus::RESULT_NO_DATA) break;
    data.append(chunk, got);
  }
  blob->close(st);
  return data;
}

Value ReadValue(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, IMessageMetadata* meta, const uint8_t* row,
                unsigned i) {
  // Each column has a 16-bit indicator in the message, and nonzero means NULL. It is tested first
  // because the data bytes of a NULL column carry no value.
  if (*reinterpret_cast<const int16_t*>(row + meta->getNullOffset(st, i))) return std::nullopt;
  const uint8_t* at = row + meta->getOffset(st, i);
  // The argument only picks the type to read; its value is overwritten. The column's scale is not
  // applied, so 1.50 in a NUMERIC(9,2) comes back as "150". A double gets six decimals: 0.5
  // becomes "0.500000".
  auto num = [&](auto v) {
    std::memcpy(&v, at, sizeof v);
    return std::to_string(v);
  };
  switch (meta->getType(st, i)) {
    // A CHAR column comes back at its full length with its padding: 'ab' in a CHAR(5) is "ab"
    // followed by three spaces.
    case SQL_TEXT: return std::string(reinterpret_cast<const char*>(at), meta->getLength(st, i));
    // A VARCHAR is stored as a two-byte length followed by the text, so the text starts at offset
    // 2 and the rest of the field is ignored.
    case SQL_VARYING: {
      uint16_t len;
      std::memcpy(&len, at, sizeof len);
      return std::string(reinterpret_cast<const char*>(at + 2), len);
    }
    case SQL_SHORT: return num(int16_t());
    case SQL_LONG: return num(int32_t());
    case SQL_INT64: return num(int64_t());
    case SQL_DOUBLE: return num(double());
    case SQL_BOOLEAN: return std::string(*at ? "1" : "0");
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, at, sizeof id);
      return ReadBlob(st, att, tra, id);
    }
    default: throw std::runtime_error("the test helper does not read columns of SQL type " + std::to_string(meta->getType(st, i)));
  }
}

std::string RandomHex(std::size_t n) {
  // Seeded once per process. The process id goes into the upper 32 bits, so two processes that
  // draw the same 32-bit random value still get different sequences.
  static std::mt19937_64 gen(std::random_device{}() ^ (uint64_t(getpid()) << 32));
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += hex[gen() % 16];
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ServerConfig ServerConfig::Load() {
  std::map<std::string, std::string> vars;
  for (const char* k : {"VU_FB_HOST", "VU_FB_PORT", "VU_FB_USER", "VU_FB_PASSWORD_FILE", "VU_FB_DATA_DIR", "VU_FB_SERVER_SCRIPT"})
    if (const char* v = std::getenv(k); v && *v) vars[k] = v;
  // The host decides the source as a whole. Without VU_FB_HOST in the environment, the map is
  // replaced by the env file's, and other VU_FB_* variables set in the environment are dropped,
  // not merged.
  if (!vars.count("VU_FB_HOST")) {
    std::string file = DefaultEnvFile();
    vars = ReadEnvFile(file);
    if (!vars.count("VU_FB_HOST")) throw std::runtime_error(std::string(kNotConfigured) + " (no env file at " + file + ")");
  }
  ServerConfig c;
  c.Host = vars["VU_FB_HOST"];
  c.Port = vars.count("VU_FB_PORT") ? vars["VU_FB_PORT"] : "3050";
  c.User = vars.count("VU_FB_USER") ? vars["VU_FB_USER"] : "SYSDBA";
  c.DataDir = vars["VU_FB_DATA_DIR"];
  c.ServerScript = vars["VU_FB_SERVER_SCRIPT"];
  // Only the first line is the password, without its newline. A missing or unreadable file leaves
  // it empty, which the check below reports as not configured.
  std::ifstream pw(vars["VU_FB_PASSWORD_FILE"]);
  std::getline(pw, c.Password);
  if (c.Password.empty() || c.DataDir.empty())
    throw std::runtime_error(std::string(kNotConfigured) + " (no password file or no data folder in its env file)");
  return c;
}

// The default port is left out: host "db" gives "db:" on port 3050 and "db/3051:" on port 3051.
std::string ServerConfig::Prefix() const { return Port == "3050" ? Host + ":" : Host + "/" + Port + ":"; }

// ---------------------------------------------------------------------------------------------

namespace {
std::string UniqueName(const char* suffix) {
  // The process id separates suites running in parallel, the counter separates names within one
  // process, and the random part guards against files left by an earlier process with the same id.
  // An example is vu_4242_0_1a2b3c4d.fdb.
  static std::atomic<unsigned> counter{0};
  return "vu_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + RandomHex(8) + suffix;
}
}  // namespace

const char* const kUniqueNameIndex = "APP_UPDATE_FILE_NAME_UPPER";

TestDatabase::TestDatabase(bool withSchema) : FConfig(ServerConfig::Load()) {
  // FFolder stays empty here, which tells the destructor that there is no folder to remove.
  FPath = FConfig.DataDir + "/" + UniqueName(".fdb");
  Create(withSchema);
}

TestDatabase::TestDatabase(const std::string& fileName, bool withSchema) : FConfig(ServerConfig::Load()) {
  FFolder = FConfig.DataDir + "/" + UniqueName("");
  // The server creates the file, so its group must be able to write the folder.
  if (::mkdir(FFolder.c_str(), 02770) != 0)
    throw std::runtime_error("cannot make the test folder " + FFolder + ": " + std::strerror(errno));
  // The new folder takes the data folder's owner and group. Where changing the owner is not
  // permitted, only the group is tried. The chmod afterwards restores what the umask took from
  // mkdir's mode: 022 would strip the group's write permission, which the server needs.
  struct stat parent {};
  if (::stat(FConfig.DataDir.c_str(), &parent) == 0 && ::chown(FFolder.c_str(), parent.st_uid, parent.st_gid) != 0)
    (void)::chown(FFolder.c_str(), static_cast<uid_t>(-1), parent.st_gid);
  ::chmod(FFolder.c_str(), 02770);
  FPath = FFolder + "/" + fileName;
  // The destructor does not run for an object whose constructor throws, so the folder is removed
  // here. rmdir removes it only if it is empty.
  try {
    Create(withSchema);
  } catch (...) {
    ::rmdir(FFolder.c_str());
    throw;
  }
}

void TestDatabase::Create(bool withSchema) {
  std::vector<uint8_t> dpb = Dpb(FConfig, FConfig.User, FConfig.Password, true);
  std::string name = DatabaseName();
  IAttachment* att = WithStatus(
      "cannot create a test database on the Firebird test server " + FConfig.Prefix() +
          " (is it running? bash tools/firebird-test-server.sh start)",
      [&](ThrowStatusWrapper* st) {
        return Master()->getDispatcher()->createDatabase(st, name.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
      });
  // The attachment that comes with creation is closed at once, since Execute below attaches anew
  // for each statement.
  WithStatus("detach", [&](ThrowStatusWrapper* st) { att->detach(st); });
  if (withSchema) {
    Execute(
        "CREATE TABLE APP_UPDATE (ID INTEGER NOT NULL PRIMARY KEY, "
        "FILE_NAME VARCHAR(255) CHARACTER SET WIN1251, FILE_DATA BLOB SUB_TYPE 0, "
        "VER_MAJOR INTEGER, VER_MINOR INTEGER, VER_RELEASE INTEGER, VER_BUILD INTEGER)");
    Execute("CREATE GENERATOR APP_UPDATE_ID");
    // The index holds the upper-case form, so "a.txt" and "A.TXT" count as duplicates and the
    // second insert fails.
    Execute(std::string("CREATE UNIQUE INDEX ") + kUniqueNameIndex + " ON APP_UPDATE COMPUTED BY (UPPER(FILE_NAME))");
  }
}

// The folder can go only after the drop, because rmdir needs it empty. If the drop fails, the
// warning is printed and both file and folder may stay behind.
TestDatabase::~TestDatabase() {
  try {
    Connection c(*this);
    c.Drop();
  } catch (const std::exception& e) {
    std::cerr << "warning: " << e.what() << "\n";
  }
  if (!FFolder.empty()) ::rmdir(FFolder.c_str());
}

std::string TestDatabase::DatabaseName() const { return FConfig.Prefix() + FPath; }

std::vector<std::string> TestDatabase::ConnectionParams() const {
  return {"user_name=" + FConfig.User, "password=" + FConfig.Password, "lc_ctype=WIN1251"};
}

void TestDatabase::Execute(const std::string& sql) const {
  // Declared outside the lambda, so the attachment outlives the transaction, and a failed attach
  // reports its own message instead of the statement's.
  Connection c(*this);
  WithStatus("the test helper's statement failed: " + sql.substr(0, 200), [&](ThrowStatusWrapper* st) {
    ITransaction* tra = c.Att()->startTransaction(st, 0, nullptr);
    try {
      c.Att()->execute(st, tra, 0, sql.c_str(), 3, nullptr, nullptr, nullptr, nullptr);
      tra->commit(st);
    } catch (...) {
      // Reached when the statement or the commit throws. The interface is still held then, because
      // only a successful commit releases it.
      tra->release();
      throw;
    }
  });
}

std::vector<Row> TestDatabase::Query(const std::string& sql) const {
  Connection c(*this);
  return WithStatus("the test helper's query failed: " + sql.substr(0, 200), [&](ThrowStatusWrapper* st) {
    std::vector<Row> rows;
    ITransaction* tra = c.Att()->startTransaction(st, 0, nullptr);
    IStatement* stmt = nullptr;
    IMessageMetadata* meta = nullptr;
    IResultSet* rs = nullptr;
    try {
      stmt = c.Att()->prepare(st, tra, 0, sql.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA);
      meta = stmt->getOutputMetadata(st);
      // Rounds the row length up to whole 8-byte words, which also aligns the fields: 13 bytes
      // need (13 + 7) / 8 = 2 words, so 16 bytes.
      std::vector<uint64_t> buf((meta->getMessageLength(st) + 7) / 8);
      auto* row = reinterpret_cast<uint8_t*>(buf.data());
      rs = stmt->openCursor(st, tra, nullptr, nullptr, meta, 0);
      unsigned n = meta->getCount(st);
      // The one buffer is overwritten by each fetch. ReadValue therefore copies every value out,
      // and reads blobs whole, while the transaction is open.
      while (rs->fetchNext(st, row) == IStatus::RESULT_OK) {
        Row r;
        for (unsigned i = 0; i < n; ++i) r.push_back(ReadValue(st, c.Att(), tra, meta, row, i));
        rows.push_back(std::move(r));
      }
      rs->close(st);
      // A successful close or free has already released the interface. Clearing each pointer right
      // after it keeps the catch block from releasing it again, so that block frees just what is
      // still held.
      rs = nullptr;
      meta->release();
      meta = nullptr;
      stmt->free(st);
      stmt = nullptr;
      tra->commit(st);
    } catch (...) {
      if (rs) rs->release();
      if (meta) meta->release();
      if (stmt) stmt->release();
      tra->release();
      throw;
    }
    return rows;
  });
}

Value TestDatabase::Scalar(const std::string& sql) const {
  std::vector<Row> rows = Query(sql);
  if (rows.empty() || rows.front().empty()) throw std::runtime_error("no row from: " + sql);
  return rows.front().front();
}

int64_t TestDatabase::Integer(const std::string& sql) const {
  Value v = Scalar(sql);
  if (!v) throw std::runtime_error("NULL from: " + sql);
  // Takes the leading number of the text, so a double such as "3.500000" yields 3. Text that does
  // not start with a number raises std::invalid_argument.
  return std::stoll(*v);
}

int64_t TestDatabase::InsertUpdate(const std::string& fileName, const std::string& data, int major, int minor,
                                   int release, int build) const {
  std::string quoted;
  // Doubles each apostrophe for the SQL literal below: O'Neil becomes O''Neil.
  for (char ch : fileName) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
  // Runs on its own connection before the insert. Generators stand outside transactions, so a
  // failed insert leaves a gap in the IDs instead of giving the number back.
  int64_t id = Integer("SELECT GEN_ID(APP_UPDATE_ID, 1) FROM RDB$DATABASE");
  Connection c(*this);
  WithStatus("the test helper's insert failed", [&](ThrowStatusWrapper* st) {
    ITransaction* tra = c.Att()->startTransaction(st, 0, nullptr);
    IMetadataBuilder* b = nullptr;
    IMessageMetadata* meta = nullptr;
    try {
      ISC_QUAD blobId;
      IBlob* blob = c.Att()->createBlob(st, tra, &blobId, 0, nullptr);
      // A segment's length is a 16-bit number, so longer data is split: 150000 bytes go as 65535,
      // 65535 and 18930. Empty data writes no segment and stores an empty blob, not NULL.
      for (std::size_t done = 0; done < data.size();) {
        std::size_t n = std::min<std::size_t>(65535, data.size() - done);
        blob->putSegment(st, static_cast<unsigned>(n), data.data() + done);
        done += n;
      }
      // The blob must be closed before its id can be stored in a row, and that must happen in the
      // transaction that created it.
      blob->close(st);

      // One blob parameter; everything else goes as literals.
      b = Master()->getMetadataBuilder(st, 1);
      // The added 1 is the flag that marks the parameter as nullable.
      b->setType(st, 0, SQL_BLOB + 1);
      b->setLength(st, 0, sizeof(ISC_QUAD));
      meta = b->getMetadata(st);
      std::vector<uint64_t> buf((meta->getMessageLength(st) + 7) / 8);
      auto* msg = reinterpret_cast<uint8_t*>(buf.data());
      // The message carries the blob's id, not its content. The zero indicator after it says that
      // the parameter is not NULL.
      std::memcpy(msg + meta->getOffset(st, 0), &blobId, sizeof blobId);
      *reinterpret_cast<int16_t*>(msg + meta->getNullOffset(st, 0)) = 0;
      // No column list is given, so the values must follow the column order of the CREATE TABLE in
      // Create().
      std::string sql = "INSERT INTO APP_UPDATE VALUES (" + std::to_string(id) + ", '" + quoted + "', ?, " +
                        std::to_string(major) + ", " + std::to_string(minor) + ", " + std::to_string(release) + ", " +
                        std::to_string(build) + ")";
      c.Att()->execute(st, tra, 0, sql.c_str(), 3, meta, msg, nullptr, nullptr);
      meta->release();
      b->release();
      tra->commit(st);
    } catch (...) {
      if (meta) meta->release();
      if (b) b->release();
      tra->release();
      throw;
    }
  });
  return id;
}

// ---------------------------------------------------------------------------------------------

struct TestSession::Impl {
  explicit Impl(const TestDatabase& db) : Conn(db) {}
  // Declared before the transaction pointer, but that pointer owns nothing by itself: ~TestSession
  // must end the transaction before this member detaches.
  Connection Conn;
  ITransaction* Tra = nullptr;
};

TestSession::TestSession(const TestDatabase& db) : FImpl(std::make_unique<Impl>(db)) {
  // Read committed with record versions lets each statement see what others have committed by
  // then, without blocking on their uncommitted changes. With wait, a conflicting write blocks
  // until the other transaction ends.
  static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                      isc_tpb_wait};
  FImpl->Tra = WithStatus("cannot start the session's transaction", [&](ThrowStatusWrapper* st) {
    return FImpl->Conn.Att()->startTransaction(st, sizeof tpb, tpb);
  });
  FAttachmentId = WithStatus("cannot read the session's attachment", [&](ThrowStatusWrapper* st) {
    IStatement* stmt = FImpl->Conn.Att()->prepare(st, FImpl->Tra, 0, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE", 3,
                                                   IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(st);
    std::vector<uint64_t> buf((meta->getMessageLength(st) + 7) / 8);
    auto* row = reinterpret_cast<uint8_t*>(buf.data());
    IResultSet* rs = stmt->openCursor(st, FImpl->Tra, nullptr, nullptr, meta, 0);
    rs->fetchNext(st, row);
    int64_t id = 0;
    // The width of CURRENT_CONNECTION depends on the server, so the id is read as 64 or 32 bits
    // according to the column's reported type.
    if (meta->getType(st, 0) == SQL_INT64) std::memcpy(&id, row + meta->getOffset(st, 0), sizeof id);
    else {
      int32_t id32 = 0;
      std::memcpy(&id32, row + meta->getOffset(st, 0), sizeof id32);
      id = id32;
    }
    rs->close(st);
    meta->release();
    stmt->free(st);
    return id;
  });
}

TestSession::~TestSession() {
  // Null after Commit or Rollback, when nothing is left to undo. The body runs before FImpl is
  // destroyed, so the attachment is still open for the rollback.
  if (!FImpl->Tra) return;
  try {
    WithStatus("rollback", [&](ThrowStatusWrapper* st) { FImpl->Tra->rollback(st); });
  } catch (const std::exception&) {
    FImpl->Tra->release();
  }
}

void TestSession::Execute(const std::string& sql) {
  if (!FImpl->Tra) throw std::runtime_error("the session's transaction has ended");
  WithStatus("the session's statement failed: " + sql.substr(0, 200), [&](ThrowStatusWrapper* st) {
    FImpl->Conn.Att()->execute(st, FImpl->Tra, 0, sql.c_str(), 3, nullptr, nullptr, nullptr, nullptr);
  });
}

void TestSession::Commit() {
  if (!FImpl->Tra) throw std::runtime_error("the session's transaction has ended");
  WithStatus("the session's commit failed", [&](ThrowStatusWrapper* st) { FImpl->Tra->commit(st); });
  // Cleared only on success, so after a failed commit the caller can still call Rollback, or leave
  // that to the destructor. No new transaction is started: a later Execute, Commit or Rollback
  // raises.
  FImpl->Tra = nullptr;
}

void TestSession::Rollback() {
  if (!FImpl->Tra) throw std::runtime_error("the session's transaction has ended");
  WithStatus("the session's rollback failed", [&](ThrowStatusWrapper* st) { FImpl->Tra->rollback(st); });
  FImpl->Tra = nullptr;
}

// ---------------------------------------------------------------------------------------------

TestUser::TestUser(const TestDatabase& db) : FDb(db) {
  FName = "VU_USER_" + std::to_string(getpid()) + "_" + RandomHex(6);
  // The server folds an unquoted name to upper case. RandomHex gives lower-case digits, so the
  // name is raised here to match what the server stores.
  for (char& ch : FName) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  FPassword = RandomHex(12);
  // Users belong to the server, not to one database, so the name must be unique across parallel
  // suites and dropping the database would not remove the user. The password is hex digits only
  // and needs no quoting.
  FDb.Execute("CREATE USER " + FName + " PASSWORD '" + FPassword + "'");
}

TestUser::~TestUser() {
  try {
    FDb.Execute("DROP USER " + FName);
  } catch (const std::exception& e) {
    std::cerr << "warning: " << e.what() << "\n";
  }
}

std::vector<std::string> TestUser::ConnectionParams() const {
  return {"user_name=" + FName, "password=" + FPassword, "lc_ctype=WIN1251"};
}

// The same length and seed give the same bytes, so a test can compute the expected content again
// instead of keeping it.
std::string PatternBytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat quickly: the lowest one
    // merely alternates between 0 and 1.
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

void RunServerScript(const std::string& command) {
  std::string script = ServerConfig::Load().ServerScript;
  if (script.empty()) throw std::runtime_error("the env file names no server script");
  pid_t pid = fork();
  if (pid == 0) {
    execlp("bash", "bash", script.c_str(), command.c_str(), static_cast<char*>(nullptr));
    // Reached only if bash could not be started. _exit ends the child without running the test
    // program's exit handlers or static destructors, and the nonzero code makes the parent raise.
    _exit(127);
  }
  int status = 0;
  // The tests run in order, so the status is read only after waitpid has filled it in. A script
  // killed by a signal counts as failed too.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("bash " + script + " " + command + " failed");
}

}  // namespace fbtest
