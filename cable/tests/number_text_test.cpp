// The conversions of entry texts to values and of results to text.
#include "number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace cable {
namespace {

struct SingleCase {
  const char* text;
  float value;
  EntryError error;
};
// A text as a test's name shows it: quoted, a tab as \t.
std::string Shown(const char* text) {
  std::string shown = "\"";
  for (const char* c = text; *c; ++c) shown += *c == '\t' ? std::string("\\t") : std::string(1, *c);
  return shown + '"';
}

void PrintTo(const SingleCase& c, std::ostream* os) { *os << Shown(c.text); }

class TextToSingleTest : public testing::TestWithParam<SingleCase> {};

TEST_P(TextToSingleTest, Converts) {
  const Conversion<float> result = TextToSingle(GetParam().text);
  EXPECT_EQ(result.error, GetParam().error) << '"' << GetParam().text << '"';
  if (GetParam().error == EntryError::None) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(result.value), std::bit_cast<std::uint32_t>(GetParam().value))
        << '"' << GetParam().text << "\" gave " << result.value;
  }
}

constexpr EntryError kOk = EntryError::None;
constexpr EntryError kNaN = EntryError::NotANumber;
constexpr EntryError kBig = EntryError::TooLarge;
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Syntax, TextToSingleTest,
    testing::Values(SingleCase{"1200", 1200, kOk}, SingleCase{"  12.5\t", 12.5f, kOk}, SingleCase{"12,5", 12.5f, kOk},
                    SingleCase{"+7", 7, kOk}, SingleCase{"-7", -7, kOk}, SingleCase{".5", 0.5f, kOk},
                    SingleCase{"5.", 5, kOk}, SingleCase{",25", 0.25f, kOk}, SingleCase{"1e3", 1000, kOk},
                    SingleCase{"1E+3", 1000, kOk}, SingleCase{"25e-1", 2.5f, kOk}, SingleCase{"-0", -0.0f, kOk},
                    SingleCase{"000123.4000", 123.4f, kOk}, SingleCase{"0.1", 0.1f, kOk},
                    SingleCase{"", 0, kNaN}, SingleCase{"   ", 0, kNaN}, SingleCase{"abc", 0, kNaN},
                    SingleCase{"-", 0, kNaN}, SingleCase{"+", 0, kNaN}, SingleCase{".", 0, kNaN},
                    SingleCase{"1.2.3", 0, kNaN}, SingleCase{"1,2.3", 0, kNaN}, SingleCase{"1e", 0, kNaN},
                    SingleCase{"1e+", 0, kNaN}, SingleCase{"e5", 0, kNaN}, SingleCase{"1 000", 0, kNaN},
                    SingleCase{"--1", 0, kNaN}, SingleCase{"- 1", 0, kNaN}, SingleCase{"12a", 0, kNaN},
                    SingleCase{"inf", 0, kNaN}, SingleCase{"nan", 0, kNaN}, SingleCase{"0x10", 0, kNaN},
                    SingleCase{"1d3", 0, kNaN}, SingleCase{"1e3.5", 0, kNaN}));

// The edges of the single range: the largest finite value and the halfway point
// above it, the smallest subnormal and the halfway point below it.
INSTANTIATE_TEST_SUITE_P(
    Range, TextToSingleTest,
    testing::Values(SingleCase{"3.4028234e38", kMax, kOk}, SingleCase{"3.40282356e38", kMax, kOk},
                    SingleCase{"3.40282357e38", 0, kBig}, SingleCase{"-1e39", 0, kBig},
                    SingleCase{"1e99999999999999999999", 0, kBig}, SingleCase{"0.0000001e45", 1e38f, kOk},
                    SingleCase{"1e-40", 1e-40f, kOk}, SingleCase{"1.4e-45", kTiny, kOk},
                    SingleCase{"7.1e-46", kTiny, kOk}, SingleCase{"7e-46", 0, kOk}, SingleCase{"-1e-50", -0.0f, kOk},
                    SingleCase{"1e-99999999999999999999", 0, kOk}, SingleCase{"0e99999", 0, kOk},
                    SingleCase{"100000000000000000000000000000000000000000e-5", 1e36f, kOk}));

struct IntegerCase {
  const char* text;
  std::int16_t value;
  EntryError error;
};
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << Shown(c.text); }

class TextToIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(TextToIntegerTest, Converts) {
  const Conversion<std::int16_t> result = TextToInteger(GetParam().text);
  EXPECT_EQ(result.error, GetParam().error) << '"' << GetParam().text << '"';
  if (GetParam().error == EntryError::None) {
    EXPECT_EQ(result.value, GetParam().value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntegerTest,
    testing::Values(IntegerCase{"3", 3, kOk}, IntegerCase{" -12 ", -12, kOk}, IntegerCase{"+5", 5, kOk},
                    IntegerCase{"007", 7, kOk}, IntegerCase{"32767", 32767, kOk}, IntegerCase{"-32768", -32768, kOk},
                    IntegerCase{"32768", 0, EntryError::OutOfRange}, IntegerCase{"-32769", 0, EntryError::OutOfRange},
                    IntegerCase{"40000", 0, EntryError::OutOfRange},
                    IntegerCase{"99999999999999999999", 0, EntryError::OutOfRange},
                    IntegerCase{"2.5", 0, EntryError::NotWhole}, IntegerCase{"2,0", 0, EntryError::NotWhole},
                    IntegerCase{"1e3", 0, EntryError::NotWhole}, IntegerCase{"", 0, kNaN},
                    IntegerCase{"-", 0, kNaN}, IntegerCase{"abc", 0, kNaN}, IntegerCase{"3 4", 0, kNaN},
                    IntegerCase{"0x10", 0, kNaN}));

struct TextCase {
  float value;
  const char* point;  // with "." as the separator
  const char* comma;  // with ","
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.point; }

class SingleToTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(SingleToTextTest, ShortestInBothSeparators) {
  EXPECT_EQ(SingleToText(GetParam().value, "."), GetParam().point);
  EXPECT_EQ(SingleToText(GetParam().value, ","), GetParam().comma);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SingleToTextTest,
    testing::Values(TextCase{0, "0", "0"}, TextCase{335, "335", "335"}, TextCase{332.69f, "332.69", "332,69"},
                    TextCase{55.105f, "55.105", "55,105"}, TextCase{-0.515f, "-0.515", "-0,515"},
                    TextCase{33804.086f, "33804.086", "33804,086"}, TextCase{0.1f, "0.1", "0,1"},
                    // The edges of the plain form: 0.0001 and just under 10 000 000.
                    TextCase{0.0001f, "0.0001", "0,0001"}, TextCase{0.00012345f, "0.00012345", "0,00012345"},
                    TextCase{0.00001f, "1E-05", "1E-05"}, TextCase{9999999, "9999999", "9999999"},
                    TextCase{1000000, "1000000", "1000000"}, TextCase{10000000, "1E+07", "1E+07"},
                    TextCase{-15000000, "-1.5E+07", "-1,5E+07"}, TextCase{kMax, "3.4028235E+38", "3,4028235E+38"},
                    TextCase{kTiny, "1E-45", "1E-45"}, TextCase{1e-40f, "1E-40", "1E-40"},
                    TextCase{1.17549435e-38f, "1.1754944E-38", "1,1754944E-38"}));

// The significant digits of a result text: no sign, separator, exponent, nor
// leading and trailing zeros.
std::string SignificantDigits(const std::string& text) {
  std::string digits;
  for (char c : text.substr(0, text.find('E'))) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  return digits.substr(first, digits.find_last_not_of('0') - first + 1);
}

// Every text reads back as the value it came from, in either separator, and one
// significant digit fewer would not: a sample across the whole range of bit patterns.
TEST(SingleToTextTest, ReadsBackAsTheSameValueAndIsShortest) {
  std::mt19937 random(12345);
  for (int i = 0; i < 200000; ++i) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    for (const char* separator : {".", ","}) {
      const std::string text = SingleToText(value, separator);
      const Conversion<float> back = TextToSingle(text);
      ASSERT_EQ(back.error, EntryError::None) << text;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(back.value), std::bit_cast<std::uint32_t>(value)) << text;
    }
    const int count = static_cast<int>(SignificantDigits(SingleToText(value, ".")).size());
    if (count > 1) {
      char shorter[64];
      std::snprintf(shorter, sizeof shorter, "%.*e", count - 2, static_cast<double>(value));
      ASSERT_NE(std::strtof(shorter, nullptr), value) << shorter << " is shorter";
    }
  }
}

}  // namespace
}  // namespace cable
