/*
 * Implements a value that carries its type code at run time, together with the conversions between
 * those types. The code selects the field that counts: integers, Booleans and Currency counts sit
 * in FInt, floats and dates in FDbl, text in FStr, an owned item list in FArr, and a borrowed
 * pointer in FRef for a reference. A conversion follows references with Deref, picks a branch by
 * type code, and ends in a value or an exception raised through CastError or OverflowError.
 * VarAsType builds a new variant of the requested type: it range-checks the narrower integers
 * itself and leaves most other targets to the As methods, while AsInteger goes back through it.
 */
#include "Variants.h"

#include "Conversions.h"

#include <cmath>
#include <limits>

namespace {

// Indexed by the base type code, so the order is fixed; the nullptr holds the place of code 15,
// which VarTypeAsText then writes as a number.
constexpr const char* kTypeNames[] = {
    "Empty",   "Null",    "Smallint", "Integer", "Single",  "Double",   "Currency", "Date",
    "OleStr",  "Dispatch", "Error",   "Boolean", "Variant", "Unknown",  "Decimal",  nullptr,
    "ShortInt", "Byte",   "Word",     "LongWord", "Int64"};

bool IsIntegerType(TVarType t) {
  switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

// Date belongs here because its value is stored in FDbl like the other floats.
bool IsFloatType(TVarType t) { return t == varSingle || t == varDouble || t == varDate; }
bool IsTextType(TVarType t) { return t == varString || t == varOleStr; }

// Being noreturn, this can end a converter on its failing path without a return value.
[[noreturn]] void CastError(TVarType from, TVarType to) {
  throw EVariantTypeCastError(Format("Could not convert variant of type (%s) into type (%s)",
                                     VarTypeAsText(from), VarTypeAsText(to)));
}

// For a value that was read but does not fit the target, as opposed to a type or text that cannot
// be converted.
[[noreturn]] void OverflowError(TVarType from, TVarType to) {
  throw EVariantOverflowError(Format("Overflow while converting variant of type (%s) into type (%s)",
                                     VarTypeAsText(from), VarTypeAsText(to)));
}

// A floating-point value rounded to an integer of [lo, hi], ties to even.
int64_t RoundInRange(Extended x, int64_t lo, int64_t hi, TVarType from, TVarType to) {
  // NaN must be caught first: its comparisons are all false, so it would pass the range check
  // below.
  if (std::isnan(x)) OverflowError(from, to);
  Extended r = std::nearbyint(x);
  // The rounded value is what gets checked: for a Byte, 255.4 becomes 255 and fits, while 255.5
  // becomes 256 and overflows. Infinities fail here too.
  if (r < static_cast<Extended>(lo) || r > static_cast<Extended>(hi)) OverflowError(from, to);
  return static_cast<int64_t>(r);
}

// The numeric value of a text: the integer parsing first, then the float parsing.
Extended TextToExtended(const AnsiString& s, TVarType from, TVarType to) {
  int64_t i;
  if (TryStrToInt64(s, i)) return static_cast<Extended>(i);
  Extended e;
  if (TryStrToFloat(s, e)) return e;
  CastError(from, to);
}

// A Currency count is in ten-thousandths: 1.5 is stored as 15000.
constexpr Extended kCurrencyScale = 10000.0L;

}  // namespace

// ---------------------------------------------------------------------------------------------

Variant::Variant() = default;

// The item list is copied in depth, but FRef is copied as a pointer, so a copied reference shares
// its target.
Variant::Variant(const Variant& other)
    : FType(other.FType), FInt(other.FInt), FDbl(other.FDbl), FRef(other.FRef), FStr(other.FStr),
      FArr(other.FArr ? std::make_unique<std::vector<Variant>>(*other.FArr) : nullptr) {}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // The copy is complete before this object changes, so a failed allocation leaves it intact,
    // and assigning an element of its own item list works.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant::Variant(Variant&& other) noexcept
    : FType(other.FType), FInt(other.FInt), FDbl(other.FDbl), FRef(other.FRef),
      FStr(std::move(other.FStr)), FArr(std::move(other.FArr)) {
  // The source becomes a plain Empty variant; its string needs an explicit clear because a
  // moved-from std::string has unspecified content.
  other.FType = varEmpty;
  other.FInt = 0;
  other.FDbl = 0;
  other.FRef = nullptr;
  other.FStr.clear();
}

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test a self-move would reset the variant to Empty.
  if (this != &other) {
    FType = other.FType;
    FInt = other.FInt;
    FDbl = other.FDbl;
    FRef = other.FRef;
    FStr = std::move(other.FStr);
    FArr = std::move(other.FArr);
    other.FType = varEmpty;
    other.FInt = 0;
    other.FDbl = 0;
    other.FRef = nullptr;
    other.FStr.clear();
  }
  return *this;
}

