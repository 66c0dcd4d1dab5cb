#include "entry_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "extended.h"

namespace console {
namespace {

using enum EntryFault;

struct Case {
  std::string_view line;
  EntryFault fault;
  float value;  // compared bit for bit when the line is valid, so -0 and +0 differ
};

constexpr float kMax = FLT_MAX;
constexpr float kTiny = 0x1p-149f;  // the smallest subnormal single

// Bytes that a literal cannot hold on its own.
constexpr std::string_view kNulAfterDigit{"5\0", 2};

const Case kCases[] = {
    // Blanks anywhere inside the decimal form, and before and after it.
    {"", None, 0.0f},
    {"     ", None, 0.0f},
    {"  5", None, 5.0f},
    {"5   ", None, 5.0f},
    {"1 000", None, 1000.0f},
    {"1 2", None, 12.0f},
    {"- 2 . 5 e 1", None, -25.0f},
    {"1 E - 2", None, 0.01f},
    {"1e 5", None, 1e5f},

    // A mantissa without digits is 0; a missing exponent is 0.
    {"+", None, 0.0f},
    {"-", None, 0.0f},
    {".", None, 0.0f},
    {"E", None, 0.0f},
    {"d", None, 0.0f},
    {"-E5", None, 0.0f},
    {"+.e-", None, 0.0f},
    {"5E", None, 5.0f},
    {"5E-", None, 5.0f},
    {"5d2", None, 500.0f},
    {"5D+2", None, 500.0f},
    {".5", None, 0.5f},
    {"5.", None, 5.0f},
    {"0.1", None, 0.1f},

    // Zeros: +0 for a mantissa of zeros whatever its sign; a tiny value keeps it.
    {"-0", None, 0.0f},
    {"-0.000e7", None, 0.0f},
    {"-0e99999999999999999999", None, 0.0f},
    {"1e-50", None, 0.0f},
    {"-1e-50", None, -0.0f},

    // Where the number ends, and what may follow it.
    {"1.5", None, 1.5f},
    {"1,5", Invalid, 0},
    {"12abc", Invalid, 0},
    {"abc", Invalid, 0},
    {"1.2.3", Invalid, 0},
    {"..", Invalid, 0},
    {"+-5", Invalid, 0},
    {"5-", Invalid, 0},
    {"1e5e", Invalid, 0},
    {"1e+-5", Invalid, 0},
    {"1e5.", Invalid, 0},
    {"E5x", Invalid, 0},
    {"\t5", Invalid, 0},    // only the space is a blank
    {"5\xA0", Invalid, 0},  // a code page 866 letter ends the number
    {"\xE0", Invalid, 0},
    {kNulAfterDigit, Invalid, 0},

    // "!" and "#": always.
    {"5!", None, 5.0f},
    {"5#", None, 5.0f},
    {"5 ! ", None, 5.0f},
    {"2.5e3#", None, 2500.0f},
    {"5!!", Invalid, 0},
    {"5!#", Invalid, 0},
    {"5!x", Invalid, 0},

    // "%": whole, without point or exponent, -32768 to 32767.
    {"5%", None, 5.0f},
    {"2.5%", TypeMismatch, 0},
    {"5.%", TypeMismatch, 0},
    {"40000%", TypeMismatch, 0},
    {"32767%", None, 32767.0f},
    {"32768%", TypeMismatch, 0},
    {"-32768%", None, -32768.0f},
    {"-32769%", TypeMismatch, 0},
    {"5e0%", TypeMismatch, 0},
    {"5E%", TypeMismatch, 0},  // an exponent letter without digits is still one
    {"%", None, 0.0f},
    {"-0%", None, 0.0f},
    {"1 000 %", None, 1000.0f},
    {"0000000000000000000000005%", None, 5.0f},
    {"100000000000000000000%", TypeMismatch, 0},  // beyond the 19 used digits
    {"2.5%x", TypeMismatch, 0},                   // a fault ends the conversion at once
    {"1e39%", Overflow, 0},                       // the size is checked before the type character

    // "&": whole, without point or exponent, -2147483648 to 2147483647.
    {"5&", None, 5.0f},
    {"2147483647&", None, 2147483648.0f},
    {"2147483648&", TypeMismatch, 0},
    {"-2147483648&", None, -2147483648.0f},
    {"-2147483649&", TypeMismatch, 0},
    {"1.0&", TypeMismatch, 0},
    {"12345678901&", TypeMismatch, 0},
    {"5&H10", Invalid, 0},

    // "@": no exponent, at most four written digits after the point, within 2^63 units of 10^-4.
    {"1.2345@", None, 1.2345f},
    {"1.23456@", TypeMismatch, 0},
    {"1.23450@", TypeMismatch, 0},
    {"0.0001@", None, 1e-4f},
    {"1e2@", TypeMismatch, 0},
    {"@", None, 0.0f},
    {"922337203685477.5807@", None, 0x1.a36e2ep+49f},
    {"922337203685477.5808@", TypeMismatch, 0},
    {"-922337203685477.5808@", None, -0x1.a36e2ep+49f},
    {"-922337203685477.5809@", TypeMismatch, 0},
    {"922337203685477@", None, 922337203685477.0f},
    {"922337203685478@", TypeMismatch, 0},
    {"9223372036854775807@", TypeMismatch, 0},

    // Based forms: 16-bit two's complement below 65536, 32-bit from there on.
    {"&HFF", None, 255.0f},
    {"&hff", None, 255.0f},
    {"&HFFFF", None, -1.0f},
    {"&O177777", None, -1.0f},
    {"&H8000", None, -32768.0f},
    {"&H7FFF", None, 32767.0f},
    {"&H10000", None, 65536.0f},
    {"&HFFFFFFFF", None, -1.0f},
    {"&H80000000", None, -2147483648.0f},
    {"&H7FFFFFFF", None, 2147483648.0f},
    {"&O37777777777", None, -1.0f},
    {"&17", None, 15.0f},
    {"&o17", None, 15.0f},
    {"&H000000000FF", None, 255.0f},  // leading zeros take no bits
    {"  &H10  ", None, 16.0f},
    {"&H", None, 0.0f},
    {"&O", None, 0.0f},
    {"&", None, 0.0f},
    {"&H+FF", None, 255.0f},
    {"&+17", None, 15.0f},
    {"&H-0", None, 0.0f},
    {"&H-", None, 0.0f},
    {"&H-1", Overflow, 0},
    {"&-17", Overflow, 0},
    {"&H-1xyz", Overflow, 0},
    {"&H100000000", Overflow, 0},
    {"&O40000000000", Overflow, 0},
    {"&H100000000xyz", Overflow, 0},
    {"&H 10", Invalid, 0},  // no blanks inside the based form
    {"&H1 0", Invalid, 0},
    {"&HFF %", Invalid, 0},
    {"&8", Invalid, 0},
    {"&HG", Invalid, 0},
    {"&H+-1", Invalid, 0},
    {"&HFFFF&x", Invalid, 0},
    {"&H10%%", Invalid, 0},
    {"- &H10", Invalid, 0},  // a sign makes it decimal: 0, type "&", then junk

    // Type characters after based numbers; "@" is taken like "!".
    {"&HFFFF%", None, -1.0f},
    {"&H10000%", TypeMismatch, 0},
    {"&HFFFF&", None, 65535.0f},
    {"&H7FFFFFFF&", None, 2147483648.0f},
    {"&H80000000&", TypeMismatch, 0},
    {"&HFFFF!", None, -1.0f},
    {"&HFFFF#", None, -1.0f},
    {"&HFFFF@", None, -1.0f},
    {"&H10000@", None, 65536.0f},
    {"&&", None, 0.0f},

    // Size: exponents of any length.
    {"3.4e38", None, 0x1.ff933cp127f},
    {"4e38", Overflow, 0},
    {"1e39", Overflow, 0},
    {"-1e39", Overflow, 0},
    {"1e400", Overflow, 0},
    {"1e99999999999999999999", Overflow, 0},
    {"1e-99999999999999999999", None, 0.0f},
    {"-1e-99999999999999999999", None, -0.0f},
    {"0.0000000000000000000000000000000000000000001e81", None, 1e38f},
    {"0.0000000000000000000000000000000000000000001e82", Overflow, 0},
    {"12345678901", None, 12345678848.0f},
    {"16777217", None, 16777216.0f},  // ties to even
    {"16777219", None, 16777220.0f},

    // The overflow limit 2^128 - 2^103 on the double. A 64-bit product from
    // 2^128 - 2^103 - 2^74 - 2^63 on rounds to a double at the limit; with 19 used
    // digits the first such text is 3402823567797336428e20.
    {"3.4028235e38", None, kMax},
    {"-3.4028235e38", None, -kMax},
    {"3.402823567e38", None, kMax},
    {"3.4028236e38", Overflow, 0},
    {"3.40282357e38", Overflow, 0},
    {"340282356779733642799999999999999999999", None, kMax},
    {"340282356779733642800000000000000000000", Overflow, 0},
    {"3.402823567797336427e38", None, kMax},
    {"3.402823567797336428e38", Overflow, 0},
    {"-3.402823567797336428e38", Overflow, 0},
    // Just below the limit in full, but its 19 used digits round to the limit itself.
    {"340282356779733661637539395458142568447", Overflow, 0},
    {"340282356779733661637539395458142568448", Overflow, 0},

    // Subnormal singles. Around 2^-150 the double lands on the halfway point and
    // the tie goes to 0, until the 64-bit value passes half a double's step beyond it.
    {"1.40129846e-45", None, kTiny},
    {"1e-45", None, kTiny},
    {"-1e-45", None, -kTiny},
    {"7e-46", None, 0.0f},
    {"8e-46", None, kTiny},
    {"7.006492321624086132e-46", None, 0.0f},
    {"7.006492321624086133e-46", None, kTiny},
    {"1e-40", None, 0x1.16c2p-133f},
    // Halfway between the largest subnormal and the smallest normal single.
    {"1.175494280757364226e-38", None, 0x1.fffffcp-127f},
    {"1.175494280757364227e-38", None, 0x1p-126f},
    {"1.17549435e-38", None, 0x1p-126f},

    // At most 19 significant digits; later ones still place the point.
    {"12345678901234567890123", None, 0x1.4ea15cp+73f},
    {"1.2345678901234567899", None, 0x1.3c0ca4p+0f},
    // 2^64 + 2^40 + 2^11 is where the double would step up: all 20 digits lie above
    // it (giving 0x1.000002p64), the 19 used ones on it (a tie twice down to 2^64).
    {"18446745173221181443", None, 0x1p64f},
    {"18446745173221181443.7", None, 0x1p64f},
    {".000000000000000000001844674517322118144399e40", None, 0x1p64f},
    {"1844674517322118144.4e1", None, 0x1p64f},
};

TEST(ConvertEntry, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("line \"" + std::string(c.line) + "\"");
    EntryResult r = ConvertEntry(c.line);
    EXPECT_EQ(r.fault, c.fault);
    if (c.fault == None && r.fault == None) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(r.value), std::bit_cast<std::uint32_t>(c.value))
          << "got " << r.value << ", expected " << c.value;
    }
  }
}

