/*
 * Converts strings, file names and single characters between the model's cp1251 and Qt's Unicode,
 * and cuts a hint down to its short part.
 */
#include "QtText.h"

#include "SysUtils.h"

#include <QFile>

namespace QtText {

QString ToQt(const AnsiString& cp1251) { return QString::fromStdString(AnsiToUtf8(cp1251)); }

AnsiString FromQt(const QString& text) { return Utf8ToAnsi(text.toStdString()); }

AnsiString LocalNameFromQt(const QString& name) { return LocalNameToAnsi(QFile::encodeName(name).toStdString()); }

std::optional<char> CharFromQt(char32_t codePoint) {
  int b = UnicodeToCp1251(codePoint);
  if (b < 0) return std::nullopt;
  // Where char is signed, bytes from 0x80 up turn negative: 0xC0 becomes -64.
  return static_cast<char>(b);
}

AnsiString ShortHint(const AnsiString& hint) {
  auto bar = hint.find('|');
  return bar == AnsiString::npos ? hint : AnsiString(hint.substr(0, bar));
}

}  // namespace QtText
