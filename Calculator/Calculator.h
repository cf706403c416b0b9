// The expression calculator library: two entries with C linkage.
//
//   SetCalcErrorProc(proc)  keeps the error callback; call it once after loading, before Calc.
//   Calc(expr, a, b, c)     evaluates expr and returns its value as an 80-bit long double (on x86-64
//                           it comes back on the x87 stack). a, b and c are reserved and ignored.
//
// Syntax: numbers written with a point or with the locale's decimal separator ("2.5", ",5" in a
// locale with a comma), + - * /, unary minus, parentheses, and blanks (codes 1 to 32) anywhere
// between tokens. At most CalcMaxNesting parentheses may be open at once.
//
// On an error Calc calls the callback with a code and a message and expects it not to return: the
// callback throws, and the exception unwinds through the library, which keeps no state of the failed
// evaluation. The message lives only while the callback runs. Should the callback return anyway,
// or none be set, Calc returns a quiet NaN.
#pragma once

#include <stdint.h>

#define NVCALC_API __attribute__((visibility("default")))

extern "C" {

typedef void (*NVCalcErrorProc)(int32_t code, const char* message);

enum {
  CalcErrSyntax = 1,        // empty expression, unexpected character or end, missing ')'
  CalcErrDivByZero = 2,
  CalcErrOverflow = 3,      // a number or a result beyond the floating-point range
  CalcErrTooDeep = 4,
};
enum { CalcMaxNesting = 256 };

NVCALC_API void SetCalcErrorProc(NVCalcErrorProc proc);
NVCALC_API long double Calc(const char* expr, int32_t a, int32_t b, int32_t c);

}