// Lines of the plain form (digits, one point, a minus) and some just outside it.
std::vector<std::string> PlainLines() {
  std::mt19937_64 random(20261224);
  const std::string_view kFixed[] = {"0",
                                     "-0",
                                     "00.000",
                                     "-.0",
                                     ".5",
                                     "5.",
                                     "-5.",
                                     "0.064588",
                                     "1234567890123456789",
                                     "12345678901234567890",
                                     "0000000000000000000001",
                                     "1234567890.123456789",
                                     "1234567890.1234567891",
                                     "-",
                                     ".",
                                     "-.",
                                     "..5",
                                     "1.2.3",
                                     "--5",
                                     "5-",
                                     "99999999999999999999999999",
                                     "9007199254740991",
                                     "9007199254740992",
                                     "9007199254740993",
                                     "-9007199254740993"};
  std::vector<std::string> lines(std::begin(kFixed), std::end(kFixed));
  for (int i = 0; i < 200000; ++i) {
    std::string line;
    if (random() % 4 == 0) line += '-';
    const int length = static_cast<int>(random() % 24);
    const int point = static_cast<int>(random() % (length + 2)) - 1;  // -1: none
    for (int k = 0; k < length; ++k) {
      if (k == point) line += '.';
      // Many zeros: leading, trailing and inner zeros are where digits are counted.
      line += static_cast<char>(random() % 3 == 0 ? '0' : '0' + random() % 10);
    }
    lines.push_back(line);
  }
  return lines;
}

