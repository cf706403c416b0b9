// Decimal rounding of currency amounts by steps per unit, and Variant readers with a default for Null.
#pragma once

#include "Currency.h"
#include "Variants.h"

#include <cstdint>

// One byte; every value above rmDown rounds as rmDown.
enum TRoundMode : uint8_t {
  rmNearest = 0,  // half away from zero
  rmUp = 1,       // away from zero
  rmDown = 2,     // toward zero
};

// Value rounded to a multiple of 1/Factor (to four decimals where 1/Factor has more), Factor 1 to
// 10000. A Factor outside that range fails an assertion (EAssertionFailed).
// Failures: EOverflow when |Value * Factor| leaves the 64-bit range of ten-thousandths (every mode
// but rmNearest); EInvalidOp when the rmNearest look-ahead or the result leaves the 64-bit range.
Currency RND(int32_t Factor, TRoundMode Mode, Currency Value);

// X rounded to a multiple of 1/F, symmetric about zero; |X * F| is first taken to four decimals.
// EOverflow when |X * F| in ten-thousandths does not fit 64 bits; EInvalidOp when adding the half
// (rmNearest) or whole (rmUp) step to that count passes 2^63, or for an F of 0.
Extended RoundToFactor(TRoundMode Mode, Extended X, Extended F);

// Default for a Variant that is exactly Null; everything else goes through the Variant conversion
// (Empty gives 0, a text is read as a number) and its errors.
int32_t NullToInt(const Variant& V, int32_t Default);
int64_t NullToInt64(const Variant& V, int64_t Default);
double NullToFloat(const Variant& V, double Default);
