/*
 * Runs queries against a real test database, from parameter lists through execution to reading
 * rows back. Each test gets a fresh database and connection, writes through the components, and
 * checks the stored result through the database helper, which sees only committed work. Tests
 * therefore commit before such a check, while queries on the shared connection also see pending
 * rows. Later tests cover refused statements, reuse of a prepared query and marker counts that
 * disagree.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using fbtest::TestDatabase;

namespace {

const char* kLookup = "SELECT FIRST 1 ID FROM APP_UPDATE WHERE UPPER(FILE_NAME) = UPPER(:FILE_NAME)";
const char* kUpdate =
    "UPDATE APP_UPDATE SET FILE_DATA = :FILE_DATA, VER_MAJOR = :VER_MAJOR, VER_MINOR = :VER_MINOR, "
    "VER_RELEASE = :VER_RELEASE, VER_BUILD = :VER_BUILD \r\nWHERE ID = :ID";
// There is no column list, so the values must stay in the table's column order. The generator
// supplies the ID, 1 for the first insert into a fresh database.
const char* kInsert = "INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), :FILE_NAME, :FILE_DATA, :VER_MAJOR, "
                      ":VER_MINOR, :VER_RELEASE, :VER_BUILD)";

class QueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    Db = std::make_unique<TestDatabase>();
    Conn = std::make_unique<Connected>(*Db);
  }
  // The connection goes first, while the database it is attached to still exists.
  void TearDown() override {
    Conn.reset();
    Db.reset();
  }
  // The lookup as the upload runs it: -1 when no row matches.
  int Lookup(const AnsiString& name) {
    std::unique_ptr<TIBQuery> q(Conn->NewQuery(kLookup));
    q->ParamByName("FILE_NAME")->SetAsString(name);
    q->Open();
    if (q->IsEmpty()) {
      EXPECT_TRUE(q->Eof());
      return -1;
    }
    return q->FieldByName("ID")->AsInteger();
  }
  // Leaves the row pending in the open transaction; a caller that checks through Db must call
  // CommitRetaining first. The value v goes into all four version columns.
  void Insert(const AnsiString& name, const std::string& data, int v = 0) {
    std::unique_ptr<TIBQuery> q(Conn->NewQuery(kInsert));
    q->ParamByName("FILE_NAME")->SetAsString(name);
    TMemoryStream s;
    s.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    q->ParamByName("FILE_DATA")->LoadFromStream(&s, ftBlob);
    for (const char* p : {"VER_MAJOR", "VER_MINOR", "VER_RELEASE", "VER_BUILD"}) q->ParamByName(p)->SetAsInteger(v);
    q->ExecSQL();
    EXPECT_EQ(q->RowsAffected(), 1);
  }
  std::unique_ptr<TestDatabase> Db;
  std::unique_ptr<Connected> Conn;
};

TEST_F(QueryTest, NamedParametersAreListedFromTheText) {
  std::unique_ptr<TIBQuery> q(Conn->NewQuery(kUpdate));
  // Six names in order of appearance: the list follows the text, not the table, so ID comes last
  // here.
  ASSERT_EQ(q->Params()->Count(), 6);
  const char* names[] = {"FILE_DATA", "VER_MAJOR", "VER_MINOR", "VER_RELEASE", "VER_BUILD", "ID"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q->Params()->Items(i)->Name(), names[i]);
  EXPECT_FALSE(q->Active());
  // A new text rebuilds them; a value of a name that stays is kept.
  q->ParamByName("ID")->SetAsInteger(7);
  q->SQL()->SetText("SELECT ID FROM APP_UPDATE WHERE ID = :ID");
  ASSERT_EQ(q->Params()->Count(), 1);
  EXPECT_EQ(q->ParamByName("ID")->AsInteger(), 7);
}

TEST_F(QueryTest, LookupInsertAndUpdateAsTheUploadRunsThem) {
  EXPECT_EQ(Lookup("tool.exe"), -1);
  // Stored in mixed case and then looked up in lower case, so the match depends on UPPER on both
  // sides.
  Insert("Tool.EXE", "one", 1);
  Conn->Transaction->CommitRetaining();
  int id = Lookup("tool.exe");
  ASSERT_EQ(id, 1);

  std::unique_ptr<TIBQuery> u(Conn->NewQuery(kUpdate));
  TMemoryStream s;
  s.WriteBuffer("two!", 4);
  u->ParamByName("FILE_DATA")->LoadFromStream(&s, ftBlob);
  u->ParamByName("VER_MAJOR")->SetAsInteger(65535);
  u->ParamByName("VER_MINOR")->SetAsInteger(0);
  u->ParamByName("VER_RELEASE")->SetAsInteger(2);
  u->ParamByName("VER_BUILD")->SetAsInteger(3);
  u->ParamByName("ID")->SetAsInteger(id);
  u->ExecSQL();
  EXPECT_EQ(u->RowsAffected(), 1);
  Conn->Transaction->CommitRetaining();

  auto rows = Db->Query("SELECT ID, FILE_NAME, FILE_DATA, VER_MAJOR, VER_MINOR, VER_RELEASE, VER_BUILD FROM APP_UPDATE");
  ASSERT_EQ(rows.size(), 1u);
  // The helper returns values as text, so numbers are compared as strings. FILE_NAME keeps its
  // first spelling because the update does not set it.
  std::vector<fbtest::Value> expected = {"1", "Tool.EXE", "two!", "65535", "0", "2", "3"};
  EXPECT_EQ(rows[0], expected);
}

TEST_F(QueryTest, CyrillicNamesRoundTripAsCp1251AndTheServerUppercasesThem) {
  const AnsiString name = "Отчет_Склад.exe"_cp;
  Insert(name, "data");
  Conn->Transaction->CommitRetaining();
  EXPECT_EQ(Db->Scalar("SELECT FILE_NAME FROM APP_UPDATE"), std::string(name));
  EXPECT_EQ(Db->Scalar("SELECT UPPER(FILE_NAME) FROM APP_UPDATE"), std::string("ОТЧЕТ_СКЛАД.EXE"_cp));
  EXPECT_EQ(Lookup("отчет_склад.EXE"_cp), 1);
  // One character short of the stored name: the lookup must compare whole names, not prefixes.
  EXPECT_EQ(Lookup("Отчет_Склад.ex"_cp), -1);

  std::unique_ptr<TIBQuery> q(Conn->NewQuery("SELECT FILE_NAME, UPPER(FILE_NAME) AS UP FROM APP_UPDATE"));
  q->Open();
  EXPECT_EQ(q->FieldByName("file_name")->AsString(), name);
  EXPECT_EQ(q->FieldByName("UP")->AsString(), "ОТЧЕТ_СКЛАД.EXE"_cp);
  // Every cp1251 byte from 0x80 up goes through unchanged (0x98 is no character).
  std::string all;
  // The loop variable is an int, so it can pass 0xFF and end. 128 values less the skipped one give
  // a name of 127 bytes.
  for (int b = 0x80; b <= 0xFF; ++b)
    if (b != 0x98) all += static_cast<char>(b);
  Insert(AnsiString(all), "x");
  Conn->Transaction->CommitRetaining();
  EXPECT_EQ(Db->Scalar("SELECT FILE_NAME FROM APP_UPDATE WHERE ID = 2"), all);
}

TEST_F(QueryTest, AStatementTheServerRefusesLeavesNoChange) {
  Insert("a.exe", "a");
  Insert("b.exe", "b");
  Conn->Transaction->CommitRetaining();
  // Set fills the parameters of a case; an empty one means the statement has none, and the loop
  // tests it before calling.
  const struct {
    const char* What;
    AnsiString Sql;
    std::function<void(TIBQuery*)> Set;
  } cases[] = {
      {"second row breaks the key after the first changed", "UPDATE APP_UPDATE SET ID = 1, VER_BUILD = 9", {}},
      {"name too long for its column", kInsert,
       [](TIBQuery* q) {
         // 256 characters exceed the column; the version values are set so that the name is the
         // only thing wrong.
         q->ParamByName("FILE_NAME")->SetAsString(AnsiString(std::string(256, 'n')));
         for (const char* p : {"VER_MAJOR", "VER_MINOR", "VER_RELEASE", "VER_BUILD"}) q->ParamByName(p)->SetAsInteger(0);
       }},
      {"text where a number goes", "UPDATE APP_UPDATE SET VER_BUILD = :V",
       [](TIBQuery* q) { q->ParamByName("V")->SetAsString("not a number"); }},
      {"unknown table", "UPDATE NO_SUCH_TABLE SET X = 1", {}},
      {"unknown generator", "INSERT INTO APP_UPDATE (ID) VALUES (GEN_ID(NO_SUCH_GEN, 1))", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TIBQuery> q(Conn->NewQuery(c.Sql));
    if (c.Set) c.Set(q.get());
    EXPECT_THROW(q->ExecSQL(), EIBInterBaseError);
    // Committing after the refusal would make any partial change visible to the check below. In
    // the first case both rows would get ID 1; a leftover from it would show as a VER_BUILD of 9.
    Conn->Transaction->CommitRetaining();
    EXPECT_TRUE(Conn->Transaction->Active());
    auto rows = Db->Query("SELECT ID, FILE_NAME, VER_BUILD FROM APP_UPDATE ORDER BY ID");
    std::vector<fbtest::Row> expected = {{"1", "a.exe", "0"}, {"2", "b.exe", "0"}};
    EXPECT_EQ(rows, expected);
  }
  // The statement after a refusal works.
  Insert("c.exe", "c");
  Conn->Transaction->CommitRetaining();
  // Counts rows instead of checking the new ID: a refused insert may already have used up a
  // generator value, and Firebird does not take it back.
  EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 3);
}

TEST_F(QueryTest, RowsNullsAndFieldsByName) {
  Insert("a.exe", "a", 1);
  Insert("b.exe", "b", 2);
  // The casts give the NULL and the parameter a type, which the server could not work out from a
  // bare value in a select list.
  std::unique_ptr<TIBQuery> q(Conn->NewQuery("SELECT ID, VER_MAJOR, CAST(NULL AS INTEGER) AS NOTHING, "
                                              "CAST(:P AS VARCHAR(10)) AS ECHO "
                                              "FROM APP_UPDATE ORDER BY ID"));
  q->ParamByName("P")->SetAsString("echo");
  q->Open();
  EXPECT_FALSE(q->IsEmpty());
  EXPECT_EQ(q->FieldCount(), 4);
  EXPECT_EQ(q->FieldByName("VER_MAJOR")->AsInteger(), 1);
  EXPECT_TRUE(q->FieldByName("NOTHING")->IsNull());
  // A NULL reads as 0, so only IsNull tells it from a stored zero.
  EXPECT_EQ(q->FieldByName("NOTHING")->AsInteger(), 0);
  EXPECT_EQ(q->FieldByName("ECHO")->AsString(), "echo");
  EXPECT_THROW(q->FieldByName("MISSING"), EDatabaseError);
  q->Next();
  EXPECT_FALSE(q->Eof());
  EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 2);
  // Stepping past the second and last row is what sets Eof; standing on the last row does not.
  q->Next();
  EXPECT_TRUE(q->Eof());
  q->Close();
  EXPECT_FALSE(q->Active());
  EXPECT_TRUE(q->IsEmpty());

  // A parameter left unset goes as NULL.
  std::unique_ptr<TIBQuery> ins(Conn->NewQuery(kInsert));
  ins->ParamByName("FILE_NAME")->SetAsString("null.bin");
  ins->ExecSQL();
  // The two earlier inserts and this one are all pending, and the helper's separate view sees none
  // of them.
  EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);  // not committed yet
  Conn->Transaction->CommitRetaining();
  auto rows = Db->Query("SELECT FILE_DATA, VER_MAJOR FROM APP_UPDATE WHERE FILE_NAME = 'null.bin'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (fbtest::Row{std::nullopt, std::nullopt}));
}

TEST_F(QueryTest, PrepareAndReopen) {
  Insert("a.exe", "a");
  std::unique_ptr<TIBQuery> q(Conn->NewQuery(kLookup));
  q->Prepare();
  EXPECT_TRUE(q->Prepared());
  // Found, not found, found again: each Open must use the current value, and an empty result must
  // not carry over into the next run. Close between rounds keeps the statement prepared.
  for (const char* name : {"A.EXE", "b.exe", "a.exe"}) {
    q->ParamByName("FILE_NAME")->SetAsString(name);
    q->Open();
    EXPECT_EQ(q->IsEmpty(), std::string(name) == "b.exe") << name;
    q->Close();
  }
  EXPECT_TRUE(q->Prepared());
  // Disconnecting ends the prepared state, since the statement belongs to the attachment.
  Conn->Disconnect();
  EXPECT_FALSE(q->Prepared());
}

// The server counts every marker; the parameter list knows only the named ones.
TEST_F(QueryTest, APrepareRefusedForMarkersThatDisagreeLeavesTheQueryUnprepared) {
  Insert("a.exe", "a");
  // In the first case the server counts two markers and the list holds one name; in the second it
  // counts one and the list is empty.
  const struct {
    const char* What;
    const char* Sql;
    bool ParamCheck;
  } cases[] = {
      {"a positional marker beside a named one", "SELECT ID FROM APP_UPDATE WHERE ID = ? OR FILE_NAME = :FILE_NAME",
       true},
      {"a positional marker without the name list", "SELECT ID FROM APP_UPDATE WHERE ID = ?", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Starts with an empty text so that ParamCheck is set before the real text arrives and decides
    // whether names are collected from it.
    std::unique_ptr<TIBQuery> q(Conn->NewQuery(""));
    q->SetParamCheck(c.ParamCheck);
    q->SQL()->SetText(c.Sql);
    if (c.ParamCheck) q->ParamByName("FILE_NAME")->SetAsString("a.exe");
    // Every later attempt is refused again, never run with a list that is too short.
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Attempts 0 and 2 go through Open and attempt 1 through ExecSQL, so both paths must refuse,
      // also right after the other has failed.
      EXPECT_THROW(attempt == 1 ? q->ExecSQL() : q->Open(), EIBClientError) << attempt;
      EXPECT_FALSE(q->Prepared()) << attempt;
      EXPECT_FALSE(q->Active()) << attempt;
      EXPECT_EQ(q->FieldCount(), 0) << attempt;
    }
    // The same query with a text that agrees works.
    q->SetParamCheck(true);
    q->SQL()->SetText("SELECT ID FROM APP_UPDATE WHERE FILE_NAME = :FILE_NAME");
    q->ParamByName("FILE_NAME")->SetAsString("a.exe");
    q->Open();
    // The row inserted at the top was never committed; it is found because the query shares the
    // transaction, which the refusals left open.
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 1);
    q->Close();
  }
  EXPECT_TRUE(Conn->Transaction->Active());
}

}  // namespace