Variant::~Variant() = default;

Variant::Variant(int16_t v) : FType(varSmallint), FInt(v) {}
Variant::Variant(int32_t v) : FType(varInteger), FInt(v) {}
Variant::Variant(int64_t v) : FType(varInt64), FInt(v) {}
Variant::Variant(uint8_t v) : FType(varByte), FInt(v) {}
Variant::Variant(uint16_t v) : FType(varWord), FInt(v) {}
Variant::Variant(uint32_t v) : FType(varLongWord), FInt(v) {}
Variant::Variant(float v) : FType(varSingle), FDbl(v) {}
Variant::Variant(double v) : FType(varDouble), FDbl(v) {}
// True is stored as 1, though the numeric conversions return it as -1.
Variant::Variant(bool v) : FType(varBoolean), FInt(v ? 1 : 0) {}
Variant::Variant(Currency v) : FType(varCurrency), FInt(v.Count) {}
Variant::Variant(const AnsiString& v) : FType(varString), FStr(v) {}
// A null pointer gives an empty String, not a Null variant.
Variant::Variant(const char* v) : FType(varString), FStr(v ? v : "") {}

Variant Variant::Null() { return OfType(varNull); }

Variant Variant::FromDate(TDateTime d) {
  Variant v;
  v.FType = varDate;
  v.FDbl = d;
  return v;
}

// Sets the code directly, since passing an int8_t to the int32_t constructor would label it
// Integer.
Variant Variant::ShortInt(int8_t i) {
  Variant v;
  v.FType = varShortInt;
  v.FInt = i;
  return v;
}

Variant Variant::OfType(TVarType t) {
  Variant v;
  v.FType = t;
  // Array types start with an empty list of items.
  if (t & varArray) v.FArr = std::make_unique<std::vector<Variant>>();
  return v;
}

Variant Variant::Array(std::vector<Variant> items) {
  Variant v;
  v.FType = varArray | varVariant;
  v.FArr = std::make_unique<std::vector<Variant>>(std::move(items));
  return v;
}

Variant Variant::ByRef(Variant* target) {
  // Refusing null here lets Deref follow the pointer without a check of its own.
  if (!target) throw EVariantError("Invalid argument");
  Variant v;
  v.FType = varByRef;
  // The target is not owned and must outlive this variant and its copies.
  v.FRef = target;
  return v;
}

// Follows references to references down to the first real value, so the chain must end in one. The
// loop tests for the bare varByRef code that ByRef stores; the combined code exists only in what
// VarType reports.
const Variant& Variant::Deref() const {
  const Variant* v = this;
  while (v->FType == varByRef) v = v->FRef;
  return *v;
}

// The target's type may change after the reference was taken; the code follows it.
TVarType Variant::VarType() const { return FType == varByRef ? TVarType(varByRef | Deref().FType) : FType; }

bool Variant::IsNull() const { return Deref().FType == varNull; }
bool Variant::IsEmpty() const { return Deref().FType == varEmpty; }

const std::vector<Variant>& Variant::Items() const {
  // Static, so that the reference returned for a variant without items stays valid.
  static const std::vector<Variant> none;
  const Variant& v = Deref();
  return v.FArr ? *v.FArr : none;
}

