/*
 * Checks the step that turns named markers into positional ones and collects their names in order.
 * A table pairs each statement with its expected text and names, and one loop compares both, so a
 * new case needs only a new row.
 */
#include "IBSQLParser.h"

#include <gtest/gtest.h>

namespace {

// Names has one entry per replaced marker, in order: a repeated name appears twice, and its case
// is kept.
struct Case {
  const char* Sql;
  const char* Text;
  std::vector<const char*> Names;
};

TEST(SQLParser, MarkersBecomePositionalOutsideQuotesAndComments) {
  // A colon counts only when a name or a quoted name follows directly, so ": B" and a trailing
  // "1:" stay. A line comment ends at the newline, which is why :A after it is still replaced.
  // Unterminated quotes and comments run to the end of the text.
  const Case cases[] = {
      {"SELECT FIRST 1 ID FROM APP_UPDATE WHERE UPPER(FILE_NAME) = UPPER(:FILE_NAME)",
       "SELECT FIRST 1 ID FROM APP_UPDATE WHERE UPPER(FILE_NAME) = UPPER(?)", {"FILE_NAME"}},
      {"INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), :FILE_NAME, :FILE_DATA, :VER_MAJOR, :VER_MINOR, "
       ":VER_RELEASE, :VER_BUILD)",
       "INSERT INTO APP_UPDATE VALUES (GEN_ID(APP_UPDATE_ID, 1), ?, ?, ?, ?, ?, ?)",
       {"FILE_NAME", "FILE_DATA", "VER_MAJOR", "VER_MINOR", "VER_RELEASE", "VER_BUILD"}},
      {"UPDATE T SET A = :A \r\nWHERE ID = :ID", "UPDATE T SET A = ? \r\nWHERE ID = ?", {"A", "ID"}},
      {"SELECT ':NOT' FROM T WHERE A = :A", "SELECT ':NOT' FROM T WHERE A = ?", {"A"}},
      {"SELECT 'it''s :X' FROM T", "SELECT 'it''s :X' FROM T", {}},
      {"SELECT \":Q\" FROM T", "SELECT \":Q\" FROM T", {}},
      {"SELECT 1 -- :C\nFROM T WHERE A=:A", "SELECT 1 -- :C\nFROM T WHERE A=?", {"A"}},
      {"SELECT /* :C */ 1 FROM T WHERE A=:a_1$", "SELECT /* :C */ 1 FROM T WHERE A=?", {"a_1$"}},
      {"SELECT q'{:X}' FROM T WHERE A=:A", "SELECT q'{:X}' FROM T WHERE A=?", {"A"}},
      {"SELECT :A, :A FROM T", "SELECT ?, ? FROM T", {"A", "A"}},
      {"SELECT :\"Mixed Name\" FROM T", "SELECT ? FROM T", {"Mixed Name"}},
      {"SELECT 1 FROM T WHERE A = : B OR C = 1:", "SELECT 1 FROM T WHERE A = : B OR C = 1:", {}},
      {"SELECT 'unterminated :X", "SELECT 'unterminated :X", {}},
      {"SELECT 1 /* unterminated :X", "SELECT 1 /* unterminated :X", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    TParsedSQL r = ParseSQLParams(c.Sql);
    EXPECT_EQ(r.Text, c.Text);
    // Stops here on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(r.Names.size(), c.Names.size());
    for (std::size_t i = 0; i < c.Names.size(); ++i) EXPECT_EQ(r.Names[i], c.Names[i]);
  }
}

TEST(SQLParser, Cp1251TextPassesUntouched) {
  AnsiString sql = "SELECT ID FROM T WHERE N = 'Файл:Име' AND M = :M"_cp;
  TParsedSQL r = ParseSQLParams(sql);
  EXPECT_EQ(r.Text, "SELECT ID FROM T WHERE N = 'Файл:Име' AND M = ?"_cp);
  ASSERT_EQ(r.Names.size(), 1u);
}

}  // namespace
