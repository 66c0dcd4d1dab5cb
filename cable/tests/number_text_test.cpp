// The conversions of entry texts to values and of results to text.
#include "number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace cable {
namespace {

// One text and what TextToSingle must make of it. The value counts only when error is None; the
// failing rows just put 0 there.
struct SingleCase {
  const char* text;
  float value;
  EntryError error;
};
// A text as a test's name shows it: quoted, control and non-ASCII bytes in hex.
std::string Shown(const char* text) {
  std::string shown = "\"";
  for (const char* c = text; *c; ++c) {
    // Where char is signed, a byte such as 0xC2 would be negative: it would pass as a control
    // character and print as FFFFFFC2.
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte >= 0x7F) {
      // Room for a backslash, x, two hex digits and the terminating zero: 5 of the 8 bytes.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += *c;
    }
  }
  return shown + '"';
}

void PrintTo(const SingleCase& c, std::ostream* os) { *os << Shown(c.text); }

class TextToSingleTest : public testing::TestWithParam<SingleCase> {};

TEST_P(TextToSingleTest, Converts) {
  const Conversion<float> result = TextToSingle(GetParam().text);
  EXPECT_EQ(result.error, GetParam().error) << '"' << GetParam().text << '"';
  // After an error the value is left unchecked, so the conversion may leave anything in it.
  if (GetParam().error == EntryError::None) {
    // The bits are compared because == holds 0 and -0 equal, while "-0" and "-1e-50" must keep
    // their sign. It also asks for the exact nearest single, with no tolerance.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(result.value), std::bit_cast<std::uint32_t>(GetParam().value))
        << '"' << GetParam().text << "\" gave " << result.value;
  }
}

constexpr EntryError kOk = EntryError::None;
constexpr EntryError kNaN = EntryError::NotANumber;
constexpr EntryError kBig = EntryError::TooLarge;
// For a text that more typing could still turn into a number: "1e-" can become "1e-5", whereas
// nothing added to "abc" helps.
constexpr EntryError kPart = EntryError::Incomplete;
// About 3.40282347e38. The halfway point to the next power of two lies just above 3.402823567e38,
// so "3.40282356e38" still rounds down to this value and "3.40282357e38" is TooLarge.
constexpr float kMax = std::numeric_limits<float>::max();
// About 1.4e-45, half of which is about 7.006e-46: "7.1e-46" rounds up to this value and "7e-46"
// down to 0. Falling to zero is no error, unlike passing the largest value.
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// Either separator is taken, once, and the digits may be missing on one side of it, as in ",25",
// "5." and "1,e5". Blanks are allowed around the number but not inside it. Some literals are split
// in two because a hex escape takes in every hex digit after it: "\xA0000" would be read as one
// escape.
INSTANTIATE_TEST_SUITE_P(
    Syntax, TextToSingleTest,
    testing::Values(SingleCase{"1200", 1200, kOk}, SingleCase{"  12.5\t", 12.5f, kOk},
                    SingleCase{"12,5", 12.5f, kOk}, SingleCase{"+7", 7, kOk}, SingleCase{"-7", -7, kOk},
                    SingleCase{".5", 0.5f, kOk}, SingleCase{"5.", 5, kOk}, SingleCase{",25", 0.25f, kOk},
                    SingleCase{"1e3", 1000, kOk}, SingleCase{"1E+3", 1000, kOk},
                    SingleCase{"25e-1", 2.5f, kOk}, SingleCase{"-0", -0.0f, kOk},
                    SingleCase{"000123.4000", 123.4f, kOk}, SingleCase{"0.1", 0.1f, kOk},
                    SingleCase{"", 0, kNaN}, SingleCase{"   ", 0, kNaN}, SingleCase{"abc", 0, kNaN},
                    SingleCase{"1.2.3", 0, kNaN}, SingleCase{"1,2.3", 0, kNaN}, SingleCase{"e5", 0, kNaN},
                    SingleCase{"1 000", 0, kNaN},
                    SingleCase{"1\xC2\xA0"
                               "000",
                               0, kNaN},
                    SingleCase{"1e+-3", 0, kNaN}, SingleCase{"-e", 0, kNaN}, SingleCase{"1,e5", 1e5f, kOk},
                    SingleCase{"--1", 0, kNaN}, SingleCase{"- 1", 0, kNaN}, SingleCase{"12a", 0, kNaN},
                    SingleCase{"inf", 0, kNaN}, SingleCase{"nan", 0, kNaN}, SingleCase{"0x10", 0, kNaN},
                    SingleCase{"1d3", 0, kNaN}, SingleCase{"1e3.5", 0, kNaN}));

