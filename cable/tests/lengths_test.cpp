// The length computation without a window: formulas, rounding, faults, and the
// values that the entry boxes feed.
#include "lengths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "number_text.h"

namespace cable {
namespace {

std::string Text(const std::optional<float>& value) { return value ? SingleToText(*value, ".") : "(unset)"; }

struct LengthCase {
  const char* name;
  Inputs inputs;
  const char* Lk;  // texts as the output boxes show them in the C locale
  const char* Lk5;
  const char* DL;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class ComputeLengthsTest : public testing::TestWithParam<LengthCase> {};

TEST_P(ComputeLengthsTest, GivesTheResults) {
  const LengthCase& c = GetParam();
  const Outcome outcome = ComputeLengths(c.inputs);
  EXPECT_EQ(outcome.fault, Fault::None);
  EXPECT_EQ(Text(outcome.Lk), c.Lk);
  EXPECT_EQ(Text(outcome.Lk5), c.Lk5);
  EXPECT_EQ(Text(outcome.DL), c.DL);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeLengthsTest,
    testing::Values(
        // Sum form: L1 or L2 is zero. La = L2 + L1 + 6n + 53.5.
        LengthCase{"NothingTyped", {0, 0, 0}, "55.105", "55", "0"},
        LengthCase{"OnlyL1", {100, 0, 2}, "170.465", "170", "100"},
        LengthCase{"OnlyL2", {0, 100, 2}, "170.465", "170", "100"},
        LengthCase{"FractionalL1", {123.4f, 0, 0}, "182.207", "185", "123.4"},
        // 1.03 enters as a double: with the single value nearest to 1.03 this
        // would read 57.164997.
        LengthCase{"MarginIsDouble", {2, 0, 0}, "57.165", "60", "2"},
        LengthCase{"NegativeZeroCountsAsZero", {-0.0f, 200, 0}, "261.105", "265", "200"},
        LengthCase{"LargestN", {0, 0, 5461}, "33804.09", "33805", "0"},
        LengthCase{"SmallestN", {0, 0, -5461}, "-33693.88", "-33690", "0"},
        LengthCase{"NegativeN", {0, 0, -9}, "-0.515", "0", "0"},
        LengthCase{"NegativeL1", {-100, 0, 0}, "-47.895", "-45", "100"},
        // Difference form: both non-zero. La = |L2 - L1| + 6n + 5.
        LengthCase{"Difference", {1200, 1500, 3}, "332.69", "335", "300"},
        LengthCase{"DifferenceSwapped", {1500, 1200, 3}, "332.69", "335", "300"},
        LengthCase{"EqualLengths", {10, 10, 0}, "5.15", "5", "0"},
        LengthCase{"Fractions", {0.5f, 0.25f, 1}, "11.5875", "15", "0.25"},
        LengthCase{"NegativeAcrossZero", {-100, 50, 0}, "159.65", "160", "150"},
        LengthCase{"NIsAddedAfterTheAbsoluteValue", {500, 100, -100}, "-200.85", "-200", "400"},
        // Results whose shortest exact text would be longer than 7 digits.
        LengthCase{"EightDigitLk", {938.6f, 79.6f, 20}, "1013.52", "1015", "859"},
        LengthCase{"LongDL", {2161.8f, 2161.7f, 17}, "110.3131", "110", "0.1000977"},
        LengthCase{"ExponentLk", {9999999, 1, 0}, "1.03E+07", "1.030001E+07", "9999998"},
        // Just below the overflow of Lk: |La| x 1.03 still within the single range.
        LengthCase{"LargeButFinite", {3.3e38f, 0, 0}, "3.399E+38", "3.399E+38", "3.3E+38"}));

struct FaultCase {
  const char* name;
  Inputs inputs;
  Fault fault;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ComputeLengthsFaultTest : public testing::TestWithParam<FaultCase> {};

// Both faults come before the first result, so no output box changes.
TEST_P(ComputeLengthsFaultTest, StopsBeforeAnyResult) {
  const Outcome outcome = ComputeLengths(GetParam().inputs);
  EXPECT_EQ(outcome.fault, GetParam().fault);
  EXPECT_FALSE(outcome.Lk);
  EXPECT_FALSE(outcome.Lk5);
  EXPECT_FALSE(outcome.DL);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeLengthsFaultTest,
    testing::Values(
        FaultCase{"SixNAbove", {0, 0, 5462}, Fault::ProductOverflow},
        FaultCase{"SixNBelow", {0, 0, -5462}, Fault::ProductOverflow},
        FaultCase{"SixNLargest", {0, 0, 32767}, Fault::ProductOverflow},
        FaultCase{"SixNInDifferenceForm", {1, 2, 5462}, Fault::ProductOverflow},
        FaultCase{"LkSumForm", {3.4e38f, 0, 0}, Fault::LengthOverflow},
        FaultCase{"LkDifferenceForm", {-2e38f, 2e38f, 0}, Fault::LengthOverflow},
        FaultCase{"LkFromLargestSingle", {std::numeric_limits<float>::max(), 0, 0}, Fault::LengthOverflow}));

struct RoundCase {
  float Lk;
  float Lk5;
};
void PrintTo(const RoundCase& c, std::ostream* os) { *os << "Lk " << c.Lk; }

class RoundToFiveTest : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundToFiveTest, RoundsHalfUp) {
  const std::optional<float> Lk5 = RoundToFive(GetParam().Lk);
  ASSERT_TRUE(Lk5);
  EXPECT_EQ(*Lk5, GetParam().Lk5) << "Lk = " << GetParam().Lk;
  EXPECT_FALSE(std::signbit(*Lk5) && *Lk5 == 0.0f) << "a zero result is +0";
}

// 0.5 and 100.5 round up only because 0.9 is the double value: with the single
// value nearest to 0.9 the sum would fall just short of the next whole number.
INSTANTIATE_TEST_SUITE_P(Table, RoundToFiveTest,
                         testing::Values(RoundCase{55, 55}, RoundCase{54.5f, 55}, RoundCase{100.49f, 100},
                                         RoundCase{100.5f, 105}, RoundCase{0.49f, 0}, RoundCase{0.5f, 5},
                                         RoundCase{-3, 0}, RoundCase{-7, -5}, RoundCase{0, 0},
                                         RoundCase{4.99f, 5}, RoundCase{-2.5f, 0}, RoundCase{-4.6f, -5}));

TEST(RoundToFiveTest, LargestSingleStaysFinite) {
  const std::optional<float> Lk5 = RoundToFive(std::numeric_limits<float>::max());
  ASSERT_TRUE(Lk5);
  EXPECT_EQ(*Lk5, std::numeric_limits<float>::max());
}

// The values follow the boxes' texts; the two mends: an empty box is 0, and an
// invalid text keeps the value but marks the box.
TEST(InputStateTest, ValuesFollowConvertibleTexts) {
  InputState state;
  EXPECT_EQ(state.values().L1, 0.0f);
  state.CaptureInput(kBoxL1, "1");
  state.CaptureInput(kBoxL1, "12");
  EXPECT_EQ(state.values().L1, 12.0f);
  state.CaptureInput(kBoxL1, "1");
  EXPECT_EQ(state.values().L1, 1.0f);
  state.CaptureInput(kBoxL2, " 2,5 ");
  EXPECT_EQ(state.values().L2, 2.5f);
  state.CaptureInput(kBoxN, "-7");
  EXPECT_EQ(state.values().n, -7);
  EXPECT_FALSE(state.FirstInvalid());
}

TEST(InputStateTest, EmptiedBoxCountsAsZero) {
  InputState state;
  state.CaptureInput(kBoxL1, "5");
  state.CaptureInput(kBoxL1, "");
  EXPECT_EQ(state.values().L1, 0.0f);
  state.CaptureInput(kBoxN, "3");
  state.CaptureInput(kBoxN, "  \t");
  EXPECT_EQ(state.values().n, 0);
  EXPECT_FALSE(state.FirstInvalid());
}

TEST(InputStateTest, InvalidTextKeepsValueAndMarksBox) {
  InputState state;
  state.CaptureInput(kBoxL1, "5");
  state.CaptureInput(kBoxL1, "abc");
  EXPECT_EQ(state.values().L1, 5.0f);
  EXPECT_EQ(state.error(kBoxL1), EntryError::NotANumber);
  EXPECT_EQ(state.FirstInvalid(), kBoxL1);

  // Typed character by character: n ends at the last convertible text.
  for (const char* text : {"4", "40", "400", "4000", "40000"}) state.CaptureInput(kBoxN, text);
  EXPECT_EQ(state.values().n, 4000);
  EXPECT_EQ(state.error(kBoxN), EntryError::OutOfRange);
  EXPECT_EQ(state.FirstInvalid(), kBoxL1) << "the first invalid box in index order";

  state.CaptureInput(kBoxL1, "6");
  EXPECT_EQ(state.values().L1, 6.0f);
  EXPECT_EQ(state.FirstInvalid(), kBoxN);
  state.CaptureInput(kBoxN, "");
  EXPECT_FALSE(state.FirstInvalid());
}

// A pasted spreadsheet cell brings a line end and no-break spaces; the beginning
// of a number keeps the value and holds the button back without being an error yet.
TEST(InputStateTest, PastedCellsAndNumbersBeingTyped) {
  InputState state;
  state.CaptureInput(kBoxL1,
                     "\xC2\xA0"
                     "123\r\n");
  EXPECT_EQ(state.values().L1, 123.0f);
  state.CaptureInput(kBoxN, "\t7\n");
  EXPECT_EQ(state.values().n, 7);
  state.CaptureInput(kBoxL2, "\xC2\xA0\r\n");
  EXPECT_EQ(state.values().L2, 0.0f) << "only blanks: an empty box";
  EXPECT_FALSE(state.FirstInvalid());

  for (const char* text : {"1", "1e", "1e-"}) state.CaptureInput(kBoxL1, text);
  EXPECT_EQ(state.error(kBoxL1), EntryError::Incomplete);
  EXPECT_EQ(state.values().L1, 1.0f);
  EXPECT_EQ(state.FirstInvalid(), kBoxL1);
  state.CaptureInput(kBoxL1, "1e-2");
  EXPECT_EQ(state.values().L1, 0.01f);
  state.CaptureInput(kBoxN, "-");
  EXPECT_EQ(state.error(kBoxN), EntryError::Incomplete);
  EXPECT_EQ(state.values().n, 7);
  EXPECT_EQ(state.FirstInvalid(), kBoxN);
}

TEST(InputStateTest, EachBoxHasItsOwnConversion) {
  InputState state;
  state.CaptureInput(kBoxL2, "1e3");
  EXPECT_EQ(state.values().L2, 1000.0f);
  state.CaptureInput(kBoxN, "1e3");
  EXPECT_EQ(state.error(kBoxN), EntryError::NotWhole);
  state.CaptureInput(kBoxL2, "1e39");
  EXPECT_EQ(state.error(kBoxL2), EntryError::TooLarge);
  EXPECT_EQ(state.values().L2, 1000.0f);
  state.CaptureInput(3, "7");  // no such box
  state.CaptureInput(-1, "7");
  EXPECT_EQ(state.values().L1, 0.0f);
}

}  // namespace
}  // namespace cable