// The Raw readers return the stored field without conversion, so a Currency of 1.5 reads as 15000
// here.
int64_t Variant::RawInt() const { return Deref().FInt; }
double Variant::RawDouble() const { return Deref().FDbl; }
const AnsiString& Variant::RawString() const { return Deref().FStr; }

// Strict comparison without conversion: an Integer 1 and an Int64 1 differ.
bool Variant::operator==(const Variant& other) const {
  if (FType != other.FType) return false;
  // References are equal when they share a target, not when their targets hold equal values.
  if (FType == varByRef) return FRef == other.FRef;
  if (FType & varArray) return Items() == other.Items();
  if (IsFloatType(FType)) return FDbl == other.FDbl;
  if (IsTextType(FType)) return FStr == other.FStr;
  return FInt == other.FInt;
}

// ---------------------------------------------------------------------------------------------
// Conversions. Each works on the value behind any reference.

int32_t Variant::AsInteger() const {
  // VarAsType has already checked the 32-bit range, so the cast loses nothing; 3000000000 raises
  // the overflow error instead.
  return static_cast<int32_t>(VarAsType(*this, varInteger).FInt);
}

// Converts by itself because VarAsType calls this method for Int64; delegating to it as AsInteger
// does would recurse without end.
int64_t Variant::AsInt64() const {
  const Variant& v = Deref();
  TVarType t = v.FType;
  constexpr int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  if (t == varEmpty) return 0;
  if (IsIntegerType(t)) return v.FInt;
  if (t == varBoolean) return v.FInt ? -1 : 0;
  if (IsFloatType(t)) return RoundInRange(v.FDbl, lo, hi, t, varInt64);
  // The count is scaled back before rounding: 25000 is 2.5, which rounds to 2.
  if (t == varCurrency) return RoundInRange(static_cast<Extended>(v.FInt) / kCurrencyScale, lo, hi, t, varInt64);
  if (IsTextType(t)) {
    int64_t i;
    // Whole numbers are returned directly, without a detour through floating point; only other
    // texts are parsed as floats and rounded.
    if (TryStrToInt64(v.FStr, i)) return i;
    return RoundInRange(TextToExtended(v.FStr, t, varInt64), lo, hi, t, varInt64);
  }
  CastError(t, varInt64);
}

Extended Variant::AsExtended() const {
  const Variant& v = Deref();
  TVarType t = v.FType;
  if (t == varEmpty) return 0;
  if (IsIntegerType(t)) return static_cast<Extended>(v.FInt);
  if (t == varBoolean) return v.FInt ? -1 : 0;
  if (IsFloatType(t)) return v.FDbl;
  if (t == varCurrency) return static_cast<Extended>(v.FInt) / kCurrencyScale;
  if (IsTextType(t)) return TextToExtended(v.FStr, t, varDouble);
  // Null and arrays end here. The error names Double because this method is not told which type
  // its caller wants.
  CastError(t, varDouble);
}

double Variant::AsDouble() const {
  const Variant& v = Deref();
  Extended e = AsExtended();
  // Only a finite value too large for a double is an error; infinities and NaN pass through.
  if (std::isfinite(e) && std::fabs(e) > static_cast<Extended>(std::numeric_limits<double>::max()))
    OverflowError(v.FType, varDouble);
  return static_cast<double>(e);
}

