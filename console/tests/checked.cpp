// The guard selects the 64-bit significand and rounding to nearest with every
// exception masked, and puts the caller's control word and x87 status flags back
// afterwards: the flags of one operation never reach the next.
#include "checked.h"

#include <cmath>
#include <cstdint>

namespace console {
namespace {

constexpr std::uint16_t kExceptionMasks = 0x003F;  // IM DM ZM OM UM PM
constexpr std::uint16_t kPrecisionMask = 0x0300;   // PC: 11 = 64-bit significand
constexpr std::uint16_t kRoundingMask = 0x0C00;    // RC: 00 = to nearest

class ExtendedScope {
 public:
  // Cheap on the common path: a control word that is already right is left alone,
  // and only the x87 flags are touched (the operations never use SSE).
  ExtendedScope() {
    asm volatile("fnstcw %0" : "=m"(saved_cw_));
    wanted_cw_ = static_cast<std::uint16_t>((saved_cw_ & ~kRoundingMask) | kPrecisionMask | kExceptionMasks);
    if (wanted_cw_ != saved_cw_) asm volatile("fldcw %0" : : "m"(wanted_cw_) : "memory");
    asm volatile("fnstsw %0" : "=m"(saved_sw_));
  }
  ~ExtendedScope() {
    std::uint16_t sw = 0;
    asm volatile("fnstsw %0" : "=m"(sw));
    const std::uint16_t before = saved_sw_ & kStatusFlags;
    if ((sw & kStatusFlags) != before) {
      if (before == 0) {
        asm volatile("fnclex" : : : "memory");
      } else {
        // The caller had flags of its own: put back exactly those.
        std::uint16_t env[14];
        asm volatile("fnstenv %0" : "=m"(env));
        env[2] = static_cast<std::uint16_t>((env[2] & ~kStatusFlags & ~0x8080) | before);
        asm volatile("fldenv %0" : : "m"(env) : "memory");
      }
    }
    if (wanted_cw_ != saved_cw_) asm volatile("fldcw %0" : : "m"(saved_cw_) : "memory");
  }
  ExtendedScope(const ExtendedScope&) = delete;
  ExtendedScope& operator=(const ExtendedScope&) = delete;

 private:
  static constexpr std::uint16_t kStatusFlags = 0x007F;  // IE DE ZE OE UE PE SF
  std::uint16_t saved_cw_ = 0;
  std::uint16_t wanted_cw_ = 0;
  std::uint16_t saved_sw_ = 0;
};

// Keeps the compiler from moving arithmetic on `v` out of the scope.
void Pin(long double& v) { asm volatile("" : "+t"(v)); }

bool Finite(long double v) { return std::isfinite(v); }
Checked Failed(Fault f) { return {0.0L, f}; }

template <typename Op>
Checked Binary(long double a, long double b, Op op) {
  if (!Finite(a) || !Finite(b)) return Failed(Fault::Overflow);
  ExtendedScope scope;
  Pin(a);
  Pin(b);
  long double r = op(a, b);
  Pin(r);
  if (!Finite(r)) return Failed(Fault::Overflow);  // invalid (a not-a-number) or an overflow
  return {r, Fault::None};
}

}  // namespace

Checked CheckedAdd(long double a, long double b) {
  return Binary(a, b, [](long double x, long double y) { return x + y; });
}

Checked CheckedSub(long double a, long double b) {
  return Binary(a, b, [](long double x, long double y) { return x - y; });
}

Checked CheckedMul(long double a, long double b) {
  return Binary(a, b, [](long double x, long double y) { return x * y; });
}

Checked CheckedDiv(long double a, long double b) {
  if (!Finite(a) || !Finite(b)) return Failed(Fault::Overflow);
  if (b == 0) return Failed(a == 0 ? Fault::Overflow : Fault::DivisionByZero);  // 0 / 0 is invalid
  return Binary(a, b, [](long double x, long double y) { return x / y; });
}

Checked CheckedLn(long double t) {
  ExtendedScope scope;
  return CheckedLnInRun(t);
}

Checked CheckedPow(long double b, long double x) {
  ExtendedScope scope;
  return CheckedPowInRun(b, x);
}

CheckedSingle CheckedStore(long double v) {
  // 2^128 - 2^103 lies halfway between the largest single value and 2^128, so
  // it and everything above round beyond the single range.
  constexpr long double kLimit = 0x1p128L - 0x1p103L;
  if (!Finite(v) || std::fabs(v) >= kLimit) return {0.0f, Fault::Overflow};
  ExtendedScope scope;
  Pin(v);
  float s = static_cast<float>(v);  // FSTP m32: one rounding, to nearest even
  asm volatile("" : "+m"(s));
  return {s, Fault::None};
}

}  // namespace console
