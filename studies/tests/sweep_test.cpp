/*
 * Checks that a sweep argument NAME=FROM:TO:STEP becomes a name, a count and exact decimal texts,
 * and that bad arguments are refused with a message naming the part at fault. ParseSweep does the
 * reading, and ValueText(k) gives value k for k below count. The last test takes the decimal
 * reading and writing beneath by themselves.
 */
#include "sweep.h"

#include <gtest/gtest.h>

#include <vector>

namespace studies {
namespace {

// Lists the values from k = 0 to count - 1, so a wrong count shows as a missing or extra text.
std::vector<std::string> Values(const Sweep& s) {
  std::vector<std::string> out;
  for (std::uint64_t k = 0; k < s.count; ++k) out.push_back(s.ValueText(k));
  return out;
}

TEST(Sweep, ValuesAreFromPlusKSteps) {
  struct Case {
    std::string_view argument;
    std::vector<std::string> values;
  };
  // In A=10:55:10 the range holds 4.5 steps; the 4 whole ones and FROM make five values. Equal
  // ends give one value, whatever the step. Exponents, a leading plus and a bare .25 are read but
  // not repeated in the output.
  const Case cases[] = {
      {"A=10:50:10", {"10", "20", "30", "40", "50"}},
      {"A=10:55:10", {"10", "20", "30", "40", "50"}},  // TO not reached by a whole step
      {"S=0.01:0.05:0.01", {"0.01", "0.02", "0.03", "0.04", "0.05"}},
      {"S=0.1:0.3:0.1", {"0.1", "0.2", "0.3"}},  // repeated addition in binary would miss 0.3
      {"R=5:1:-1", {"5", "4", "3", "2", "1"}},
      {"N=-1:1:0.5", {"-1", "-0.5", "0", "0.5", "1"}},
      {"A=7:7:3", {"7"}},
      {"S=1e-3:3E-3:1e-3", {"0.001", "0.002", "0.003"}},
      {"A=1.5:2.5:.25", {"1.5", "1.75", "2", "2.25", "2.5"}},
      {"P=+1:3:1", {"1", "2", "3"}},
      {"A=1e20:3e20:1e20", {"100000000000000000000", "200000000000000000000", "300000000000000000000"}},
  };
  for (const Case& c : cases) {
    std::string error;
    auto s = ParseSweep(c.argument, error);
    ASSERT_TRUE(s) << c.argument << ": " << error;
    EXPECT_EQ(Values(*s), c.values) << c.argument;
    EXPECT_EQ(s->name, c.argument.substr(0, c.argument.find('=')));
  }
}

TEST(Sweep, NoDriftOverManySteps) {
  std::string error;
  auto s = ParseSweep("S=0.001:1:0.001", error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->count, 1000u);
  EXPECT_EQ(s->ValueText(0), "0.001");
  // 0.001 + 299 * 0.001 is 0.3 exactly, with no trailing zeros.
  EXPECT_EQ(s->ValueText(299), "0.3");
  EXPECT_EQ(s->ValueText(999), "1");
}

TEST(Sweep, UsageErrors) {
  struct Case {
    std::string_view argument;
    std::string_view says;  // a part of the message
  };
  // The last number has 19 digits and is refused, though the larger 1e20 passes above, so size
  // alone is not the limit. A=0:100000000:1 is well formed but would make 100000001 cases.
  const Case cases[] = {
      {"A", "NAME=FROM:TO:STEP"},
      {"=1:2:1", "NAME=FROM:TO:STEP"},
      {"A=1:2", "FROM:TO:STEP"},
      {"A=1:2:3:4", "FROM:TO:STEP"},
      {"A=1:2:0", "step is zero"},
      {"A=1:2:0.000", "step is zero"},
      {"A=10:1:1", "range is empty"},
      {"A=1:10:-1", "range is empty"},
      {"A=x:2:1", "FROM"},
      {"A=1:2,5:1", "TO"},
      {"A=1:2:", "STEP"},
      {"A=1:2: 1", "STEP"},
      {"A=1:2:1e", "STEP"},
      {"A=1:1e30:1e-30", "scale"},
      {"A=0:100000000:1", "cases"},
      {"A=1234567890123456789:1234567890123456790:1", "FROM"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseSweep(c.argument, error)) << c.argument;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.argument << ": " << error;
  }
}

TEST(Decimal, TextIsShortAndExact) {
  struct Case {
    std::string_view in, out;
  };
  // Zeros that carry no value go from both ends, an exponent is written out, and -0 loses its
  // sign.
  const Case cases[] = {
      {"0.0150", "0.015"}, {"-2", "-2"},  {"1000", "1000"}, {"1e3", "1000"},     {"-0", "0"},
      {"000.5", "0.5"},    {".5", "0.5"}, {"5.", "5"},      {"1E-5", "0.00001"}, {"123.456", "123.456"},
  };
  for (const Case& c : cases) {
    auto d = ParseDecimal(c.in);
    ASSERT_TRUE(d) << c.in;
    EXPECT_EQ(DecimalText(*d), c.out) << c.in;
  }
  // The whole text must be one number with at least one digit before any exponent; spaces around
  // it are not skipped.
  for (std::string_view bad : {"", "-", ".", "1..2", "1.2.3", "1e", "e5", " 1", "1 ", "0x10", "1,5"}) {
    EXPECT_FALSE(ParseDecimal(bad)) << bad;
  }
}

}  // namespace
}  // namespace studies
