#include "Resources.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The data module's components as its resource stores them; the password is added before use.
const char* kResource = R"(object DM: TComponent
  object MainTransaction: TIBTransaction
    Active = False
    DefaultDatabase = MainDatabase
    Params.Strings = (
      'read_committed'
      'rec_version'
      'wait')
    AutoStopAction = saNone
  end
  object MainDatabase: TIBDatabase
    Params.Strings = (
      'user_name=sysdba'
      'lc_ctype=WIN1251')
    LoginPrompt = False
    DefaultTransaction = MainTransaction
    IdleTimer = 0
    SQLDialect = 3
    TraceFlags = [tfStmt]
    AllowStreamedConnected = False
    Connected = True
  end
end
)";

TEST(Resource, TheDataModulesTextCreatesAndSetsTheComponents) {
  fbtest::TestDatabase db;
  TComponent root(nullptr);
  LoadComponentFromText(&root, kResource);
  auto* tr = dynamic_cast<TIBTransaction*>(root.FindComponent("MainTransaction"));
  auto* conn = dynamic_cast<TIBDatabase*>(root.FindComponent("MainDatabase"));
  ASSERT_TRUE(tr && conn);
  EXPECT_EQ(tr->DefaultDatabase(), conn);
  EXPECT_EQ(conn->DefaultTransaction(), tr);
  EXPECT_EQ(tr->Params()->Text(), "read_committed\r\nrec_version\r\nwait\r\n");
  EXPECT_EQ(tr->DefaultAction(), taCommit);
  EXPECT_FALSE(conn->LoginPrompt());
  EXPECT_EQ(conn->SQLDialect(), 3);
  EXPECT_TRUE(conn->TraceFlags() == TTraceFlags({tfStmt}));
  EXPECT_FALSE(conn->Connected());  // a stored Connected = True is not acted upon
  EXPECT_FALSE(tr->Active());
  EXPECT_EQ(GetSetProp(conn, "TraceFlags"), "tfStmt");

  // The password line goes between the user name and the character set, then it connects.
  conn->Params()->Insert(1, AnsiString("password=" + db.Config().Password));
  conn->SetDatabaseName(AnsiString(db.DatabaseName()));
  conn->SetConnected(true);
  tr->StartTransaction();
  EXPECT_TRUE(tr->Active());
}

}  // namespace