// What a pasted spreadsheet cell brings around the number.
INSTANTIATE_TEST_SUITE_P(Blanks, TextToSingleTest,
                         testing::Values(SingleCase{"123\n", 123, kOk}, SingleCase{"123\r\n", 123, kOk},
                                         SingleCase{"\t12,5\t", 12.5f, kOk},
                                         SingleCase{"\xC2\xA0"
                                                    "42\xC2\xA0",
                                                    42, kOk},
                                         SingleCase{"\xE2\x80\xAF"
                                                    "7\xE2\x80\x87",
                                                    7, kOk},
                                         SingleCase{" \xC2\xA0 \r\n", 0, kNaN},
                                         SingleCase{"\xC2"
                                                    "5",
                                                    0, kNaN}));

// The beginnings of a number: not yet one, not wrong either.
INSTANTIATE_TEST_SUITE_P(Beginnings, TextToSingleTest,
                         testing::Values(SingleCase{"-", 0, kPart}, SingleCase{"+", 0, kPart},
                                         SingleCase{".", 0, kPart}, SingleCase{",", 0, kPart},
                                         SingleCase{"-,", 0, kPart}, SingleCase{"1e", 0, kPart},
                                         SingleCase{"1e-", 0, kPart}, SingleCase{"1,5E+", 0, kPart},
                                         SingleCase{" - ", 0, kPart}, SingleCase{"1e+\n", 0, kPart}));

// The edges of the single range: the largest finite value and the halfway point
// above it, the smallest subnormal and the halfway point below it.
INSTANTIATE_TEST_SUITE_P(
    Range, TextToSingleTest,
    testing::Values(SingleCase{"3.4028234e38", kMax, kOk}, SingleCase{"3.40282356e38", kMax, kOk},
                    SingleCase{"3.40282357e38", 0, kBig}, SingleCase{"-1e39", 0, kBig},
                    SingleCase{"1e99999999999999999999", 0, kBig}, SingleCase{"0.0000001e45", 1e38f, kOk},
                    SingleCase{"1e-40", 1e-40f, kOk}, SingleCase{"1.4e-45", kTiny, kOk},
                    SingleCase{"7.1e-46", kTiny, kOk}, SingleCase{"7e-46", 0, kOk},
                    SingleCase{"-1e-50", -0.0f, kOk}, SingleCase{"1e-99999999999999999999", 0, kOk},
                    SingleCase{"0e99999", 0, kOk},
                    SingleCase{"100000000000000000000000000000000000000000e-5", 1e36f, kOk}));

// As SingleCase, for the 16-bit conversion: value counts only when error is None.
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

// The way a number is written decides whether it is whole, not its value: "2,0" and "1e3" are
// NotWhole. So is "1e", which TextToSingle calls Incomplete. The limits are tried on both sides,
// 32767 against 32768 and -32768 against -32769, and the twenty nines would not fit even in 64
// bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntegerTest,
    testing::Values(IntegerCase{"3", 3, kOk}, IntegerCase{" -12 ", -12, kOk}, IntegerCase{"+5", 5, kOk},
                    IntegerCase{"007", 7, kOk}, IntegerCase{"32767", 32767, kOk},
                    IntegerCase{"-32768", -32768, kOk}, IntegerCase{"32768", 0, EntryError::OutOfRange},
                    IntegerCase{"-32769", 0, EntryError::OutOfRange},
                    IntegerCase{"40000", 0, EntryError::OutOfRange},
                    IntegerCase{"99999999999999999999", 0, EntryError::OutOfRange},
                    IntegerCase{"2.5", 0, EntryError::NotWhole}, IntegerCase{"2,0", 0, EntryError::NotWhole},
                    IntegerCase{"1e3", 0, EntryError::NotWhole}, IntegerCase{"1e", 0, EntryError::NotWhole},
                    IntegerCase{"", 0, kNaN}, IntegerCase{"abc", 0, kNaN}, IntegerCase{"3 4", 0, kNaN},
                    IntegerCase{"0x10", 0, kNaN}, IntegerCase{"--", 0, kNaN}, IntegerCase{"-", 0, kPart},
                    IntegerCase{"+", 0, kPart}, IntegerCase{"12\r\n", 12, kOk},
                    IntegerCase{"\xC2\xA0-3\xC2\xA0", -3, kOk}));

struct TextCase {
  float value;
  const char* point;  // with "." as the separator
  const char* comma;  // with ","
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.point; }

class SingleToTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(SingleToTextTest, SevenDigitsInBothSeparators) {
  // The separator is the caller's choice, so the same value must give both texts whatever the
  // locale of the test run.
  EXPECT_EQ(SingleToText(GetParam().value, "."), GetParam().point);
  EXPECT_EQ(SingleToText(GetParam().value, ","), GetParam().comma);
}

