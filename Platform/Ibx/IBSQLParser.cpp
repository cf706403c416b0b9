/*
 * Walks the statement once from left to right and copies it to Text, except that each marker
 * becomes a ? and its name goes to Names. Stretches where a colon is plain text are copied whole,
 * so the marker branches do not see inside them. From a = :X or b = ':Y' or c = :X comes a = ? or
 * b = ':Y' or c = ? with the names X and X.
 */
#include "IBSQLParser.h"

namespace {

// A digit cannot start a name, so the colon in 1:3 stays text.
bool IdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IdentPart(char c) { return IdentStart(c) || (c >= '0' && c <= '9') || c == '$'; }

char ClosingQuote(char open) {
  switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return open;
  }
}

}  // namespace

TParsedSQL ParseSQLParams(const AnsiString& sql) {
  TParsedSQL r;
  const std::size_t n = sql.size();
  std::size_t i = 0;
  // Moves i along with the copy. An unclosed quote or comment passes n and takes the rest of the
  // statement with it.
  auto copyUntil = [&](std::size_t end) {
    r.Text.append(sql, i, end - i);
    i = end;
  };
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // Quoted text or name; a doubled quote stands for itself.
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      // The q must not be the tail of a longer name. In q'{it's}' the inner quote ends nothing;
      // only } followed by a quote does.
      copyUntil(j > n ? n : j);
    } else if ((c == 'q' || c == 'Q') && i + 2 < n && sql[i + 1] == '\'' && (i == 0 || !IdentPart(sql[i - 1]))) {
      // q'<d>...<d>': no escapes inside.
      char close = ClosingQuote(sql[i + 2]);
      std::size_t j = i + 3;
      while (j + 1 < n && !(sql[j] == close && sql[j + 1] == '\'')) ++j;
      copyUntil(j + 1 < n ? j + 2 : n);
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      std::size_t j = sql.find('\n', i);
      copyUntil(j == std::string::npos ? n : j);
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t j = sql.find("*/", i + 2);
      copyUntil(j == std::string::npos ? n : j + 2);
    } else if (c == ':' && i + 1 < n && IdentStart(sql[i + 1])) {
      std::size_t j = i + 1;
      while (j < n && IdentPart(sql[j])) ++j;
      r.Names.push_back(AnsiString(sql.substr(i + 1, j - i - 1)));
      r.Text += '?';
      i = j;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == '"') {
      std::size_t j = sql.find('"', i + 2);
      if (j == std::string::npos) {
        copyUntil(n);
      } else {
        r.Names.push_back(AnsiString(sql.substr(i + 2, j - i - 2)));
        r.Text += '?';
        i = j + 1;
      }
    } else {
      r.Text += c;
      ++i;
    }
  }
  return r;
}
