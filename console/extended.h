// Extended evaluation: every operation of a formula with a 64-bit significand,
// rounding to nearest, and the faults that end the run.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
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

// The logarithm and the power, inline so that a formula's values stay in the x87
// registers: an extended value handed through memory costs a slow store and load.
//
// Faults are found from the values themselves, in the order invalid operation,
// division by zero, overflow. With exceptions masked and rounding to nearest, an
// operation overflows exactly when it yields an infinity, and an invalid one
// yields a not-a-number; neither is ever handed back. Underflow is gradual and
// silent.
//
// They use the x87 instructions of their method:
//   FLDLN2   push ln 2
//   FYL2X    st(1) * log2 st(0), pops
//   F2XM1    2^st(0) - 1, for |st(0)| <= 1
//   FSCALE   st(0) * 2^trunc(st(1))
namespace x87 {

// Keeps the compiler from moving arithmetic on `v` across the steps around it: the
// value passes through an opaque step.
inline void Pin(long double& v) { asm volatile("" : "+t"(v)); }

inline Checked Ok(long double v) { return {v, Fault::None}; }
inline Checked Failed(Fault f) { return {0.0L, f}; }

// v - v is zero for a finite v and not a number otherwise: cheaper on the x87 unit
// than comparing the magnitude with the largest extended value, an 80-bit load.
inline bool Finite(long double v) {
  long double z = v - v;
  return z == z;
}

// The result of an operation on finite operands.
inline Checked Result(long double r) {
  if (!Finite(r)) return Failed(Fault::Overflow);  // an invalid operation or an overflow
  return Ok(r);
}

// The fields of an x87 extended value: a 64-bit significand with an explicit
// leading bit, and a 15-bit biased exponent beside the sign.
struct ExtendedBits {
  std::uint64_t significand;
  int exponent;  // unbiased, for normal values
};

inline ExtendedBits Bits(long double v) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &v, sizeof raw);
  ExtendedBits bits{};
  std::memcpy(&bits.significand, raw, sizeof bits.significand);
  std::uint16_t sign_exponent = 0;
  std::memcpy(&sign_exponent, raw + 8, sizeof sign_exponent);
  bits.exponent = static_cast<int>(sign_exponent & 0x7FFF) - 16383;
  return bits;
}

// For an exponent of the power with a negative base: whether it is whole with a
// magnitude below 2^64, and if so whether it is odd. Decided on the significand:
// x = significand * 2^(exponent - 63), whole when no bit below the unit is set.
struct Whole {
  bool whole;
  bool odd;
};

inline Whole WholeBelow2To64(long double x) {
  ExtendedBits bits = Bits(x);
  if (bits.exponent < 0 || bits.exponent >= 64) return {false, false};  // a fraction, or 2^64 or more
  int unit = 63 - bits.exponent;                                        // position of the bit worth 1
  std::uint64_t below = unit == 0 ? 0 : bits.significand & ((std::uint64_t{1} << unit) - 1);
  if (below != 0) return {false, false};
  return {true, ((bits.significand >> unit) & 1) != 0};
}

// x * log2 b for b > 0, rounded once.
inline long double YLog2(long double x, long double b) {
  long double y;
  asm("fyl2x" : "=t"(y) : "0"(b), "u"(x) : "st(1)");
  return y;
}

// 2^y for 0 < |y| < 16384: the square of 2^(f / 2), scaled by 2^n, with n the
// whole part and f the fraction of |y|; inverted for a negative y.
inline Checked TwoToThe(long double y) {
  long double a = std::fabs(y);
  long double n = std::trunc(a);
  long double half = (a - n) / 2;  // exact: 0 <= half < 1/2
  long double m;
  asm("f2xm1" : "=t"(m) : "0"(half));
  long double p = m + 1;
  long double square = p * p;
  long double r;
  asm("fscale" : "=t"(r) : "0"(square), "u"(n));
  Pin(r);
  if (!Finite(r)) return Failed(Fault::Overflow);  // the square is positive: an infinity
  if (y < 0) r = 1 / r;
  Pin(r);
  return Ok(r);
}

// b^x for b > 0.
inline Checked PositivePower(long double b, long double x) {
  long double y = YLog2(x, b);
  Pin(y);
  if (std::isnan(y)) return Failed(Fault::Overflow);
  if (std::fabs(y) >= 16384) return y > 0 ? Failed(Fault::Overflow) : Ok(0.0L);
  if (y == 0) return Ok(1.0L);
  return TwoToThe(y);
}

// The logarithm and the power under the control word in force.
inline Checked Ln(long double t) {
  Pin(t);
  long double r;
  asm("fldln2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(t) : "st(1)");
  Pin(r);
  return Result(r);
}

inline Checked Pow(long double b, long double x) {
  Pin(b);
  if (b > 0) return PositivePower(b, x);
  if (x == 0) return Ok(1.0L);
  Whole w = WholeBelow2To64(x);
  if (!w.whole) return Failed(Fault::IllegalFunctionCall);
  Checked r = PositivePower(-b, x);
  if (r.fault == Fault::None && w.odd) r.value = -r.value;
  return r;
}

}  // namespace x87

// The logarithm and the power of the formulas' steps, under the control word the
// run set (SetExtendedControlWord); the x87 flags they raise stay raised. Neither
// ever yields an infinity or a not-a-number. An operand that is not finite never
// comes from a checked step; it is taken as an invalid operation (Overflow).
// Natural logarithm: ln 2 x log2 t; t of zero or below is IllegalFunctionCall.
inline Checked CheckedLnInRun(long double t) {
  if (!x87::Finite(t)) return x87::Failed(Fault::Overflow);
  if (t <= 0) return x87::Failed(Fault::IllegalFunctionCall);
  return x87::Ln(t);
}
// General power operation b^x by the base-2 method.
inline Checked CheckedPowInRun(long double b, long double x) {
  if (!x87::Finite(b) || !x87::Finite(x)) return x87::Failed(Fault::Overflow);
  if (b == 0) {
    if (x == 0) return x87::Ok(1.0L);
    return x > 0 ? x87::Ok(0.0L) : x87::Failed(Fault::IllegalFunctionCall);
  }
  return x87::Pow(b, x);
}

}  // namespace console
