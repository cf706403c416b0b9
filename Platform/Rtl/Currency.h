// Currency (a signed 64-bit count of ten-thousandths) and Extended (80-bit x87 floating point).
#pragma once

#include "SysUtils.h"

#include <cstdint>

using Extended = long double;
static_assert(sizeof(Extended) >= 10, "Extended needs the 80-bit x87 format");

struct Currency {
  int64_t Count = 0;  // ten-thousandths
  static constexpr Currency FromCount(int64_t c) { return Currency{c}; }
  // Value * 10000 rounded to nearest, ties to even; EOverflow-free: raises EInvalidOp when it does not fit.
  static Currency FromExtended(Extended v);
  Extended ToExtended() const { return static_cast<Extended>(Count) / 10000.0L; }
  friend bool operator==(Currency a, Currency b) { return a.Count == b.Count; }
};

// The floating-point unit's conversions to 64-bit integers, in its default mode.
// Each raises EInvalidOp ("Invalid floating point operation") when the value does not fit or is NaN.
int64_t Trunc(Extended x);  // toward zero
int64_t Round(Extended x);  // to nearest, ties to even
Extended Int(Extended x);   // drops the fraction toward zero, stays floating point
Extended Frac(Extended x);

AnsiString CurrToStr(Currency c);  // the platform's general form under FormatSettings
