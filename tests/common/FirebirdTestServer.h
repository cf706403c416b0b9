// Test databases on the local Firebird test server, for suites that talk to a real server.
//
// The server is the one that `bash tools/firebird-test-server.sh start` starts; its env file tells
// where it is. The helper reads the VU_FB_* variables when they are set (tools/test.sh sources the
// env file), else the env file itself: $VU_FB_ENV_FILE, or the script's default place
// (${VU_FB_STATE_DIR:-${XDG_RUNTIME_DIR:-/tmp}/vu-firebird-test-<uid>}/env). Nothing here skips a
// test: a server that is not configured or does not answer raises std::runtime_error with a message
// that says what to run, and the test fails.
//
// Link the CMake target `firebird_test_server` (defined in tests/ibx). It talks to the server
// through the Firebird client library directly, never through the components under test, so that
// the checks stand apart from the code they check.
//
// Typical use:
//
//   fbtest::TestDatabase db;                       // fresh database with the APP_UPDATE schema
//   TIBDatabase conn(nullptr);
//   conn.SetDatabaseName(db.DatabaseName().c_str());
//   for (auto& line : db.ConnectionParams()) conn.Params()->Add(line.c_str());
//   conn.SetLoginPrompt(false);
//   ...
//   EXPECT_EQ(db.Integer("SELECT COUNT(*) FROM APP_UPDATE"), 1);
//
// Every TestDatabase has a unique name, so suites may run in parallel (ctest -j). Its destructor
// drops the database; free the components connected to it first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fbtest {

// Where the test server is and how to log in as SYSDBA.
struct ServerConfig {
  std::string Host;          // 127.0.0.1
  std::string Port;          // 3050
  std::string User;          // SYSDBA
  std::string Password;      // read from the password file; never print it
  std::string DataDir;       // the server's folder where tests create databases
  std::string ServerScript;  // tools/firebird-test-server.sh, as the env file names it

  // Raises std::runtime_error saying what is missing and what to run.
  static ServerConfig Load();
  // "host:" or "host/port:" — the prefix of a database name on this server.
  std::string Prefix() const;
};

// The schema's unique index on the upper-case file name, so that two uploaders adding one new
// name at once cannot both store it; a test of a database without it drops it by this name.
extern const char* const kUniqueNameIndex;

using Value = std::optional<std::string>;  // nullopt for NULL
using Row = std::vector<Value>;

// A fresh database for one test, dropped at its end. Values come back as bytes: text in the
// connection's WIN1251 as stored, integers in decimal, blobs whole.
class TestDatabase {
public:
  // With `withSchema`, the table APP_UPDATE (ID INTEGER NOT NULL PRIMARY KEY,
  // FILE_NAME VARCHAR(255) CHARACTER SET WIN1251, FILE_DATA BLOB SUB_TYPE 0, VER_MAJOR,
  // VER_MINOR, VER_RELEASE, VER_BUILD INTEGER, in this order), its unique index kUniqueNameIndex
  // and the generator APP_UPDATE_ID.
  explicit TestDatabase(bool withSchema = true);
  // The same, as the file `fileName` (e.g. "Velmora2.GDB") in a new folder of its own under the
  // server's data folder; the folder goes with the database.
  TestDatabase(const std::string& fileName, bool withSchema);
  ~TestDatabase();  // drops the database; a failure is printed, not raised
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const ServerConfig& Config() const { return FConfig; }
  const std::string& Path() const { return FPath; }  // the file, in the server's terms
  const std::string& Folder() const { return FFolder; }  // its own folder, when it has one
  std::string DatabaseName() const;                  // Prefix() + Path(), for TIBDatabase
  // SYSDBA's connection parameters, one "name=value" a line: user_name, password, lc_ctype=WIN1251.
  std::vector<std::string> ConnectionParams() const;

  // Runs one statement in a transaction of its own and commits it. Each call attaches anew, so
  // the helper keeps working after the server restarts.
  void Execute(const std::string& sql) const;
  // Every row of a select.
  std::vector<Row> Query(const std::string& sql) const;
  // The first column of the only (or first) row; raises when there is no row.
  Value Scalar(const std::string& sql) const;
  // Scalar() read as an integer; raises on NULL.
  int64_t Integer(const std::string& sql) const;
  // Inserts one APP_UPDATE row with the given content (the ID comes from the generator); returns
  // the ID.
  int64_t InsertUpdate(const std::string& fileName, const std::string& data, int major = 0, int minor = 0,
                       int release = 0, int build = 0) const;

private:
  void Create(bool withSchema);
  ServerConfig FConfig;
  std::string FPath;
  std::string FFolder;
};

// A second client of a test database: one SYSDBA attachment with one open transaction (read
// committed, record version, wait, as the uploader's), whose work stays uncommitted until Commit.
// Its calls may run on another thread than the test's. The destructor rolls back what is open.
class TestSession {
public:
  explicit TestSession(const TestDatabase& db);
  ~TestSession();
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;
  int64_t AttachmentId() const { return FAttachmentId; }
  void Execute(const std::string& sql);  // in the open transaction
  void Commit();                          // ends the transaction
  void Rollback();

private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  int64_t FAttachmentId = 0;
};

// A server user for one test, created with a random password and no rights, dropped at its end.
class TestUser {
public:
  explicit TestUser(const TestDatabase& db);
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;
  const std::string& Name() const { return FName; }
  const std::string& Password() const { return FPassword; }
  // The user's connection parameters, as TestDatabase::ConnectionParams gives SYSDBA's.
  std::vector<std::string> ConnectionParams() const;

private:
  const TestDatabase& FDb;
  std::string FName;
  std::string FPassword;
};

// A text of `n` bytes that differ from one position to the next (for blob round trips).
std::string PatternBytes(std::size_t n, unsigned seed = 1);

// Runs tools/firebird-test-server.sh with one command ("stop", "start"); raises when it fails.
void RunServerScript(const std::string& command);

}  // namespace fbtest