Currency Variant::AsCurrency() const {
  const Variant& v = Deref();
  TVarType t = v.FType;
  constexpr int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  if (t == varEmpty) return Currency{};
  if (t == varCurrency) return Currency::FromCount(v.FInt);
  if (IsIntegerType(t) || t == varBoolean) {
    int64_t i = t == varBoolean ? (v.FInt ? -1 : 0) : v.FInt;
    // Tested before multiplying so that the product cannot overflow: 922337203685477 is the
    // largest whole amount accepted.
    if (i < lo / 10000 || i > hi / 10000) OverflowError(t, varCurrency);
    return Currency::FromCount(i * 10000);
  }
  // Scaling comes before rounding, which keeps four decimals: 1.23456 becomes 12345.6, then the
  // count 12346, or 1.2346.
  if (IsFloatType(t))
    return Currency::FromCount(RoundInRange(static_cast<Extended>(v.FDbl) * kCurrencyScale, lo, hi, t, varCurrency));
  if (IsTextType(t)) {
    // The locale's number first; a text it does not take goes to the float parsing.
    Currency c;
    switch (ParseLocaleCurrency(v.FStr, c)) {
      case TCurrencyParse::Ok: return c;
      // A number that was recognised but is too large stops here and is not retried as a float.
      case TCurrencyParse::Overflow: OverflowError(t, varCurrency);
      case TCurrencyParse::Mismatch: break;
    }
    Extended e;
    if (!TryStrToFloat(v.FStr, e)) CastError(t, varCurrency);
    return Currency::FromCount(RoundInRange(e * kCurrencyScale, lo, hi, t, varCurrency));
  }
  CastError(t, varCurrency);
}

bool Variant::AsBoolean() const {
  const Variant& v = Deref();
  TVarType t = v.FType;
  if (t == varEmpty) return false;
  // Currency is tested by its count, so even 0.0001 is true; floats are likewise not rounded
  // first.
  if (IsIntegerType(t) || t == varBoolean || t == varCurrency) return v.FInt != 0;
  if (IsFloatType(t)) return v.FDbl != 0;
  if (IsTextType(t)) {
    bool b;
    if (TryStrToBool(v.FStr, b)) return b;
  }
  CastError(t, varBoolean);
}

TDateTime Variant::AsDate() const {
  const Variant& v = Deref();
  TVarType t = v.FType;
  // Text is parsed as a date and time, never as a plain day number.
  if (IsTextType(t)) {
    TDateTime d;
    if (TryStrToDateTime(v.FStr, d)) return d;
    CastError(t, varDate);
  }
  // AsDouble would refuse these types as well, but its error would name Double instead of Date.
  if (t == varNull || (t & (varArray | varByRef)) || !(t == varEmpty || IsIntegerType(t) || IsFloatType(t) ||
                                                       t == varCurrency || t == varBoolean))
    CastError(t, varDate);
  return AsDouble();
}

AnsiString Variant::AsString() const {
  const Variant& v = Deref();
  TVarType t = v.FType;
  switch (t) {
    case varEmpty:
    case varNull:
      return AnsiString();
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      return IntToStr(v.FInt);
    case varSingle:
      // Seven significant digits hide the noise of widening a Single to double: 0.1 would
      // otherwise show as 0.100000001490116.
      return FormatGeneral(v.FDbl, 7, FormatSettings.DecimalSeparator);
    case varDouble:
      return FloatToStr(v.FDbl);
    case varCurrency:
      return CurrToStr(Currency::FromCount(v.FInt));
    case varDate:
      return DateTimeToStr(v.FDbl);
    case varBoolean:
      return BoolToStr(v.FInt != 0, true);
    case varString:
    case varOleStr:
      return v.FStr;
    default:
      CastError(t, varString);
  }
}

// ---------------------------------------------------------------------------------------------

AnsiString VarTypeAsText(TVarType t) {
  TVarType base = t & varTypeMask;
  AnsiString name;
  // The bound check keeps codes beyond the table, such as varString, from reading past its end.
  if (base < sizeof kTypeNames / sizeof kTypeNames[0] && kTypeNames[base]) name = kTypeNames[base];
  else if (base == varString) name = "String";
  else name = Format("$%.4x", unsigned(base));
  if (t & varArray) name = "Array " + name;
  // Added last, so a reference to an array of variants reads "ByRef Array Variant".
  if (t & varByRef) name = "ByRef " + name;
  return name;
}

// Null gives an empty text here, whereas VarAsType raises an error for Null to String.
AnsiString VarToStr(const Variant& v) { return v.AsString(); }

