// The text form of a single value: the examples, and every value against a reference
// that works on the exact decimal expansion.
//
// The sweep of all 2^32 bit patterns is opt-in; it runs on every core and takes a few
// minutes in an optimised build:
//   FORMAT_NUMBER_EXHAUSTIVE=1 <build>/console/tests/number_format_test --gtest_filter='*EveryPattern*'
// FORMAT_NUMBER_SEED picks another seed for the random patterns of the default run and
// FORMAT_NUMBER_RANDOM_COUNT another count.
#include "number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace console {
namespace {

// ---------------------------------------------------------------------------------
// The reference: the exact value as a decimal digit string, rounded and laid out by
// digit-string operations. It shares nothing with the code under test.

namespace reference {

constexpr std::uint32_t kBase = 1'000'000'000;  // 9 decimal digits per limb
constexpr int kLimbs = 16;                      // 5^149 * 2^24 has 112 digits

// A non-negative integer in base 10^9, least significant limb first.
struct Big {
  std::array<std::uint32_t, kLimbs> limb{};
  int size = 1;

  void Multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      std::uint64_t product = std::uint64_t{limb[i]} * factor + carry;
      limb[i] = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry != 0) {
      limb[size++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }
};

// 2^q for q >= 0 and 5^-q below: m * 2^q is exactly m * Power(q), divided by 10^-q when
// q < 0.
const Big& Power(int q) {
  static const std::vector<Big> table = [] {
    std::vector<Big> t(149 + 105);
    t[149].limb[0] = 1;
    for (int n = 1; n <= 149; ++n) {
      t[149 - n] = t[149 - n + 1];
      t[149 - n].Multiply(5);
    }
    for (int n = 1; n <= 104; ++n) {
      t[149 + n] = t[149 + n - 1];
      t[149 + n].Multiply(2);
    }
    return t;
  }();
  return table[q + 149];
}

// Significant digits (the first not zero) and the power of ten of the first one.
struct Digits {
  char d[kLimbs * 9 + 1];
  int count = 0;
  int lead = 0;  // the value is d[0].d[1]d[2]... times 10^lead
};

Digits ExactDigits(std::uint32_t m, int q) {
  Big product = Power(q);
  product.Multiply(m);
  Digits out;
  for (int i = product.size - 1; i >= 0; --i) {
    char group[9];
    std::uint32_t v = product.limb[i];
    for (int j = 8; j >= 0; --j) {
      group[j] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    for (char c : group)
      if (out.count > 0 || c != '0') out.d[out.count++] = c;
  }
  const int fraction_digits = q < 0 ? -q : 0;
  out.lead = out.count - 1 - fraction_digits;
  return out;
}

// Keeps `keep` digits; a dropped first digit of 5 or more adds one in the last kept
// place, carrying through nines. Then drops trailing zeros.
void RoundTo(Digits& x, int keep) {
  if (x.count > keep) {
    const bool up = x.d[keep] >= '5';
    x.count = keep;
    if (up) {
      int i = keep - 1;
      while (i >= 0 && x.d[i] == '9') x.d[i--] = '0';
      if (i >= 0) {
        ++x.d[i];
      } else {
        x.d[0] = '1';
        x.count = 1;
        ++x.lead;
      }
    }
  }
  while (x.count > 1 && x.d[x.count - 1] == '0') --x.count;
}

std::string Format(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t field = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (field == 0 && fraction == 0) return " 0";
  std::string text(1, (bits >> 31) ? '-' : ' ');

  const std::uint32_t m = field == 0 ? fraction : (fraction | 0x800000);
  const int q = field == 0 ? -149 : static_cast<int>(field) - 150;
  Digits x = ExactDigits(m, q);
  // A remainder of one half or more after the 16th digit is a 17th digit of 5 or more.
  RoundTo(x, 16);
  RoundTo(x, 7);

  const int k = x.count;
  const int e = x.lead - k + 1;  // the magnitude is d1...dk times 10^e
  const std::string_view digits(x.d, k);
  if (e < -7 || e + k > 7) {
    text += digits[0];
    if (k > 1) text.append(".").append(digits.substr(1));
    const int exponent = e + k - 1;
    text += exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  } else {
    const int p = e + k;
    if (p >= k)
      text.append(digits).append(p - k, '0');
    else if (p > 0)
      text.append(digits.substr(0, p)).append(".").append(digits.substr(p));
    else
      text.append(".").append(-p, '0').append(digits);
  }
  return text;
}

}  // namespace reference

std::string Formatted(float value) {
  char out[kMaxNumberText];
  return std::string(out, FormatNumberTo(value, out));
}

std::string Hex(std::uint32_t bits) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", bits);
  return text;
}

std::uint64_t EnvCount(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

// ---------------------------------------------------------------------------------

struct Case {
  float value;
  const char* text;
};

// The single value that each decimal stores as, and its text.
const Case kCases[] = {
    {0.0f, " 0"},
    {-0.0f, " 0"},
    {-1.0f, "-1"},
    {0.5f, " .5"},
    {-0.5f, "-.5"},
    {0.7f, " .7"},  // 0.699999988...
    {250.0f, " 250"},
    {157.08f, " 157.08"},  // 157.0800018...
    {-123.456f, "-123.456"},
    {1.0f / 3.0f, " .3333333"},  // 0.3333333432...
    {2.0f / 3.0f, " .6666667"},
    {1234567.0f, " 1234567"},
    {1234566.5f, " 1234567"},  // a half at the 8th digit rounds away from zero
    {-1234566.5f, "-1234567"},
    {1234567.5f, " 1234568"},
    {1999999.875f, " 2000000"},  // carried through the nines
    {10000000.0f, " 1E+07"},
    {12345678.0f, " 1.234568E+07"},
    {12345665.0f, " 1.234567E+07"},
    {99999997952.0f, " 1E+11"},  // carried into a new first digit
    {0.0001f, " .0001"},
    {0.00001f, " .00001"},
    {0.0000001f, " .0000001"},
    {0.0000012f, " .0000012"},
    {0.00000015f, " 1.5E-07"},
    {0.00000001f, " 1E-08"},
    {0.0001234f, " .0001234"},
    {0.00012345f, " 1.2345E-04"},
    {0.0123f, " .0123"},
    {0.01234567f, " 1.234567E-02"},
    {1.0f / 30.0f, " 3.333334E-02"},  // 0.03333333507...
    {0.000479579059f, " 4.795791E-04"},
    {2.5E+20f, " 2.5E+20"},
    {FLT_MAX, " 3.402823E+38"},
    {-FLT_MAX, "-3.402823E+38"},
    {FLT_MIN, " 1.175494E-38"},
    {FLT_TRUE_MIN, " 1.401298E-45"},  // the smallest subnormal
    {-FLT_TRUE_MIN, "-1.401298E-45"},
    {9999999.0f, " 9999999"},  // the largest 7-digit whole number stays fixed
    {0.8f, " .8"},
    {1180.556f, " 1180.556"},
    {711.4716f, " 711.4716"},
};

TEST(FormatNumberTest, ExamplesAndEdgeCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("value ") + Hex(std::bit_cast<std::uint32_t>(c.value)) + " expects \"" + c.text +
                 "\"");
    EXPECT_EQ(FormatNumber(c.value), c.text);
    EXPECT_EQ(Formatted(c.value), c.text);
    // The reference must agree with the table too, or the sweeps below prove nothing.
    EXPECT_EQ(reference::Format(c.value), c.text);
  }
}

