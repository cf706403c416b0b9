/*
 * Checks how connections, transactions and queries open, fail and end against a real server. Each
 * test works on a new database: a Connected object holds the connection and transaction under test
 * and hands out queries, while Db looks at the same database from outside that transaction. Rows
 * written through the first therefore show up in Db's counts only once they are committed, and
 * that is how the tests tell a commit from a rollback.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using fbtest::TestDatabase;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
  // A new database for each test keeps the row counts and the first ID predictable. The fixture
  // outlives the test body, so Connected objects local to a test are gone before Db is.
  void SetUp() override { Db = std::make_unique<TestDatabase>(); }
  std::unique_ptr<TestDatabase> Db;
};

// No column list, so the values must stay in the order of the table's columns. The ID comes from
// the generator.
const char* kInsert = "INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), :FILE_NAME, :FILE_DATA, :VER_MAJOR, "
                      ":VER_MINOR, :VER_RELEASE, :VER_BUILD)";

// Runs the insert in the connection's transaction and does not commit, which leaves the fate of
// the row to the caller. The query is deleted here, so it is not among those still open when a
// test ends the transaction.
void InsertRow(Connected& c, const AnsiString& name) {
  TIBQuery* q = c.NewQuery(kInsert);
  q->ParamByName("FILE_NAME")->SetAsString(name);
  TMemoryStream s;
  s.WriteBuffer("data", 4);
  q->ParamByName("FILE_DATA")->LoadFromStream(&s, ftBlob);
  for (const char* v : {"VER_MAJOR", "VER_MINOR", "VER_RELEASE", "VER_BUILD"}) q->ParamByName(v)->SetAsInteger(1);
  q->ExecSQL();
  delete q;
}

TEST_F(ConnectionTest, AttachRefusedIsTheServersErrorAndNamesNoPassword) {
  const std::string password = Db->Config().Password;
  const struct {
    const char* What;
    std::string Name;
    std::vector<std::string> Params;
  } cases[] = {
      {"unknown host", "vu-no-such-host.invalid:" + Db->Path(), Db->ConnectionParams()},
      {"no server on that address", "127.0.0.2:" + Db->Path(), Db->ConnectionParams()},
      {"wrong path", Db->Config().Prefix() + Db->Config().DataDir + "/no-such-dir/Velmora2.GDB", Db->ConnectionParams()},
      {"wrong password", Db->DatabaseName(), {"user_name=sysdba", "password=wrong-" + password, "lc_ctype=WIN1251"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    Connected conn(*Db, false, c.Params);
    conn.Database->SetDatabaseName(AnsiString(c.Name));
    try {
      conn.Database->SetConnected(true);
      FAIL() << "attached";
    } catch (const EIBInterBaseError& e) {
      EXPECT_FALSE(e.Message().empty());
      EXPECT_NE(e.IBErrorCode(), 0);
      // The wrong password contains the right one, so this search finds either of them in the
      // message.
      EXPECT_EQ(e.Message().find(password), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(conn.Database->Connected());
    // After a refused attach the transaction has no open connection to start on, which is a client
    // error and not one of the server.
    EXPECT_THROW(conn.Transaction->StartTransaction(), EIBClientError);
  }
}

TEST_F(ConnectionTest, LackOfRightsIsTheRoleErrorNotTheInterBaseError) {
  // Declared outside the block so that the user outlives the connection made in its name.
  fbtest::TestUser user(*Db);
  {
    Connected conn(*Db, true, user.ConnectionParams());
    TIBQuery* q = conn.NewQuery("SELECT FIRST 1 ID FROM APP_UPDATE WHERE UPPER(FILE_NAME) = UPPER(:FILE_NAME)");
    q->ParamByName("FILE_NAME")->SetAsString("a.exe");
    try {
      q->Open();
      FAIL() << "no error";
    } catch (const EIBInterBaseRoleError& e) {
      EXPECT_EQ(e.SQLCode(), -551);
      // The role error is a sibling of EIBInterBaseError, not a kind of it: a handler for the
      // latter alone would let missing rights slip through.
      EXPECT_FALSE(e.Is<EIBInterBaseError>());
      EXPECT_TRUE(e.Is<EIBError>());
      EXPECT_NE(e.Message().find("APP_UPDATE"), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().find(user.Password()), std::string::npos);
    }
    // The connection and the transaction survive the refusal.
    EXPECT_TRUE(conn.Database->Connected());
    EXPECT_TRUE(conn.Transaction->Active());
    conn.Disconnect();
  }
}

TEST_F(ConnectionTest, ClientErrorsForWrongUse) {
  Connected conn(*Db, false);
  TIBQuery* q = conn.NewQuery("SELECT ID FROM APP_UPDATE");
  // The cases share one connection and run in this order, each building on the state the last one
  // left: the name is cleared, then restored with the login prompt on, then the prompt is turned
  // off and a bad parameter added. Moving one changes what the others test.
  const struct {
    const char* What;
    std::function<void()> Run;
  } cases[] = {
      {"commit without a transaction", [&] { conn.Transaction->CommitRetaining(); }},
      {"rollback without a transaction", [&] { conn.Transaction->Rollback(); }},
      {"start before connecting", [&] { conn.Transaction->StartTransaction(); }},
      {"query before connecting", [&] { q->Open(); }},
      {"no database name", [&] {
         conn.Database->SetDatabaseName("");
         conn.Database->Open();
       }},
      {"login prompt", [&] {
         conn.Database->SetDatabaseName(AnsiString(Db->DatabaseName()));
         conn.Database->SetLoginPrompt(true);
         conn.Database->Open();
       }},
      {"unknown connection parameter", [&] {
         conn.Database->SetLoginPrompt(false);
         conn.Database->Params()->Add("no_such_thing=secret-value");
         conn.Database->Open();
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      c.Run();
      FAIL() << "no error";
    } catch (const EIBClientError& e) {
      // Client errors carry no server code, hence 0.
      EXPECT_EQ(e.SQLCode(), 0);
      EXPECT_EQ(e.Message().find("secret-value"), std::string::npos);
    }
    EXPECT_FALSE(conn.Database->Connected());
  }
  // The bad parameter was added last, so deleting the last entry makes the list valid again and
  // Open succeeds.
  conn.Database->Params()->Delete(conn.Database->Params()->Count() - 1);
  conn.Database->Open();
  conn.Transaction->StartTransaction();
  // A transaction that is already active refuses a second start.
  EXPECT_THROW(conn.Transaction->StartTransaction(), EIBClientError);
  EXPECT_THROW(q->ParamByName("NOPE"), EDatabaseError);
  TIBQuery* bad = conn.NewQuery("UPDATE APP_UPDATE SET VER_BUILD = 1");
  EXPECT_THROW(bad->Open(), EIBClientError);  // no rows to open
}

TEST_F(ConnectionTest, RetainingCommitKeepsTheTransactionAndItsOpenQueries) {
  Connected conn(*Db);
  Db->InsertUpdate("first.exe", "x");
  TIBQuery* lookup = conn.NewQuery("SELECT ID FROM APP_UPDATE");
  lookup->Open();
  ASSERT_FALSE(lookup->Eof());
  InsertRow(conn, "second.exe");
  // The lookup and the insert share a transaction, but Db reads outside it and still counts just
  // the first row.
  EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 1);  // not yet visible to others
  auto* handle = conn.Transaction->Handle();
  conn.Transaction->CommitRetaining();
  EXPECT_TRUE(conn.Transaction->Active());
  // The same handle before and after shows that the transaction was kept, not ended and replaced
  // by a new one.
  EXPECT_EQ(conn.Transaction->Handle(), handle);
  EXPECT_TRUE(lookup->Active());
  // The open query still stands on its row, the first one the generator numbered.
  EXPECT_EQ(lookup->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 2);
  // The retained transaction goes on working.
  InsertRow(conn, "third.exe");
  conn.Transaction->CommitRetaining();
  EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 3);
}

TEST_F(ConnectionTest, DisconnectAfterWorkLosesNothingAndEndingActiveRollsBack) {
  {
    Connected conn(*Db);
    InsertRow(conn, "kept.exe");
    TIBQuery* lookup = conn.NewQuery("SELECT ID FROM APP_UPDATE");
    lookup->Open();
    // The insert was never committed explicitly; Disconnect does it, as the count of 1 below
    // shows.
    conn.Disconnect();
    EXPECT_FALSE(lookup->Active());  // closed before the transaction ended
    EXPECT_FALSE(conn.Transaction->Active());
    EXPECT_FALSE(conn.Database->Connected());
    // Disconnecting again does nothing.
    conn.Disconnect();
  }
  EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE WHERE FILE_NAME = 'kept.exe'"), 1);
  {
    Connected conn(*Db);
    InsertRow(conn, "undone.exe");
    TIBQuery* lookup = conn.NewQuery("SELECT ID FROM APP_UPDATE");
    lookup->Open();
    // Unlike Disconnect, this discards the pending row, closes the open query and leaves the
    // connection up.
    conn.Transaction->SetActive(false);  // a rollback
    EXPECT_FALSE(lookup->Active());
    EXPECT_FALSE(conn.Transaction->Active());
    EXPECT_TRUE(conn.Database->Connected());
    // Half-open: the connection closes without a transaction.
    conn.Disconnect();
  }
  EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE WHERE FILE_NAME = 'undone.exe'"), 0);
}

TEST_F(ConnectionTest, DestroyingTheConnectionEndsWhatIsOpenSilently) {
  const struct {
    TTransactionAction Action;
    int64_t Kept;
  } cases[] = {{taCommit, 1}, {taRollback, 0}};
  for (auto& c : cases) {
    // Both rounds use the same database, so the row kept by the commit round must go before the
    // rollback round counts.
    Db->Execute("DELETE FROM APP_UPDATE");
    {
      Connected conn(*Db);
      conn.Transaction->SetDefaultAction(c.Action);
      InsertRow(conn, "pending.exe");
      TIBQuery* lookup = conn.NewQuery("SELECT ID FROM APP_UPDATE");
      lookup->Open();
      // Destroyed as the data module destroys them: the connection before the transaction.
      delete conn.Database;
      EXPECT_FALSE(conn.Transaction->Active());
      EXPECT_FALSE(lookup->Active());
    }
    // The default action decides what happens to pending work: 1 row after taCommit, 0 after
    // taRollback.
    EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), c.Kept);
  }
  // Also when the transaction goes first, or the owner frees everything newest first.
  {
    Connected conn(*Db);
    InsertRow(conn, "owner.exe");
    conn.NewQuery("SELECT ID FROM APP_UPDATE")->Open();
  }
  // No default action was set in this block, and the row is kept all the same.
  EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE WHERE FILE_NAME = 'owner.exe'"), 1);
}

TEST_F(ConnectionTest, StreamedConnectedOpensOnlyWhenAllowed) {
  for (bool allowed : {false, true}) {
    Connected conn(*Db, false);
    conn.Database->SetAllowStreamedConnected(allowed);
    // While loading, the two setters below only note the wish; nothing opens until Loaded is
    // called.
    conn.Database->SetLoading(true);
    conn.Transaction->SetLoading(true);
    conn.Database->SetConnected(true);
    conn.Transaction->SetActive(true);
    EXPECT_FALSE(conn.Database->Connected());
    // The database goes first, so that the transaction finds it open when its own turn comes.
    conn.Database->Loaded();
    conn.Transaction->Loaded();
    EXPECT_EQ(conn.Database->Connected(), allowed);
    // If the connection was not allowed to open, the transaction stays inactive too and raises no
    // error.
    EXPECT_EQ(conn.Transaction->Active(), allowed);
    conn.Disconnect();
  }
}

TEST_F(ConnectionTest, AutoStopActionEndsTheTransactionWhenItsLastQueryCloses) {
  Connected conn(*Db);
  conn.Transaction->SetAutoStopAction(saCommit);
  InsertRow(conn, "auto.exe");
  TIBQuery* lookup = conn.NewQuery("SELECT ID FROM APP_UPDATE");
  lookup->Open();
  EXPECT_TRUE(conn.Transaction->Active());
  // No other query is open, so this Close ends the transaction with a commit, and Db sees the row
  // without an explicit one.
  lookup->Close();
  EXPECT_FALSE(conn.Transaction->Active());
  EXPECT_EQ(Db->Integer("SELECT COUNT(*) FROM APP_UPDATE"), 1);
  conn.Disconnect();
}

}  // namespace
