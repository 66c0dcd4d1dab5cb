// Extended evaluation: every operation of a formula with a 64-bit significand,
// rounding to nearest, and the faults that end the run.
#pragma once

#include <limits>

namespace console {

static_assert(std::numeric_limits<long double>::digits == 64,
              "extended evaluation needs a long double with a 64-bit significand (x86-64)");

// Error codes of the faults, as the message catalogue numbers them.
enum class Fault : int {
  None = 0,
  IllegalFunctionCall = 5,  // logarithm or power outside its domain
  Overflow = 6,             // overflow, or an invalid operation such as 0 / 0
  DivisionByZero = 11,      // a non-zero number divided by zero
};

struct Checked {
  long double value;  // meaningful only when fault is None
  Fault fault;
};

struct CheckedSingle {
  float value;  // meaningful only when fault is None
  Fault fault;
};

// The checked operations. None of them ever yields an infinity or a not-a-number.
// An operand that is not finite never comes from a checked step; it is taken as an
// invalid operation (Overflow). Faults rank invalid, then division by zero, then overflow.
Checked CheckedAdd(long double a, long double b);
Checked CheckedSub(long double a, long double b);
Checked CheckedMul(long double a, long double b);
Checked CheckedDiv(long double a, long double b);
// Natural logarithm: ln 2 x log2 t; t of zero or below is IllegalFunctionCall.
Checked CheckedLn(long double t);
// General power operation b^x by the base-2 method.
Checked CheckedPow(long double b, long double x);
// Store as a single value: round to nearest even; 2^128 - 2^103 or more in magnitude
// is Overflow; tiny values become subnormal or zero silently.
CheckedSingle CheckedStore(long double v);

}  // namespace console
