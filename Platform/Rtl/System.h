// The run-time library's ground floor: single-byte text, the root object and its class info.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text of the system: single-byte code page 1251, compared byte for byte.
class AnsiString : public std::string {
public:
  using std::string::string;
  AnsiString() = default;
  AnsiString(const std::string& s) : std::string(s) {}
  AnsiString(std::string&& s) : std::string(std::move(s)) {}
  AnsiString(std::string_view s) : std::string(s) {}

  int Length() const { return static_cast<int>(size()); }
  bool IsEmpty() const { return empty(); }
  const std::string& Bytes() const { return *this; }
};
using String = AnsiString;

inline AnsiString operator+(const AnsiString& a, const AnsiString& b) {
  AnsiString r(a);
  r.append(b);
  return r;
}
inline AnsiString operator+(const AnsiString& a, const char* b) {
  AnsiString r(a);
  r.append(b);
  return r;
}
inline AnsiString operator+(const char* a, const AnsiString& b) {
  AnsiString r(a);
  r.append(b);
  return r;
}
inline AnsiString operator+(const AnsiString& a, char b) {
  AnsiString r(a);
  r.push_back(b);
  return r;
}

// Code page 1251 <-> UTF-8, used only at the edges (widgets, local file names, terminal).
// A character that cp1251 lacks becomes '?'; an invalid UTF-8 byte becomes '?' too.
AnsiString Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view cp1251);
// The Unicode code point of one cp1251 byte, and back (-1 when cp1251 has no such character).
char32_t Cp1251ToUnicode(unsigned char b);
int UnicodeToCp1251(char32_t c);

// Source files are UTF-8; "Грешка"_cp gives the cp1251 text.
inline AnsiString operator""_cp(const char* s, std::size_t n) { return Utf8ToAnsi(std::string_view(s, n)); }

// ---------------------------------------------------------------------------------------------
// Root object and class info: class name and inheritance test, as the platform's RTTI gives them.

struct TClassInfo {
  const char* Name;
  const TClassInfo* Parent;
  bool InheritsFrom(const TClassInfo* other) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
      if (c == other) return true;
    return false;
  }
};

#define RTL_CLASS_INFO(Name, ParentClass)                                          \
public:                                                                            \
  static const TClassInfo* StaticClassInfo() {                                     \
    static const TClassInfo info{#Name, ParentClass::StaticClassInfo()};           \
    return &info;                                                                  \
  }                                                                                \
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }      \
                                                                                   \
private:

class TObject {
public:
  virtual ~TObject() = default;
  static const TClassInfo* StaticClassInfo() {
    static const TClassInfo info{"TObject", nullptr};
    return &info;
  }
  virtual const TClassInfo* ClassInfo() const { return StaticClassInfo(); }
  AnsiString ClassName() const { return ClassInfo()->Name; }
  bool InheritsFrom(const TClassInfo* c) const { return ClassInfo()->InheritsFrom(c); }
  template <class T> bool Is() const { return InheritsFrom(T::StaticClassInfo()); }
};

// Delphi's FreeAndNil.
template <class T> void FreeAndNil(T*& p) {
  T* q = p;
  p = nullptr;
  delete q;
}
