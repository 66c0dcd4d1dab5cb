// Extended evaluation: the faults and their codes, silent underflow, the store,
// and the logarithm and power by their base-2 method.
#include "checked.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>

namespace console {
namespace {

// This is 2^16384 - 2^16320. Its significand is all ones and therefore odd, so a tie just above it
// rounds up, out of the range.
constexpr long double kMax = std::numeric_limits<long double>::max();
constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
// Half and a quarter of the unit in the last place of kMax (2^16320).
constexpr long double kHalfUlpOfMax = 0x1p16319L;
// Less than half a unit, so adding it to kMax must round back to kMax.
constexpr long double kQuarterUlpOfMax = 0x1p16318L;
// The largest single is 2^128 - 2^104 and the next step would be 2^128; this is the midpoint. The
// tie goes to the even neighbour, 2^128, so the limit itself already overflows.
constexpr long double kStoreLimit = 0x1p128L - 0x1p103L;

// The caller's traps for overflow, division by zero, invalid operation and underflow:
// glibc's call, or the x87 control word itself where the C library has none.
void TrapFaults(bool on) {
#if defined(__GLIBC__)
  // Inexact is left out: almost any rounded result raises it, so ordinary arithmetic would trap.
  // The call only adds traps and clears no pending flag, so the caller clears the flags first.
  if (on)
    feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID | FE_UNDERFLOW);
  else
    fedisableexcept(FE_ALL_EXCEPT);
#else
  // The flags are cleared before the new word is loaded, because a pending flag whose mask is
  // lifted would trap at the next waiting x87 instruction. 0x001D lifts the masks of invalid,
  // division by zero, overflow and underflow, and leaves denormal and inexact masked; 0x003F masks
  // all six again.
  std::uint16_t cw;
  asm volatile("fnclex\n\tfnstcw %0" : "=m"(cw));
  cw = on ? static_cast<std::uint16_t>(cw & ~0x001D) : static_cast<std::uint16_t>(cw | 0x003F);
  asm volatile("fldcw %0" : : "m"(cw));
#endif
}

// The tests compare these texts rather than the enum values, so that a failure prints the name and
// code of the fault. A value without a case of its own shows as a question mark.
const char* Name(Fault f) {
  switch (f) {
    case Fault::None: return "None";
    case Fault::IllegalFunctionCall: return "IllegalFunctionCall(5)";
    case Fault::Overflow: return "Overflow(6)";
    case Fault::DivisionByZero: return "DivisionByZero(11)";
    default: return "?";
  }
}

// ---------------------------------------------------------------------------
// Faults of the four operations

enum class Op { Add, Sub, Mul, Div };

// Lets one table mix the four operations. The abort is reached only by a value that is none of the
// enumerators.
Checked Apply(Op op, long double a, long double b) {
  switch (op) {
    case Op::Add: return CheckedAdd(a, b);
    case Op::Sub: return CheckedSub(a, b);
    case Op::Mul: return CheckedMul(a, b);
    case Op::Div: return CheckedDiv(a, b);
  }
  std::abort();
}

// Rows that expect a fault put 0 in the value, and the test does not look at it.
struct ArithmeticCase {
  const char* what;
  Op op;
  long double a, b;
  Fault fault;
  long double value;  // when fault is None
};

TEST(ExtendedArithmetic, FaultsAndTheirCodes) {
  // The zero divisors cover both signs, since -0 compares equal to 0 and must fault alike. 1 /
  // 2^-16440 would be 2^16440, beyond the range that ends below 2^16384. The last row fixes the
  // order of the checks in CheckedDiv: operands are tested for being finite before the divisor is
  // tested for zero, so the not-a-number wins over the division by zero.
  const ArithmeticCase cases[] = {
      {"0 / 0 is invalid, reported as overflow", Op::Div, 0.0L, 0.0L, Fault::Overflow, 0},
      {"-0 / 0", Op::Div, -0.0L, 0.0L, Fault::Overflow, 0},
      {"0 / -0", Op::Div, 0.0L, -0.0L, Fault::Overflow, 0},
      {"1 / 0", Op::Div, 1.0L, 0.0L, Fault::DivisionByZero, 0},
      {"-5 / -0", Op::Div, -5.0L, -0.0L, Fault::DivisionByZero, 0},
      {"a subnormal dividend / 0", Op::Div, 0x1p-16440L, 0.0L, Fault::DivisionByZero, 0},
      {"600000 / 0", Op::Div, 600000.0L, 0.0L, Fault::DivisionByZero, 0},
      {"max / 0.5 overflows", Op::Div, kMax, 0.5L, Fault::Overflow, 0},
      {"1 / a subnormal overflows", Op::Div, 1.0L, 0x1p-16440L, Fault::Overflow, 0},
      {"0 / 5", Op::Div, 0.0L, 5.0L, Fault::None, 0.0L},
      {"1 / 4", Op::Div, 1.0L, 4.0L, Fault::None, 0.25L},
      {"max + max", Op::Add, kMax, kMax, Fault::Overflow, 0},
      {"-max + -max", Op::Add, -kMax, -kMax, Fault::Overflow, 0},
      {"max + half an ulp rounds to 2^16384", Op::Add, kMax, kHalfUlpOfMax, Fault::Overflow, 0},
      {"max + a quarter ulp rounds back to max", Op::Add, kMax, kQuarterUlpOfMax, Fault::None, kMax},
      {"max - -max", Op::Sub, kMax, -kMax, Fault::Overflow, 0},
      {"-max - half an ulp", Op::Sub, -kMax, kHalfUlpOfMax, Fault::Overflow, 0},
      {"max - max", Op::Sub, kMax, kMax, Fault::None, 0.0L},
      {"max * 2", Op::Mul, kMax, 2.0L, Fault::Overflow, 0},
      {"2^8192 * 2^8192 reaches 2^16384", Op::Mul, 0x1p8192L, 0x1p8192L, Fault::Overflow, 0},
      {"2^8191 * 2^8192 is in range", Op::Mul, 0x1p8191L, 0x1p8192L, Fault::None, 0x1p16383L},
      {"-max * max", Op::Mul, -kMax, kMax, Fault::Overflow, 0},
      {"an infinite operand is invalid", Op::Add, kInf, 1.0L, Fault::Overflow, 0},
      {"a not-a-number operand is invalid", Op::Mul, kNaN, 0.0L, Fault::Overflow, 0},
      {"not-a-number / 0 is invalid first", Op::Div, kNaN, 0.0L, Fault::Overflow, 0},
  };
  for (const ArithmeticCase& c : cases) {
    SCOPED_TRACE(c.what);
    Checked r = Apply(c.op, c.a, c.b);
    EXPECT_STREQ(Name(r.fault), Name(c.fault));
    if (c.fault == Fault::None) {
      // Exact equality is right here, as each expected value is representable. It does not tell -0
      // from +0; the signs of zeros are tested further down.
      EXPECT_EQ(r.value, c.value);
      EXPECT_TRUE(std::isfinite(r.value));
    }
  }
}

TEST(ExtendedArithmetic, SixtyFourBitSignificandRoundingToNearestEven) {
  // 2^-63 is the last place of 1 in a 64-bit significand: it is kept.
  EXPECT_EQ(CheckedAdd(1.0L, 0x1p-63L).value, 1.0L + 0x1p-63L);
  // Guards the line above: with a shorter significand, 1 + 2^-63 would be 1 on both sides and the
  // equality would hold for the wrong reason.
  EXPECT_NE(CheckedAdd(1.0L, 0x1p-63L).value, 1.0L);
  // Half of it is a tie, rounded to the even significand.
  EXPECT_EQ(CheckedAdd(1.0L, 0x1p-64L).value, 1.0L);
  // The same tie from an odd significand: the sum lies midway between 1 + 2^-63 and 1 + 2^-62, and
  // the even one is now the upper. Together with the line above this tells ties-to-even from
  // rounding ties down or up.
  EXPECT_EQ(CheckedAdd(1.0L + 0x1p-63L, 0x1p-64L).value, 1.0L + 0x1p-62L);
}

TEST(ExtendedArithmetic, TinyResultsBecomeSubnormalOrZeroSilently) {
  struct Case {
    const char* what;
    Op op;
    long double a, b;
    long double value;
    bool subnormal;
  };
  // The least normal value is 2^-16382 and the least subnormal 2^-16445. So 2^-16440 survives as a
  // subnormal, 2^-17000 vanishes, and 2^-16446 is exactly half the least subnormal, a tie that
  // goes to zero.
  const Case cases[] = {
      {"2^-10000 * 2^-6440 is subnormal", Op::Mul, 0x1p-10000L, 0x1p-6440L, 0x1p-16440L, true},
      {"2^-10000 * 2^-7000 is zero", Op::Mul, 0x1p-10000L, 0x1p-7000L, 0.0L, false},
      {"2^-16382 / 4 is subnormal", Op::Div, 0x1p-16382L, 4.0L, 0x1p-16384L, true},
      {"2^-16445 / 2 ties to even zero", Op::Div, 0x1p-16445L, 2.0L, 0.0L, false},
      {"a difference of neighbours near the least normal", Op::Sub, 0x1p-16382L + 0x1p-16445L, 0x1p-16382L,
       0x1p-16445L, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checked r = Apply(c.op, c.a, c.b);
    ASSERT_EQ(r.fault, Fault::None);
    EXPECT_EQ(r.value, c.value);
    // Equality with 0 would also accept -0, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(r.value));
    EXPECT_EQ(std::fpclassify(r.value) == FP_SUBNORMAL, c.subnormal);
  }
  // Underflow keeps the sign of the product, though the magnitude is lost.
  Checked negative = CheckedMul(-0x1p-10000L, 0x1p-7000L);
  ASSERT_EQ(negative.fault, Fault::None);
  EXPECT_EQ(negative.value, 0.0L);
  EXPECT_TRUE(std::signbit(negative.value)) << "a tiny negative result is a negative zero";
}

// ---------------------------------------------------------------------------
// The floating-point environment around an operation

std::uint16_t ControlWord() {
  std::uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

// Loads all fields at once, so callers change the bits they need in a word read before and load
// the result. The memory clobber keeps the compiler from moving memory accesses across the switch.
void SetControlWord(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw) : "memory"); }

TEST(ExtendedEnvironment, WorksInExtendedPrecisionWhateverTheCallerSet) {
  const std::uint16_t before = ControlWord();
  // Precision field 10 selects a 53-bit significand, under which 1 + 2^-63 would collapse to 1.
  const std::uint16_t double_precision = static_cast<std::uint16_t>((before & ~0x0300) | 0x0200);
  // Rounding field 11 selects truncation; the precision stays as it was, so this word tests the
  // rounding alone.
  const std::uint16_t toward_zero = static_cast<std::uint16_t>(before | 0x0C00);
  // The expected values, formed under the default control word.
  const long double one_and_last_place = 1.0L + 0x1p-63L;
  const long double third_expected = 1.0L / 3.0L;
  for (std::uint16_t cw : {double_precision, toward_zero}) {
    SetControlWord(cw);
    Checked sum = CheckedAdd(1.0L, 0x1p-63L);
    Checked third = CheckedDiv(1.0L, 3.0L);
    // The value lies between the singles 1 + 2^-23 and 1 + 2^-22, a little above the midpoint
    // because of the 2^-40. Rounding to nearest gives the upper one, truncation the lower, so the
    // result shows which rounding was in force.
    CheckedSingle stored = CheckedStore(1.0L + 0x1p-23L + 0x1p-24L + 0x1p-40L);
    const std::uint16_t after = ControlWord();
    // Put back before the expectations, so that the comparisons and the test library do not run
    // under the altered word.
    SetControlWord(before);
    EXPECT_EQ(after, cw) << "the caller's control word is put back";
    EXPECT_EQ(sum.value, one_and_last_place);
    EXPECT_EQ(third.value, third_expected);
    EXPECT_EQ(stored.value, 1.0f + 0x1p-22f) << "rounded to nearest, not toward zero";
  }
}

// The start of a run sets the unit itself: a start-up that left a 53-bit
// significand (as some platforms' do), another rounding and traps on changes no long
// double of the program.
TEST(ExtendedEnvironment, TheRunsControlWordUndoesWhatTheStartUpChose) {
  const std::uint16_t before = ControlWord();
  asm volatile("fnclex");  // a flag left pending would trap at once
  // 0x0F3F clears the exception masks, the precision and the rounding field. Then 53-bit precision
  // and truncation are set, and only inexact is masked, so the other five exceptions would trap.
  const std::uint16_t start_up = static_cast<std::uint16_t>((before & ~0x0F3F) | 0x0200 | 0x0C00 | 0x0020);
  SetControlWord(start_up);
  const std::uint16_t replaced = SetExtendedControlWord();
  const std::uint16_t set = ControlWord();
  // Volatile forces the division to happen at run time, under the word just set; with plain
  // constants the compiler could work out the quotient itself.
  volatile long double one = 1.0L, three = 3.0L;
  const long double third = one / three;
  SetControlWord(before);
  EXPECT_EQ(replaced, start_up);
  // 0x033F means six masks set, precision 11 for 64 bits and rounding 00 for nearest. The bits
  // outside 0x0F3F are ignored, since they belong to none of these fields.
  EXPECT_EQ(set & 0x0F3F, 0x033F) << std::hex << set;
  EXPECT_EQ(third, 1.0L / 3.0L);
  // One third has no finite binary form, so 64 bits hold more of it than a double can. If the unit
  // had still rounded to 53 bits, the cast would change nothing and the two would be equal.
  EXPECT_NE(static_cast<double>(third), third) << "more than a double's 53 bits";
}

TEST(ExtendedEnvironment, StatusFlagsDoNotLeakAndTrapsStayOff) {
  // Exception flags are sticky: one left by earlier arithmetic would be blamed on the operations
  // below.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(CheckedMul(kMax, 2.0L).fault, Fault::Overflow);
  // CheckedDiv answers this one before it divides, so no flag is raised at all; the
  // multiplications around it do raise flags that the guard must remove.
  EXPECT_EQ(CheckedDiv(1.0L, 0.0L).fault, Fault::DivisionByZero);
  EXPECT_EQ(CheckedMul(0x1p-10000L, 0x1p-7000L).fault, Fault::None);
  EXPECT_EQ(CheckedPow(2.0L, 20000.0L).fault, Fault::Overflow);
  EXPECT_EQ(CheckedLn(3.0L).fault, Fault::None);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << "no flag of an operation is left behind";

  // A flag the caller had raised is still there afterwards.
  std::feraiseexcept(FE_INEXACT);
  // The product raises overflow as well as inexact. The guard has to drop the first and keep the
  // second, so clearing everything would fail the next line.
  EXPECT_EQ(CheckedMul(kMax, 2.0L).fault, Fault::Overflow);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
  // Done before the traps go on, because a flag still pending for an unmasked exception would
  // raise a signal at the next waiting x87 instruction.
  std::feclearexcept(FE_ALL_EXCEPT);

  // With the caller's traps on, an operation still faults by its result, not by a signal.
  TrapFaults(true);
  // The four results are collected first and judged after the traps are off, so that no code of
  // the test library runs with them on. Unguarded, the first product would end the test with a
  // signal.
  Checked overflow = CheckedMul(kMax, 2.0L);
  Checked cancel = CheckedSub(kMax, kMax);
  Checked tiny = CheckedMul(0x1p-10000L, 0x1p-7000L);
  // y is about -5000 * 3.3219 = -16610, below -16384, so the answer is 0 without a fault.
  Checked power = CheckedPow(10.0L, -5000.0L);
  TrapFaults(false);
  EXPECT_EQ(overflow.fault, Fault::Overflow);
  EXPECT_EQ(cancel.fault, Fault::None);
  EXPECT_EQ(tiny.fault, Fault::None);
  EXPECT_EQ(power.fault, Fault::None);
  EXPECT_EQ(power.value, 0.0L);
}

// ---------------------------------------------------------------------------
// Store as a single value

TEST(ExtendedStore, OverflowLimitAndRounding) {
  constexpr float kSingleMax = std::numeric_limits<float>::max();
  constexpr float kSingleTiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    const char* what;
    long double v;
    Fault fault;
    float value;
  };
  // Singles just under 2^128 are 2^104 apart, extended values 2^64. This is therefore the limit
  // less 2^64, the closest value that must still round down to the largest single.
  const long double just_below = std::nextafter(kStoreLimit, 0.0L);
  // The row with 2^-60 catches double rounding: going through a double would lose the 2^-60, leave
  // an exact tie and give 1 instead of 1 + 2^-23. Among the subnormals the step is 2^-149, so 1.5
  // and 2.5 steps are ties and both go to 2 steps, once up and once down.
  const Case cases[] = {
      {"2^128 - 2^103 overflows", kStoreLimit, Fault::Overflow, 0},
      {"-(2^128 - 2^103) overflows", -kStoreLimit, Fault::Overflow, 0},
      {"just below the limit is the largest single", just_below, Fault::None, kSingleMax},
      {"just above minus the limit", -just_below, Fault::None, -kSingleMax},
      {"the largest single itself", static_cast<long double>(kSingleMax), Fault::None, kSingleMax},
      {"1e39 overflows", 1e39L, Fault::Overflow, 0},
      {"the largest extended value overflows", kMax, Fault::Overflow, 0},
      {"an infinity is never stored", kInf, Fault::Overflow, 0},
      {"a not-a-number is never stored", kNaN, Fault::Overflow, 0},
      {"1 + 2^-24 ties to even 1", 1.0L + 0x1p-24L, Fault::None, 1.0f},
      {"1 + 3 * 2^-24 ties to even 1 + 2^-22", 1.0L + 0x3p-24L, Fault::None, 1.0f + 0x1p-22f},
      {"1 + 2^-24 + 2^-60 rounds up", 1.0L + 0x1p-24L + 0x1p-60L, Fault::None, 1.0f + 0x1p-23f},
      {"0.0001 in extended gives the single nearest it", 0.0001L, Fault::None, 0.0001f},
      {"2^-149 is the least subnormal", 0x1p-149L, Fault::None, kSingleTiny},
      {"1.5 * 2^-149 ties to even 2^-148", 0x3p-150L, Fault::None, 0x1p-148f},
      {"2.5 * 2^-149 ties to even 2^-148", 0x5p-150L, Fault::None, 0x1p-148f},
      {"a bit more than 2^-150 rounds up to 2^-149", 0x1p-150L + 0x1p-200L, Fault::None, kSingleTiny},
      {"below the least normal single", 0x1.8p-127L, Fault::None, 0x1.8p-127f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedSingle r = CheckedStore(c.v);
    EXPECT_STREQ(Name(r.fault), Name(c.fault));
    if (c.fault == Fault::None) {
      // The expected values are singles themselves, so the match must be exact.
      EXPECT_EQ(r.value, c.value);
      EXPECT_TRUE(std::isfinite(r.value));
    }
  }
}

TEST(ExtendedStore, TinyValuesBecomeZerosOfTheirSign) {
  // 2^-150 is half the least single, a tie that goes to the even zero; the others lie far below
  // it. The last is the least extended value, so the store must cope with a subnormal operand too.
  for (long double v : {0x1p-150L, 0x1p-200L, 0x1p-16440L, 0x1p-16445L}) {
    // The trace shows the exponent because the smaller values would themselves print as 0 once
    // converted to double.
    SCOPED_TRACE(static_cast<double>(std::log2(v)));
    CheckedSingle positive = CheckedStore(v);
    CheckedSingle negative = CheckedStore(-v);
    ASSERT_EQ(positive.fault, Fault::None);
    ASSERT_EQ(negative.fault, Fault::None);
    EXPECT_EQ(positive.value, 0.0f);
    EXPECT_FALSE(std::signbit(positive.value));
    EXPECT_EQ(negative.value, 0.0f);
    EXPECT_TRUE(std::signbit(negative.value));
  }
}

// ---------------------------------------------------------------------------
// Natural logarithm

TEST(ExtendedLn, OutsideTheDomain) {
  // The negative values run from the least to the greatest magnitude, so a domain check that loses
  // tiny operands or overflows on large ones would show.
  for (long double t : {0.0L, -0.0L, -1.0L, -0x1p-16445L, -kMax}) {
    SCOPED_TRACE(static_cast<double>(t));
    EXPECT_EQ(CheckedLn(t).fault, Fault::IllegalFunctionCall);
  }
  // A not-a-number fails each ordered comparison, so a test for t <= 0 alone would let it through.
  // Both operands here count as invalid rather than as outside the domain.
  EXPECT_EQ(CheckedLn(kNaN).fault, Fault::Overflow);
  EXPECT_EQ(CheckedLn(kInf).fault, Fault::Overflow);
}

TEST(ExtendedLn, LnTwoTimesLogTwo) {
  struct Case {
    long double t;
    long double value;
    long double tolerance;
  };
  // More digits than 64 bits hold, so the constant is rounded once, to the nearest extended value.
  const long double ln2 = 0.6931471805599453094172321214581765680755L;
  // The tolerances follow the last place of each result: 2^-63 is one unit at 1, 2^-61 two units
  // at 2.3, and 1e-14 about eleven units at 11356, where a unit is 2^-50.
  const Case cases[] = {
      {1.0L, 0.0L, 0.0L},
      {2.0L, ln2, 0.0L},        // log2 2 is exactly 1: the result is ln 2 itself
      {0.25L, -2 * ln2, 0.0L},  // likewise exact
      {2.718281828459045235360287471352662497757L, 1.0L, 0x1p-63L},
      {10.0L, 2.302585092994045684017991454684364208L, 0x1p-61L},
      {kMax, 11356.52340629414394949187686790L, 1e-14L},
      {0x1p-16445L, -16445 * ln2, 1e-14L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.t));
    Checked r = CheckedLn(c.t);
    ASSERT_EQ(r.fault, Fault::None);
    // Not strictly less: the rows with tolerance 0 demand equality.
    EXPECT_LE(std::fabs(r.value - c.value), c.tolerance) << static_cast<double>(r.value - c.value);
  }
}

