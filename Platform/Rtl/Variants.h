// The platform's tagged value with a 16-bit type code.
#pragma once

#include "Currency.h"
#include "SysUtils.h"

#include <cstdint>
#include <memory>
#include <vector>

using TVarType = uint16_t;
using TDateTime = double;  // days since 1899-12-30; the fraction is the time of day

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varDecimal = 0x000E;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varString = 0x0100;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

class Variant {
public:
  Variant();  // Empty
  Variant(const Variant& other);             // a full copy
  Variant& operator=(const Variant& other);  // a full copy
  Variant(Variant&&) noexcept;
  Variant& operator=(Variant&&) noexcept;
  ~Variant();

  Variant(int16_t v);   // Smallint
  Variant(int32_t v);   // Integer
  Variant(int64_t v);   // Int64
  Variant(uint8_t v);   // Byte
  Variant(uint16_t v);  // Word
  Variant(uint32_t v);  // LongWord
  Variant(float v);     // Single
  Variant(double v);    // Double
  Variant(bool v);      // Boolean
  Variant(Currency v);  // Currency
  Variant(const AnsiString& v);  // String
  Variant(const char* v);        // String
  static Variant Null();
  static Variant FromDate(TDateTime d);
  static Variant ShortInt(int8_t v);
  static Variant OfType(TVarType t);  // an empty value of any code (tests of the code tables)
  static Variant Array(std::vector<Variant> items);  // varArray | varVariant
  static Variant ByRef(Variant* target);             // varByRef | the target's type

  TVarType VarType() const;  // the whole 16-bit code, flags included
  bool IsNull() const;   // Null, or a reference to a Null
  bool IsEmpty() const;  // Empty, or a reference to an Empty
  const Variant& Deref() const;  // follows a by-reference value
  const std::vector<Variant>& Items() const;  // of an array value

  // The platform's conversions. Failures: EVariantTypeCastError
  // "Could not convert variant of type (%s) into type (%s)" and EVariantOverflowError
  // "Overflow while converting variant of type (%s) into type (%s)".
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  Extended AsExtended() const;
  Currency AsCurrency() const;
  bool AsBoolean() const;
  TDateTime AsDate() const;
  AnsiString AsString() const;  // Null gives the empty text

  // Raw access for code that has already checked the type.
  int64_t RawInt() const;
  double RawDouble() const;
  const AnsiString& RawString() const;

  bool operator==(const Variant& other) const;  // same type and same value
  bool operator!=(const Variant& other) const { return !(*this == other); }

private:
  friend Variant VarAsType(const Variant& v, TVarType t);
  // Integers, Boolean (0 or 1) and the Currency count live in FInt; Single, Double and Date in
  // FDbl; text in FStr; array items in FArr (copied with the value); a reference in FRef.
  TVarType FType = varEmpty;
  int64_t FInt = 0;
  double FDbl = 0;
  Variant* FRef = nullptr;
  AnsiString FStr;
  std::unique_ptr<std::vector<Variant>> FArr;
};

AnsiString VarTypeAsText(TVarType t);  // "String", "Currency", "Integer", ...
AnsiString VarToStr(const Variant& v);  // Null gives the empty text
TDateTime VarToDateTime(const Variant& v);  // a String is read as a date text
Variant VarAsType(const Variant& v, TVarType t);
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
