// Named statement parameters (:NAME) turned into the server's positional markers (?).
#pragma once

#include "System.h"

#include <vector>

struct TParsedSQL {
  AnsiString Text;                // the statement with each marker replaced by '?'
  std::vector<AnsiString> Names;  // one name per marker, in order (a name may repeat)
};

// A colon followed by a name, or by a double-quoted name, is a marker; inside a quoted string
// ('..', q'{..}'), a quoted name ("..") or a comment (-- .., /* .. */) a colon is text.
TParsedSQL ParseSQLParams(const AnsiString& sql);
