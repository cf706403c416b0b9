#include "Currency.h"

#include <cmath>

namespace {

// Bounds of a signed 64-bit integer; both are exact in the 64-bit significand.
constexpr Extended kTwo63 = 9223372036854775808.0L;

[[noreturn]] void InvalidOp() { throw EInvalidOp(SInvalidOp); }

int64_t ToInt64(Extended r) {
  if (!(r >= -kTwo63 && r < kTwo63)) InvalidOp();  // also NaN
  return static_cast<int64_t>(r);
}

}  // namespace

int64_t Trunc(Extended x) { return ToInt64(std::trunc(x)); }

// The default rounding mode is to nearest, ties to even.
int64_t Round(Extended x) { return ToInt64(std::nearbyint(x)); }

Extended Int(Extended x) { return std::trunc(x); }

Extended Frac(Extended x) { return x - std::trunc(x); }

Currency Currency::FromExtended(Extended v) { return Currency::FromCount(Round(v * 10000.0L)); }

AnsiString CurrToStr(Currency c) {
  // Exact: integral part and up to four decimals, trailing zeros dropped.
  bool neg = c.Count < 0;
  uint64_t mag = neg ? uint64_t(0) - uint64_t(c.Count) : uint64_t(c.Count);
  AnsiString out = neg ? "-" : "";
  out += std::to_string(mag / 10000);
  unsigned frac = static_cast<unsigned>(mag % 10000);
  if (frac) {
    std::string digits = std::to_string(frac + 10000).substr(1);
    while (digits.back() == '0') digits.pop_back();
    out.push_back(FormatSettings.DecimalSeparator);
    out += digits;
  }
  return out;
}
