// Extended evaluation: every operation of a formula with a 64-bit significand,
// rounding to nearest, and the faults that end the run.
#pragma once

#include <cstdint>
#include <limits>

#include "errors.h"

namespace console {

static_assert(std::numeric_limits<long double>::digits == 64,
              "extended evaluation needs a long double with a 64-bit significand (x86-64)");

// A fault is one of the error codes: IllegalFunctionCall, Overflow, DivisionByZero.
using Fault = ErrorCode;

struct Checked {
  long double value;  // meaningful only when fault is None
  Fault fault;
};

// The x87 control word of extended evaluation: a 64-bit significand, rounding to
// nearest, every exception masked. The inline steps of the formulas (console) rely
// on it, so a run sets it once at its start. Returns the word it replaced.
std::uint16_t SetExtendedControlWord();
void RestoreControlWord(std::uint16_t word);

// The logarithm and the power of the formulas' steps, under the control word the
// run set (SetExtendedControlWord); the x87 flags they raise stay raised. Neither
// ever yields an infinity or a not-a-number. An operand that is not finite never
// comes from a checked step; it is taken as an invalid operation (Overflow).
// Natural logarithm: ln 2 x log2 t; t of zero or below is IllegalFunctionCall.
Checked CheckedLnInRun(long double t);
// General power operation b^x by the base-2 method.
Checked CheckedPowInRun(long double b, long double x);

}  // namespace console
