#include "NVRound.h"

#include <cmath>

namespace {

const char* const SRoundMaxFactor = "More than 4 decimal places not allowed in function RND.";
const char* const SRoundMinFactor = "A factor below 1 not allowed in function RND.";
const char* const SRoundOverflow = "Overflow on rounding %g with a factor of %g.";

}  // namespace

// Every step is an Extended operation in the order written; the conversions to 64-bit integers are
// the floating-point unit's (Trunc, Round), which raise EInvalidOp when a value does not fit.
Currency RND(int32_t Factor, TRoundMode Mode, Currency Value) {
  Assert(Factor <= 10000, SRoundMaxFactor);
  Assert(Factor >= 1, SRoundMinFactor);
  const Extended f = Factor;
  const Extended v = static_cast<Extended>(Value.Count);
  if (Mode != rmNearest) {
    Extended r = RoundToFactor(Mode, v / 10000.0L, f);
    return Currency::FromCount(Round(r * 10000.0L));
  }
  // Half away from zero by a look-ahead of one digit past the cut.
  const Extended scaled = f * v;
  const int64_t whole = Trunc(scaled / 10000.0L);
  int64_t count = Round((static_cast<Extended>(whole) / f) * 10000.0L);
  const int64_t digit = Trunc((scaled * 10.0L) / 10000.0L) % 10;
  if (digit >= 5 || digit <= -5) {
    const Extended sign = Value.Count < 0 ? -1.0L : 1.0L;
    count = Round((sign / f) * 10000.0L + static_cast<Extended>(count));
  }
  return Currency::FromCount(count);
}

Extended RoundToFactor(TRoundMode Mode, Extended X, Extended F) {
  const bool negative = X < 0;
  int64_t count;
  try {
    count = Round(std::fabs(X * F) * 10000.0L);
  } catch (const EInvalidOp&) {
    throw EOverflow(Format(SRoundOverflow, X, F));
  }
  // The half or whole step is added to the 64-bit count: one that passes 2^63 is an invalid
  // operation, even where dropping the decimals afterwards would come back under it.
  int64_t step = 0;
  switch (Mode) {
    case rmNearest:
      step = 5000;
      break;
    case rmUp:
      if (Frac(static_cast<Extended>(count) / 10000.0L) != 0) step = 10000;
      break;
    default:
      break;
  }
  if (count > INT64_MAX - step) throw EInvalidOp(SInvalidOp);
  count += step;
  count = Round(Int(static_cast<Extended>(count) / 10000.0L) * 10000.0L);
  const Extended result = (static_cast<Extended>(count) / F) / 10000.0L;
  if (std::isnan(result)) throw EInvalidOp(SInvalidOp);  // 0 / 0, which the FPU reports as invalid
  return negative ? -result : result;
}

int32_t NullToInt(const Variant& V, int32_t Default) { return V.VarType() == varNull ? Default : V.AsInteger(); }

int64_t NullToInt64(const Variant& V, int64_t Default) { return V.VarType() == varNull ? Default : V.AsInt64(); }

double NullToFloat(const Variant& V, double Default) { return V.VarType() == varNull ? Default : V.AsDouble(); }