TEST(FormatNumberTest, NonFiniteCannotPassForANumber) {
  EXPECT_EQ(FormatNumber(INFINITY), " ?");
  EXPECT_EQ(FormatNumber(-INFINITY), "-?");
  EXPECT_EQ(FormatNumber(std::bit_cast<float>(std::uint32_t{0x7FC00000})), " ?");
}

// Compares one pattern; true when it agrees.
bool Agrees(std::uint32_t bits, std::string* got, std::string* want) {
  const float value = std::bit_cast<float>(bits);
  char out[kMaxNumberText + 8];
  const std::size_t length = FormatNumberTo(value, out);
  if (!std::isfinite(value)) return length == 2 && out[1] == '?';
  const std::string expected = reference::Format(value);
  if (length <= kMaxNumberText && std::string_view(out, length) == expected) return true;
  *got = std::string(out, length <= kMaxNumberText ? length : kMaxNumberText);
  *want = expected;
  return false;
}

TEST(FormatNumberTest, MatchesExactReferenceOnRandomPatterns) {
  const std::uint64_t seed = EnvCount("FORMAT_NUMBER_SEED", 20240611);
  const std::uint64_t count = EnvCount("FORMAT_NUMBER_RANDOM_COUNT", 1'000'000);
  std::mt19937_64 random(seed);
  int failures = 0;
  std::uint64_t checked = 0;
  while (checked < count) {
    const auto bits = static_cast<std::uint32_t>(random());
    if (!std::isfinite(std::bit_cast<float>(bits))) continue;
    ++checked;
    std::string got, want;
    if (!Agrees(bits, &got, &want)) {
      ADD_FAILURE() << Hex(bits) << ": \"" << got << "\", expected \"" << want << "\" (seed " << seed << ")";
      if (++failures == 20) break;
    }
  }
}

TEST(FormatNumberTest, MatchesExactReferenceOnEveryPattern) {
  const char* flag = std::getenv("FORMAT_NUMBER_EXHAUSTIVE");
  if (flag == nullptr || std::string_view(flag) != "1")
    GTEST_SKIP() << "set FORMAT_NUMBER_EXHAUSTIVE=1 to check all 2^32 patterns";

  constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
  constexpr std::uint64_t kBlock = std::uint64_t{1} << 16;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex lock;
  std::vector<std::string> examples;

  auto work = [&] {
    std::string got, want;
    for (;;) {
      const std::uint64_t start = next.fetch_add(kBlock);
      if (start >= kPatterns) return;
      for (std::uint64_t b = start; b < start + kBlock; ++b) {
        const auto bits = static_cast<std::uint32_t>(b);
        if (Agrees(bits, &got, &want)) continue;
        mismatches.fetch_add(1);
        std::lock_guard<std::mutex> guard(lock);
        if (examples.size() < 20)
          examples.push_back(Hex(bits) + ": \"" + got + "\", expected \"" + want + "\"");
      }
    }
  };
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  for (auto& t : pool) t.join();

  for (const auto& e : examples) ADD_FAILURE() << e;
  EXPECT_EQ(mismatches.load(), 0u);
}

}  // namespace
}  // namespace console