bool SameResult(EntryResult a, EntryResult b) {
  return a.fault == b.fault &&
         (a.fault != None || std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value));
}

// Plain entries are read in one pass; a blank before the same line sends it the
// general way. Both must give the same bits and faults.
TEST(ConvertEntry, PlainLinesAsTheGeneralRoadReadsThem) {
  for (const std::string& line : PlainLines()) {
    EntryResult plain = ConvertEntry(line);
    EntryResult general = ConvertEntry(" " + line);
    ASSERT_EQ(plain.fault, general.fault) << "line \"" << line << "\"";
    if (plain.fault == None) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(plain.value), std::bit_cast<std::uint32_t>(general.value))
          << "line \"" << line << "\": " << plain.value << " against " << general.value;
    }
  }
}

// In a run the x87 control word is the run's, and a plain entry is scaled without
// reading it: the same bits as ConvertEntry, which reads it.
TEST(ConvertEntryInRun, AsConvertEntryUnderTheRunsControlWord) {
  struct RunControlWord {
    std::uint16_t saved = SetExtendedControlWord();
    ~RunControlWord() { RestoreControlWord(saved); }
  } run;
  for (const std::string& line : PlainLines())
    ASSERT_TRUE(SameResult(ConvertEntry(line), ConvertEntryInRun(line))) << "line \"" << line << "\"";
}