// ---------------------------------------------------------------------------
// General power operation

TEST(ExtendedPow, DomainAndSpecialCases) {
  struct Case {
    const char* what;
    long double b, x;
    Fault fault;
    long double value;
  };
  // A negative base needs a whole exponent, and its last bit gives the sign. 2^63 + 1 still holds
  // its unit bit and is odd; 2^62 + 0.5 ends in a half and is refused; from 2^64 on the unit bit
  // no longer fits, and the exponent is refused though it is whole. 2^-16384 could be held as a
  // subnormal, but the method cuts off at |y| = 16384 and gives 0.
  const Case cases[] = {
      {"0^0", 0.0L, 0.0L, Fault::None, 1.0L},
      {"0^2", 0.0L, 2.0L, Fault::None, 0.0L},
      {"0^0.5", 0.0L, 0.5L, Fault::None, 0.0L},
      {"0^-1", 0.0L, -1.0L, Fault::IllegalFunctionCall, 0},
      {"-0^-1", -0.0L, -1.0L, Fault::IllegalFunctionCall, 0},
      {"(-2)^0", -2.0L, 0.0L, Fault::None, 1.0L},
      {"(-2)^2", -2.0L, 2.0L, Fault::None, 4.0L},
      {"(-2)^3", -2.0L, 3.0L, Fault::None, -8.0L},
      {"(-2)^-1", -2.0L, -1.0L, Fault::None, -0.5L},
      {"(-2)^-2", -2.0L, -2.0L, Fault::None, 0.25L},
      {"(-2)^0.5", -2.0L, 0.5L, Fault::IllegalFunctionCall, 0},
      {"(-8)^(1/3)", -8.0L, 1.0L / 3.0L, Fault::IllegalFunctionCall, 0},
      {"(-2)^-0.5", -2.0L, -0.5L, Fault::IllegalFunctionCall, 0},
      // Whole or not, decided on the last bit of the significand.
      {"(-1)^(2^62 + 0.5)", -1.0L, 0x1p62L + 0.5L, Fault::IllegalFunctionCall, 0},
      {"(-1)^(2^63 + 1) is odd", -1.0L, 0x1p63L + 1.0L, Fault::None, -1.0L},
      {"(-1)^2^63 is even", -1.0L, 0x1p63L, Fault::None, 1.0L},
      {"(-1)^(2^64 - 1) is odd", -1.0L, 0x1p64L - 1.0L, Fault::None, -1.0L},
      {"(-1)^-(2^64 - 1) is odd", -1.0L, -(0x1p64L - 1.0L), Fault::None, -1.0L},
      {"(-1)^2^64 is too large", -1.0L, 0x1p64L, Fault::IllegalFunctionCall, 0},
      {"(-1)^-2^64 is too large", -1.0L, -0x1p64L, Fault::IllegalFunctionCall, 0},
      {"(-1)^2^100", -1.0L, 0x1p100L, Fault::IllegalFunctionCall, 0},
      // Exact powers of two come out exact: f is zero, 2^0 squared is 1.
      {"2^10", 2.0L, 10.0L, Fault::None, 1024.0L},
      {"4^-1.5", 4.0L, -1.5L, Fault::None, 0.125L},
      {"1^x is 1 since y is 0", 1.0L, 1e4000L, Fault::None, 1.0L},
      {"b^0", 5.0L, 0.0L, Fault::None, 1.0L},
      // |y| = 16384 and beyond.
      {"2^16384 overflows", 2.0L, 16384.0L, Fault::Overflow, 0},
      {"10^5000 overflows", 10.0L, 5000.0L, Fault::Overflow, 0},
      {"0.5^-16384 overflows", 0.5L, -16384.0L, Fault::Overflow, 0},
      {"(-2)^16385 overflows", -2.0L, 16385.0L, Fault::Overflow, 0},
      {"max^2 overflows", kMax, 2.0L, Fault::Overflow, 0},
      {"2^-16384 gives 0", 2.0L, -16384.0L, Fault::None, 0.0L},
      {"10^-5000 gives 0", 10.0L, -5000.0L, Fault::None, 0.0L},
      {"(-2)^-16385 gives 0", -2.0L, -16385.0L, Fault::None, 0.0L},
      {"2^16383", 2.0L, 16383.0L, Fault::None, 0x1p16383L},
      {"2^-16383 is subnormal", 2.0L, -16383.0L, Fault::None, 0x1p-16383L},
      // Operands that never come from a checked step.
      {"an infinite exponent", 2.0L, kInf, Fault::Overflow, 0},
      {"a not-a-number base", kNaN, 2.0L, Fault::Overflow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checked r = CheckedPow(c.b, c.x);
    EXPECT_STREQ(Name(r.fault), Name(c.fault));
    if (c.fault == Fault::None) {
      // Equality can be asked for because the rows without a fault have a whole y, or are settled
      // without the logarithm. A zero of either sign passes.
      EXPECT_EQ(r.value, c.value);
      EXPECT_TRUE(std::isfinite(r.value));
    }
  }
}

TEST(ExtendedPow, NearTheEndsOfTheRange) {
  // Just inside |y| < 16384: 2^16383.5 = 2^16383 * sqrt 2 is finite.
  Checked big = CheckedPow(2.0L, 16383.5L);
  ASSERT_EQ(big.fault, Fault::None);
  // The value is far beyond a double, so it is first divided by 2^16383, which is exact and leaves
  // about 1.4142.
  EXPECT_NEAR(static_cast<double>(big.value / 0x1p16383L), std::sqrt(2.0), 1e-15);

  // 1 / 2^16383.5 is below the least normal value: subnormal, without a fault.
  Checked small = CheckedPow(2.0L, -16383.5L);
  ASSERT_EQ(small.fault, Fault::None);
  // The least normal value is 2^-16382, and this result is about 2^-16383.5.
  EXPECT_EQ(std::fpclassify(small.value), FP_SUBNORMAL);
  // A subnormal of this size keeps about 62 bits, so its rounding error stays far below the
  // tolerance. Scaling up by 2^16383 is exact and gives about 0.7071.
  EXPECT_NEAR(static_cast<double>(small.value * 0x1p16383L), 1 / std::sqrt(2.0), 1e-15);
}

TEST(ExtendedPow, AgreesWithThePowerWithinTheMethodsError) {
  // Rounding y = x * log2 b to 64 bits costs about |y| * 2^-64 relatively, a few
  // units in the last place for the |y| of these cases.
  struct Case {
    long double b, x, value;
  };
  // 3^40 lies below 2^64, so its reference is exact. 7^1 is no trivial row: it too goes through
  // the logarithm and back.
  const Case cases[] = {
      {3.0L, 40.0L, 12157665459056928801.0L},
      {10.0L, -3.0L, 0.001L},
      {1.5L, 0.5L, 1.224744871391589049098642037352945695983L},
      {7.0L, 1.0L, 7.0L},
      {-3.0L, 5.0L, -243.0L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.b));
    Checked r = CheckedPow(c.b, c.x);
    ASSERT_EQ(r.fault, Fault::None);
    // The last place of a 64-bit significand is 63 binary places below the leading bit. For -243
    // the exponent is 7, whatever the sign, so a unit is 2^-56 and the bound 2^-52.
    long double ulp = std::ldexp(1.0L, std::ilogb(c.value) - 63);
    EXPECT_LE(std::fabs(r.value - c.value), 16 * ulp)
        << static_cast<double>((r.value - c.value) / ulp) << " ulps";
  }
}

