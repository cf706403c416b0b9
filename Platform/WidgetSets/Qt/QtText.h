// The text edge: the system's cp1251 bytes become QString here and nowhere else.
#pragma once

#include "System.h"

#include <QString>
#include <optional>

namespace QtText {
QString ToQt(const AnsiString& cp1251);
AnsiString FromQt(const QString& text);
// A file or folder name that the file system gave; EEncodingError when cp1251 cannot hold it.
AnsiString LocalNameFromQt(const QString& name);
// One typed character as cp1251; nothing when the code page has no such character.
std::optional<char> CharFromQt(char32_t codePoint);
// The part of a hint before its first '|': the short hint that a tooltip shows.
AnsiString ShortHint(const AnsiString& hint);
}  // namespace QtText