// The scaling on its own, where the way the power of ten is formed shows.
struct ScaleCase {
  std::uint64_t digits;
  std::int64_t power;
  double expected;
};

const ScaleCase kScaleCases[] = {
    {1, 0, 1.0},
    {0, 30, 0.0},
    {1, 41, std::numeric_limits<double>::infinity()},
    {1, -81, 0.0},
    {1, -80, 0x1.2f8ac174d6123p-266},
    {9999999999999999999u, 40, 0x1.fdca16e04b86dp+195},
    {9999999999999999999u, -80, 0x1.4919d5556eb52p-203},
    // Rounded to 64 bits first: a direct rounding to double gives the other neighbour.
    {9656127989848049793u, 20, 0x1.6b39215599e74p+129},
    {9236904378474132929u, 16, 0x1.1ca253d6accbep+116},
    {5965983640439359089u, 30, 0x1.0540fd5d858b6p+162},
    // 2^65 + 2^12 + 2, a tie at 64 bits: to even, which then is a tie down at 53.
    {3689348814741910733u, 1, 0x1p65},
    // Beyond 10^27: a power of ten rounded to 64 bits before the product would give
    // the other neighbour; the exact product does not.
    {3649486515357168732u, -74, 0x1.ca29f976ea4b4p-185},
    {3669139969306889886u, -79, 0x1.2de11b93ce2fap-201},
    {5024652738130063216u, -66, 0x1.d5fc87a98ed38p-158},
};

TEST(ScaleDecimal, KnownProducts) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(std::to_string(c.digits) + "e" + std::to_string(c.power));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ScaleDecimal(c.digits, c.power)),
              std::bit_cast<std::uint64_t>(c.expected));
  }
}

// Up to 10^27 the power is exact in a 64-bit significand, so one extended
// multiplication or division is the reference.
TEST(ScaleDecimal, MatchesExtendedArithmeticForExactPowers) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no 64-bit significand";
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t digits = random() % 10000000000000000000u;
    if (i % 3 == 0) digits %= std::uint64_t{1} << (i % 60);  // short mantissas too
    auto power = static_cast<std::int64_t>(random() % 55) - 27;
    long double ten = 1.0L;
    for (std::int64_t k = 0; k < (power < 0 ? -power : power); ++k) ten *= 10.0L;
    long double product =
        power < 0 ? static_cast<long double>(digits) / ten : static_cast<long double>(digits) * ten;
    double expected = static_cast<double>(product);
    double got = ScaleDecimal(digits, power);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
        << digits << "e" << power;
  }
}

// The reference for the exact path: the C library's conversion of the decimal text,
// correctly rounded to the 64-bit significand, then to the double.
double Reference(std::uint64_t digits, std::int64_t power) {
  std::string text = std::to_string(digits) + "e" + std::to_string(power);
  return static_cast<double>(std::strtold(text.c_str(), nullptr));
}

