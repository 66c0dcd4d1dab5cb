// The steps of the formulas as the programs use them: inline, under the control
// word that the run sets once. They must give the bits and the faults of the
// guarded operations, whatever control word the caller had.
#include <cstdint>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "checked.h"
#include "console"
#include "in_process.h"

namespace console {
namespace {

enum class Op { Add, Sub, Mul, Div, Store, Ln, Pow };

struct StepCase {
  const char* name;
  Op op;
  long double a;
  long double b;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

bool SameBits(long double x, long double y) { return std::memcmp(&x, &y, 10) == 0; }

// The guarded operation: the reference.
Checked Guarded(const StepCase& c) {
  switch (c.op) {
    case Op::Add: return CheckedAdd(c.a, c.b);
    case Op::Sub: return CheckedSub(c.a, c.b);
    case Op::Mul: return CheckedMul(c.a, c.b);
    case Op::Div: return CheckedDiv(c.a, c.b);
    case Op::Store: {
      CheckedSingle s = CheckedStore(c.a);
      return {s.value, s.fault};
    }
    case Op::Ln: return CheckedLn(c.a);
    case Op::Pow: return CheckedPow(c.a, c.b);
  }
  return {0, Fault::None};
}

constexpr CodePlace kPlace{7, 0x1234};

long double Step(const StepCase& c) {
  switch (c.op) {
    case Op::Add: return Add(c.a, c.b, kPlace);
    case Op::Sub: return Sub(c.a, c.b, kPlace);
    case Op::Mul: return Mul(c.a, c.b, kPlace);
    case Op::Div: return Div(c.a, c.b, kPlace);
    case Op::Store: return Store(c.a, kPlace);
    case Op::Ln: return Ln(c.a, kPlace);
    case Op::Pow: return Pow(c.a, c.b, kPlace);
  }
  return 0;
}

// A control word that rounds to a 53-bit significand and towards zero: a step
// that ran under it would lose the bits these cases keep.
constexpr std::uint16_t kForeignControlWord = 0x0E7F;

std::uint16_t ControlWord() {
  std::uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, GiveWhatTheGuardedOperationGives) {
  const StepCase& c = GetParam();
  const Checked expected = Guarded(c);
  const std::uint16_t before = ControlWord();
  RestoreControlWord(kForeignControlWord);
  long double got = 0;
  std::optional<RunEnd> end = RunInProcess({}, [&] {
    // An inexact step first: its flag stays raised for the step under test.
    volatile long double third = Div(1, 3, kPlace);
    (void)third;
    got = Step(c);
  });
  const std::uint16_t after = ControlWord();
  RestoreControlWord(before);

  EXPECT_EQ(after, kForeignControlWord) << "the caller's control word comes back";
  if (expected.fault == Fault::None) {
    ASSERT_FALSE(end.has_value()) << "faulted with " << static_cast<int>(end->code);
    EXPECT_TRUE(SameBits(got, expected.value))
        << static_cast<double>(got) << " against " << static_cast<double>(expected.value);
  } else {
    ASSERT_TRUE(end.has_value()) << "no fault";
    EXPECT_EQ(end->kind, EndKind::Fatal);
    EXPECT_EQ(end->code, expected.fault);
    EXPECT_EQ(end->place.file, kPlace.file);
    EXPECT_EQ(end->place.line, kPlace.line);
  }
}

constexpr long double kMax = 1.18973149535723176502e+4932L;

INSTANTIATE_TEST_SUITE_P(
    Cases, Steps,
    ::testing::Values(
        // Bits beyond a double's 53: kept with a 64-bit significand.
        StepCase{"AddBelowDoublePrecision", Op::Add, 1.0L, 0x1p-60L},
        StepCase{"SubBelowDoublePrecision", Op::Sub, 1.0L, 0x1p-62L},
        StepCase{"MulRoundsToNearest", Op::Mul, 1.0L + 0x1p-63L, 1.0L + 0x1p-1L},
        StepCase{"DivRoundsToNearest", Op::Div, 2.0L, 3.0L},
        StepCase{"MulOfFloats", Op::Mul, 0.384f, 1180.55554f},
        StepCase{"TinyIsSilent", Op::Mul, 0x1p-10000L, 0x1p-7000L},
        StepCase{"StoreRoundsToNearestEven", Op::Store, 1.0L + 0x1p-24L, 0},
        StepCase{"StoreJustBelowTheLimit", Op::Store, 0x1p128L - 0x1p103L - 0x1p90L, 0},
        StepCase{"StoreTinyBecomesSubnormal", Op::Store, 0x1p-140L, 0},
        // Faults, ranked: invalid (Overflow) before division by zero.
        StepCase{"ZeroByZero", Op::Div, 0.0L, 0.0L}, StepCase{"DivisionByZero", Op::Div, 1.0L, 0.0L},
        StepCase{"NegativeByZero", Op::Div, -5.0L, 0.0L}, StepCase{"AddOverflows", Op::Add, kMax, kMax},
        StepCase{"SubOverflows", Op::Sub, -kMax, kMax}, StepCase{"MulOverflows", Op::Mul, kMax, 2.0L},
        StepCase{"DivOverflows", Op::Div, kMax, 0.5L},
        StepCase{"StoreAtTheLimit", Op::Store, 0x1p128L - 0x1p103L, 0},
        StepCase{"StoreNegativeBeyond", Op::Store, -0x1p130L, 0},
        // The logarithm and the power, after steps that left x87 flags raised.
        StepCase{"LnOfAQuotient", Op::Ln, 600000.0L / 25000.0L + 1, 0},
        StepCase{"LnNearOne", Op::Ln, 1.0L + 0x1p-40L, 0}, StepCase{"LnOfZero", Op::Ln, 0.0L, 0},
        StepCase{"LnOfANegative", Op::Ln, -1.0L, 0}, StepCase{"SquareOfAWidth", Op::Pow, 100.0f, 2},
        StepCase{"SquareOfANegativeWidth", Op::Pow, -37.5f, 2},
        StepCase{"CubeOfANegative", Op::Pow, -3.0L, 3}, StepCase{"FractionalPower", Op::Pow, 2.0L, 0.5L},
        StepCase{"ZeroToTheZero", Op::Pow, 0.0L, 0.0L}, StepCase{"ZeroToANegative", Op::Pow, 0.0L, -1.0L},
        StepCase{"NegativeToAFraction", Op::Pow, -2.0L, 0.5L},
        StepCase{"PowerOverflows", Op::Pow, 10.0L, 5000.0L},
        StepCase{"PowerUnderflowsToZero", Op::Pow, 10.0L, -5000.0L}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console