// ---------------------------------------------------------------------------
// The first step of the induced-voltage chain

TEST(ExtendedChain, AToThePowerTwoIsCloseToTheSquare) {
  // 100^2 by the base-2 method is not exactly 10000: y = 2 log2 100 = 13.29 keeps
  // only 60 bits of its fraction. Measured: 3 units in the last place (2^-50)
  // below 10000, 9999.9999999999999973; the store makes it 10000 again.
  Checked q = CheckedPow(100.0L, 2.0L);
  ASSERT_EQ(q.fault, Fault::None);
  const long double ulp = 0x1p-50L;  // the last place of 10000 in a 64-bit significand
  // A bound on both sides, wider than the measured error, so the test does not depend on the exact
  // last bits of the logarithm.
  EXPECT_LE(std::fabs(q.value - 10000.0L), 8 * ulp) << static_cast<double>((q.value - 10000.0L) / ulp);
  // Singles near 10000 are 2^-10 apart, so anything within 2^-11 is stored as 10000. The bound
  // above, 8 * 2^-50 = 2^-47, lies far inside that.
  EXPECT_EQ(CheckedStore(q.value).value, 10000.0f);
  // The even exponent drops the sign and the magnitude is the same, so the two results must agree
  // to the last bit, rounding error included.
  EXPECT_EQ(CheckedPow(-100.0L, 2.0L).value, q.value) << "a negative A gives the same square";
}

}  // namespace
}  // namespace console