// Mantissas that reach each branch of the exact path: products that fit 64 bits
// and longer ones, quotients with and without a remainder, ties.
std::vector<std::uint64_t> SweepDigits() {
  std::vector<std::uint64_t> d = {1,
                                  2,
                                  3,
                                  5,
                                  7,
                                  9,
                                  10,
                                  99,
                                  125,
                                  1000,
                                  65535,
                                  999999999,
                                  4294967295u,
                                  4294967296u,
                                  9007199254740993u,
                                  3689348814741910733u,
                                  9999999999999999999u};
  for (int k = 0; k < 64; ++k) d.push_back(std::uint64_t{1} << k);
  std::mt19937_64 random(20261224);
  for (int i = 0; i < 150; ++i) {
    std::uint64_t v = random() % 10000000000000000000u;
    d.push_back(i % 2 ? v : v % (std::uint64_t{1} << (i % 60 + 1)));
  }
  return d;
}

TEST(ScaleDecimal, ExactPathMatchesAnIndependentConversionAtEveryPower) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no 64-bit significand";
  const std::vector<std::uint64_t> digits = SweepDigits();
  for (std::int64_t power = -80; power <= 40; ++power) {
    for (std::uint64_t d : digits) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(ScaleDecimalExact(d, power)),
                std::bit_cast<std::uint64_t>(Reference(d, power)))
          << d << "e" << power;
    }
  }
}

// Where the fast path is taken, it gives the bits of the exact one.
TEST(ScaleDecimal, FastPathMatchesTheExactPath) {
  const std::vector<std::uint64_t> digits = SweepDigits();
  for (std::int64_t power = -27; power <= 27; ++power) {
    for (std::uint64_t d : digits) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(ScaleDecimal(d, power)),
                std::bit_cast<std::uint64_t>(ScaleDecimalExact(d, power)))
          << d << "e" << power;
    }
  }
}

// Exact halfway cases, where only ties to even decide: at the 64-bit rounding of the
// product (a 65-bit product whose last bit is the half), and at the rounding from 64
// bits to the double (an exact value whose 54th bit is the half), each once where
// even lies below and once where it lies above, up and down, on both paths. Each
// wrong turn at the tie gives the double's other neighbour.
const ScaleCase kTieCases[] = {
    // 64 bits: even below, then a tie at 53 that goes down to even as well.
    {1888946595657u, 10, 0x1.00000005b4834p+74},
    {199377u, 20, 0x1.07df8e1f9d21cp+84},
    // 64 bits: even above; the carry makes a tie at 53 that goes up to even.
    {1888946600119u, 10, 0x1.0000000fd9bd2p+74},
    {193839u, 20, 0x1.008b353168044p+84},
    // 53 bits, scaled up: even below, even above.
    {72057594037929u, 3, 0x1.0000000000042p+56},
    {72057594037931u, 3, 0x1.00000000000c0p+56},
    {36893489u, 12, 0x1.0000006340e40p+65},
    {36893491u, 12, 0x1.0000014c15892p+65},
    // 53 bits, scaled down (exact quotients): even below, even above.
    {45035996273704965u, -1, 0x1.0000000000000p+52},
    {45035996273704975u, -1, 0x1.0000000000002p+52},
    {1125899906842624125u, -3, 0x1.0000000000000p+50},
    {1125899906842624375u, -3, 0x1.0000000000002p+50},
};

TEST(ScaleDecimal, TiesGoToEvenOnBothPaths) {
  for (const ScaleCase& c : kTieCases) {
    SCOPED_TRACE(std::to_string(c.digits) + "e" + std::to_string(c.power));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ScaleDecimal(c.digits, c.power)),
              std::bit_cast<std::uint64_t>(c.expected))
        << "fast path";
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ScaleDecimalExact(c.digits, c.power)),
              std::bit_cast<std::uint64_t>(c.expected))
        << "exact path";
  }
}

TEST(ScaleDecimal, BeyondTheRangeOfPowers) {
  for (std::int64_t power : {41, 60, 1000})
    EXPECT_EQ(ScaleDecimalExact(1, power), std::numeric_limits<double>::infinity());
  for (std::int64_t power : {-81, -200}) EXPECT_EQ(ScaleDecimalExact(9999999999999999999u, power), 0.0);
  EXPECT_EQ(ScaleDecimalExact(0, 10), 0.0);
}

}  // namespace
}  // namespace console