// Trailing zeros are dropped and minus zero loses its sign. 10300003 has 8 digits before the
// separator, so it takes the exponent form, and its seven digits 1.030000 shorten to "1.03E+07".
// 1.5e-7 would need an eighth decimal and becomes "1.5E-07", while 1e-7 ends at the seventh and
// stays plain.
INSTANTIATE_TEST_SUITE_P(
    Forms, SingleToTextTest,
    testing::Values(
        TextCase{0, "0", "0"}, TextCase{-0.0f, "0", "0"}, TextCase{335, "335", "335"},
        TextCase{332.69f, "332.69", "332,69"}, TextCase{55.105f, "55.105", "55,105"},
        TextCase{-0.515f, "-0.515", "-0,515"}, TextCase{0.8f, "0.8", "0,8"},
        // Results whose shortest exact text has more digits than a single carries.
        TextCase{33804.086f, "33804.09", "33804,09"}, TextCase{-33693.875f, "-33693.88", "-33693,88"},
        TextCase{1013.51996f, "1013.52", "1013,52"}, TextCase{0.100097656f, "0.1000977", "0,1000977"},
        TextCase{10300003, "1.03E+07", "1,03E+07"}, TextCase{0.1f, "0.1", "0,1"},
        // Rounding at the 8th digit carries through nines: these singles lie just
        // below 0.01 and 1E+11.
        TextCase{0.01f, "0.01", "0,01"}, TextCase{1e11f, "1E+11", "1E+11"},
        TextCase{0.99999994f, "0.9999999", "0,9999999"},
        // The edges of the plain form: 7 digits before the separator, or a
        // last digit down to the seventh decimal.
        TextCase{9999999, "9999999", "9999999"}, TextCase{10000000, "1E+07", "1E+07"},
        TextCase{-15000000, "-1.5E+07", "-1,5E+07"}, TextCase{1e-7f, "0.0000001", "0,0000001"},
        TextCase{1.5e-7f, "1.5E-07", "1,5E-07"}, TextCase{0.1234567f, "0.1234567", "0,1234567"},
        TextCase{0.01234567f, "1.234567E-02", "1,234567E-02"},
        TextCase{0.099999994f, "9.999999E-02", "9,999999E-02"}, TextCase{0.0001f, "0.0001", "0,0001"},
        TextCase{kMax, "3.402823E+38", "3,402823E+38"}, TextCase{-kMax, "-3.402823E+38", "-3,402823E+38"},
        TextCase{kTiny, "1.401298E-45", "1,401298E-45"},
        TextCase{1.17549435e-38f, "1.175494E-38", "1,175494E-38"}));

// Every text is the value to 7 significant digits: it reads back within half a unit
// of its last digit (and the single rounding of that), never has more digits, and
// is never longer than the widest text. A sample across all bit patterns.
TEST(SingleToTextTest, SevenDigitsCloseToTheValue) {
  // The seed is fixed and the standard defines this generator's output, so each run tries the same
  // values and a failure can be repeated.
  std::mt19937 random(12345);
  for (int i = 0; i < 200000; ++i) {
    // Random bits rather than random numbers spread the sample evenly over the exponents, so tiny
    // and huge values come as often as middling ones.
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    // Patterns with all exponent bits set are infinities or NaNs, about 1 in 256.
    if (!std::isfinite(value)) continue;
    const std::string text = SingleToText(value, ".");
    // ASSERT rather than EXPECT in this loop: the first bad value ends the test instead of
    // flooding the output.
    ASSERT_LE(text.size(), static_cast<std::size_t>(kLongestResult)) << text;
    std::string comma = text;
    std::replace(comma.begin(), comma.end(), '.', ',');
    // The separator must be the only difference between the two texts, in the exponent form too.
    ASSERT_EQ(SingleToText(value, ","), comma);

    std::string digits;
    // The exponent's digits are not significant ones, so the text is cut at E; without an E, find
    // gives npos and substr keeps the whole text.
    for (char c : text.substr(0, text.find('E'))) {
      if (c >= '0' && c <= '9') digits += c;
    }
    // Leading zeros only place the separator: "0.0001" gives 00001 and then 1. For the text "0"
    // nothing but zeros is found, and min turns npos into the full length, so that digits ends up
    // empty.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    ASSERT_LE(digits.size(), 7u) << text;

    const Conversion<float> back = TextToSingle(text);
    ASSERT_EQ(back.error, EntryError::None) << text;
    // The logarithm of zero is minus infinity, which would leave no usable unit below.
    if (value == 0.0f) continue;
    const double magnitude = std::fabs(static_cast<double>(value));
    // The weight of the seventh significant digit. For 33804.086 the logarithm is about 4.53, so
    // the unit is 10 to the power 4 - 6, or 0.01; the text 33804.09 is off by about 0.004, within
    // the half unit of 0.005.
    const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 6);
    // The neighbour towards zero is used because it stays finite even for the largest single.
    const double ulp = std::fabs(static_cast<double>(std::nextafter(back.value, 0.0f)) - back.value);
    // The little above one half leaves room for the rounding of pow and of the double arithmetic.
    ASSERT_LE(std::fabs(static_cast<double>(back.value) - value), unit * 0.5000001 + ulp)
        << text << " for " << value;
    // signbit also tells -0 from 0, which a comparison with zero would not.
    ASSERT_EQ(std::signbit(back.value), std::signbit(value)) << text;
  }
}

}  // namespace
}  // namespace cable
