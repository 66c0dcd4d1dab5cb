// The checked operations of extended evaluation, each under its own guard whatever
// the caller's control word: the reference that the formulas' inline steps and the
// run's logarithm and power are tested against. None of them ever yields an
// infinity or a not-a-number; an operand that is not finite is an invalid operation
// (Overflow). Faults rank invalid, then division by zero, then overflow.
#pragma once

#include "extended.h"

namespace console {

struct CheckedSingle {
  float value;  // meaningful only when fault is None
  Fault fault;
};

Checked CheckedAdd(long double a, long double b);
Checked CheckedSub(long double a, long double b);
Checked CheckedMul(long double a, long double b);
Checked CheckedDiv(long double a, long double b);
Checked CheckedLn(long double t);
Checked CheckedPow(long double b, long double x);
// Store as a single value: round to nearest even; 2^128 - 2^103 or more in magnitude
// is Overflow; tiny values become subnormal or zero silently.
CheckedSingle CheckedStore(long double v);

}  // namespace console
