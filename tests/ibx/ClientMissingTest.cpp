// Runs with VU_FBCLIENT naming a library file that does not exist.
#include "IBDatabase.h"
#include "IBQuery.h"

#include <gtest/gtest.h>

namespace {

const char* kExpected =
    "InterBase library /nonexistent/libfbclient-missing.so.2 not found in the path. "
    "Please install InterBase to use this functionality";

TEST(ClientMissing, CreatingAConnectionOrTransactionRaisesTheClientErrorNamingTheLibrary) {
  ASSERT_STREQ(std::getenv("VU_FBCLIENT"), "/nonexistent/libfbclient-missing.so.2");
  TComponent owner(nullptr);
  // The second round shows that a failed load is reported again in full, not just the first time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      new TIBTransaction(&owner);
      FAIL() << "no error";
    } catch (const EIBClientError& e) {
      EXPECT_EQ(e.Message(), kExpected);
      // Handlers for the general EIBError catch this one, those for server errors do not.
      EXPECT_TRUE(e.Is<EIBError>());
      EXPECT_FALSE(e.Is<EIBInterBaseError>());
    }
    try {
      new TIBDatabase(&owner);
      FAIL() << "no error";
    } catch (const EIBClientError& e) {
      EXPECT_EQ(e.Message(), kExpected);
    }
  }
  // The half-built components left their owner.
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(ClientMissing, AQueryAloneNeedsNoLibrary) {
  TIBQuery q(nullptr);
  // Setting the text is enough to find the parameter :ONE; parsing takes neither the library nor a
  // database. Only Open needs more.
  q.SQL()->SetText("SELECT 1 FROM RDB$DATABASE WHERE 1 = :ONE");
  EXPECT_EQ(q.Params()->Count(), 1);
  EXPECT_THROW(q.Open(), EIBClientError);  // no database
}

}  // namespace
