// Stops and restarts the shared test server; runs alone (RUN_SERIAL).
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using fbtest::TestDatabase;

namespace {

const char* kInsert = "INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), :FILE_NAME, :FILE_DATA, :VER_MAJOR, "
                      ":VER_MINOR, :VER_RELEASE, :VER_BUILD)";

// Stops the server now and starts it again at scope exit, whatever the test did.
struct ServerStopped {
  ServerStopped() { fbtest::RunServerScript("stop"); }
  ~ServerStopped() { Start(); }
  void Start() {
    if (!Started) fbtest::RunServerScript("start");
    Started = true;
  }
  bool Started = false;
};

void Insert(Connected& c, const char* name) {
  std::unique_ptr<TIBQuery> q(c.NewQuery(kInsert));
  q->ParamByName("FILE_NAME")->SetAsString(name);
  TMemoryStream s;
  q->ParamByName("FILE_DATA")->LoadFromStream(&s, ftBlob);
  for (const char* v : {"VER_MAJOR", "VER_MINOR", "VER_RELEASE", "VER_BUILD"}) q->ParamByName(v)->SetAsInteger(0);
  q->ExecSQL();
}

template <class F> void ExpectLostConnection(F&& call) {
  auto t0 = std::chrono::steady_clock::now();
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const EIBInterBaseError& e) {
    EXPECT_TRUE(e.ConnectionLost()) << e.Message();
    EXPECT_FALSE(e.Message().empty());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

TEST(ServerRestart, AStoppedServerGivesAnErrorAndANewAttachWorksOnceItIsBack) {
  TestDatabase db;
  Connected conn(db);
  Insert(conn, "committed.exe");
  conn.Transaction->CommitRetaining();
  Insert(conn, "pending.exe");
  std::unique_ptr<TIBQuery> lookup(conn.NewQuery("SELECT ID FROM APP_UPDATE ORDER BY ID"));
  {
    ServerStopped stopped;
    ExpectLostConnection([&] { lookup->Open(); });
    // The dead connection is forgotten, so the tool's disconnect and a new connect can follow.
    EXPECT_FALSE(conn.Database->Connected());
    EXPECT_FALSE(conn.Transaction->Active());
    EXPECT_FALSE(lookup->Prepared());
    conn.Disconnect();
    EXPECT_THROW(conn.Database->Open(), EIBInterBaseError);  // still down
    stopped.Start();
    conn.Database->Open();
    conn.Transaction->StartTransaction();
  }
  lookup->Open();
  EXPECT_EQ(lookup->FieldByName("ID")->AsInteger(), 1);
  lookup->Next();
  EXPECT_TRUE(lookup->Eof());  // the pending row went with its transaction
  conn.Disconnect();
  EXPECT_EQ(db.Integer("SELECT COUNT(*) FROM APP_UPDATE"), 1);
}

TEST(ServerRestart, CommitAndDestructionAgainstAStoppedServer) {
  TestDatabase db;
  {
    Connected conn(db);
    Insert(conn, "lost.exe");
    ServerStopped stopped;
    ExpectLostConnection([&] { conn.Transaction->CommitRetaining(); });
    EXPECT_FALSE(conn.Transaction->Active());
    stopped.Start();
  }
  {
    // Connected and open when the server goes: destroying the components reports nothing.
    auto conn = std::make_unique<Connected>(db);
    Insert(*conn, "lost-too.exe");
    conn->NewQuery("SELECT ID FROM APP_UPDATE")->Open();
    ServerStopped stopped;
    auto t0 = std::chrono::steady_clock::now();
    conn.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  }
  EXPECT_EQ(db.Integer("SELECT COUNT(*) FROM APP_UPDATE"), 0);
}

}  // namespace