TDateTime VarToDateTime(const Variant& v) { return v.AsDate(); }

Variant VarAsType(const Variant& value, TVarType t) {
  const Variant& v = value.Deref();
  TVarType from = v.VarType();
  // An unchanged type needs no conversion, so Null to Null and an array to its own type succeed
  // here.
  if (from == t) return v;
  // Shared by the six integer targets narrower than Int64; the caller passes the bounds of its
  // type, which makes the narrowing casts below lossless.
  auto ranged = [&](int64_t lo, int64_t hi) -> int64_t {
    TVarType f = from;
    if (f == varNull || (f & (varArray | varByRef))) CastError(f, t);
    if (IsIntegerType(f) || f == varBoolean || f == varEmpty) {
      int64_t i = v.AsInt64();
      // True arrives as -1, so it fits the signed types but overflows Byte, Word and LongWord.
      if (i < lo || i > hi) OverflowError(f, t);
      return i;
    }
    if (IsFloatType(f)) return RoundInRange(v.FDbl, lo, hi, f, t);
    if (f == varCurrency) return RoundInRange(static_cast<Extended>(v.FInt) / kCurrencyScale, lo, hi, f, t);
    if (IsTextType(f)) {
      int64_t i;
      if (TryStrToInt64(v.FStr, i)) {
        // A whole number out of range is an overflow, not a cast error: "300" for a Byte raises
        // it.
        if (i < lo || i > hi) OverflowError(f, t);
        return i;
      }
      return RoundInRange(TextToExtended(v.FStr, f, t), lo, hi, f, t);
    }
    CastError(f, t);
  };
  Variant r;
  switch (t) {
    // Asking for Empty or Null drops the value and succeeds whatever the source type.
    case varEmpty:
      return Variant();
    case varNull:
      return Variant::Null();
    case varSmallint: r = Variant(static_cast<int16_t>(ranged(INT16_MIN, INT16_MAX))); break;
    case varInteger: r = Variant(static_cast<int32_t>(ranged(INT32_MIN, INT32_MAX))); break;
    case varShortInt: r = Variant::ShortInt(static_cast<int8_t>(ranged(INT8_MIN, INT8_MAX))); break;
    case varByte: r = Variant(static_cast<uint8_t>(ranged(0, UINT8_MAX))); break;
    case varWord: r = Variant(static_cast<uint16_t>(ranged(0, UINT16_MAX))); break;
    case varLongWord: r = Variant(static_cast<uint32_t>(ranged(0, UINT32_MAX))); break;
    case varInt64:
      if (from == varNull || (from & (varArray | varByRef))) CastError(from, t);
      r = Variant(v.AsInt64());
      break;
    case varSingle: {
      if (from == varNull) CastError(from, t);
      Extended e = v.AsExtended();
      // Checked before the narrowing cast: 1E300 fits a double but not a Single. Infinities and
      // NaN are let through.
      if (std::isfinite(e) && std::fabs(e) > static_cast<Extended>(std::numeric_limits<float>::max()))
        OverflowError(from, t);
      r = Variant(static_cast<float>(e));
      break;
    }
    case varDouble:
      if (from == varNull) CastError(from, t);
      r = Variant(v.AsDouble());
      break;
    case varCurrency:
      if (from == varNull) CastError(from, t);
      r = Variant(v.AsCurrency());
      break;
    case varDate: r = Variant::FromDate(v.AsDate()); break;
    case varBoolean:
      if (from == varNull) CastError(from, t);
      r = Variant(v.AsBoolean());
      break;
    case varString:
    case varOleStr:
      // Null must be refused before AsString, which would turn it into an empty text; Empty does
      // convert to one.
      if (from == varNull) CastError(from, t);
      r = Variant(v.AsString());
      // The text constructor labels its result String, so the requested code is set afterwards to
      // make OleStr come out as OleStr.
      r.FType = t;
      break;
    // Array, reference and other unlisted codes cannot be targets, except where the source already
    // has that very type.
    default:
      CastError(from, t);
  }
  return r;
}
