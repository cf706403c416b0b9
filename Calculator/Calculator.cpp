#include "Calculator.h"

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Only the callback address lives between calls; an evaluation keeps all of its state on the stack,
// so an exception thrown by the callback leaves nothing half done behind it.
std::atomic<NVCalcErrorProc> ErrorProc{nullptr};

// Thrown only when the callback returned or none was set; Calc catches it and gives NaN.
struct Abandoned {};

class Evaluator {
public:
  explicit Evaluator(const char* text) : Text(text ? text : "") {
    const std::lconv* lc = std::localeconv();
    LocaleDecimalPoint = (lc && lc->decimal_point && *lc->decimal_point) ? lc->decimal_point : ".";
    LocaleSeparator = LocaleDecimalPoint.size() == 1 ? LocaleDecimalPoint[0] : '.';
  }

  long double Run() {
    SkipBlanks();
    if (AtEnd()) Fail(CalcErrSyntax, "Empty expression");
    long double v = Sum();
    if (!AtEnd()) UnexpectedHere();
    return v;
  }

private:
  const char* Text;
  std::size_t Pos = 0;
  int Depth = 0;
  std::string LocaleDecimalPoint;  // what strtold reads in the current C locale
  char LocaleSeparator;

  char Peek() const { return Text[Pos]; }
  bool AtEnd() const { return Text[Pos] == '\0'; }
  static bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= 32; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  bool IsSeparator(char c) const { return c == '.' || c == LocaleSeparator; }
  void SkipBlanks() {
    while (IsBlank(Peek())) ++Pos;
  }

  [[noreturn]] void Fail(int32_t code, const char* message) {
    if (NVCalcErrorProc proc = ErrorProc.load()) proc(code, message);
    throw Abandoned{};
  }

  [[noreturn]] void UnexpectedHere() {
    if (AtEnd()) Fail(CalcErrSyntax, "Unexpected end of expression");
    char msg[80];
    std::snprintf(msg, sizeof msg, "Unexpected character '%c' at position %zu", Peek(), Pos + 1);
    Fail(CalcErrSyntax, msg);
  }

  long double Checked(long double v) {
    if (!std::isfinite(v)) Fail(CalcErrOverflow, "Arithmetic overflow");
    return v;
  }

  // sum := product { ('+' | '-') product }
  long double Sum() {
    long double v = Product();
    for (;;) {
      char op = Peek();
      if (op != '+' && op != '-') return v;
      ++Pos;
      SkipBlanks();
      long double w = Product();
      v = Checked(op == '+' ? v + w : v - w);
    }
  }

  // product := signed { ('*' | '/') signed }
  long double Product() {
    long double v = Signed();
    for (;;) {
      char op = Peek();
      if (op != '*' && op != '/') return v;
      ++Pos;
      SkipBlanks();
      long double w = Signed();
      if (op == '/' && w == 0) Fail(CalcErrDivByZero, "Division by zero");
      v = Checked(op == '*' ? v * w : v / w);
    }
  }

  // signed := { '-' } primary; a loop, so a long run of signs costs no stack
  long double Signed() {
    bool negative = false;
    while (Peek() == '-') {
      negative = !negative;
      ++Pos;
      SkipBlanks();
    }
    long double v = Primary();
    return negative ? -v : v;
  }

  // primary := number | '(' sum ')'
  long double Primary() {
    if (Peek() == '(') {
      if (Depth >= CalcMaxNesting) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Too many nested parentheses at position %zu (at most %d)", Pos + 1,
                      static_cast<int>(CalcMaxNesting));
        Fail(CalcErrTooDeep, msg);
      }
      ++Pos;
      ++Depth;
      SkipBlanks();
      long double v = Sum();
      if (Peek() != ')') {
        if (AtEnd()) Fail(CalcErrSyntax, "Missing ')'");
        UnexpectedHere();
      }
      ++Pos;
      --Depth;
      SkipBlanks();
      return v;
    }
    return Number();
  }

  // number := digits [ sep { digit } ] | sep digits
  long double Number() {
    std::size_t start = Pos;
    std::string lexeme;
    while (IsDigit(Peek())) lexeme.push_back(Text[Pos++]);
    if (IsSeparator(Peek()) && (Pos > start || IsDigit(Text[Pos + 1]))) {
      ++Pos;
      lexeme += LocaleDecimalPoint;
      while (IsDigit(Peek())) lexeme.push_back(Text[Pos++]);
    }
    if (Pos == start) UnexpectedHere();
    long double v = std::strtold(lexeme.c_str(), nullptr);
    Checked(v);
    SkipBlanks();
    return v;
  }
};

}  // namespace

extern "C" NVCALC_API void SetCalcErrorProc(NVCalcErrorProc proc) { ErrorProc.store(proc); }

extern "C" NVCALC_API long double Calc(const char* expr, int32_t, int32_t, int32_t) {
  try {
    return Evaluator(expr).Run();
  } catch (const Abandoned&) {
    return std::numeric_limits<long double>::quiet_NaN();
  }
}
