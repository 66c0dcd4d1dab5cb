// The text form of a single value.
//
// The stages follow the rule: the first 17 significant digits of the exact value
// (truncated), rounding to 16 digits by the 17th, rounding to 7 digits by the 8th
// alone, then fixed or exponent notation. Only the 17 truncated digits matter: a
// remainder of one half or more at the 16th digit is exactly a 17th digit of 5 or
// more. They come from exact integer arithmetic: a single value is m * 2^q with
// m < 2^24, so m * 2^q * 10^s is an integer product of m with 5^s shifted by q + s
// bits (at most 166 bits wide), or, for the values of 10^17 and more, one 128-bit
// by 64-bit division.
#include "number_format.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "wide_int.h"

namespace console {
namespace {

// Scale of the smallest subnormal, 2^-149 = 1.4E-45: 10^61 brings it to 17 digits.
constexpr int kMaxScale = 61;

// 5^s for s = 0 to kMaxScale in three 64-bit limbs, least significant first.
struct Limbs3 {
  std::uint64_t limb[3];
};

constexpr std::array<Limbs3, kMaxScale + 1> MakePowersOfFive() {
  std::array<Limbs3, kMaxScale + 1> table{};
  table[0] = {{1, 0, 0}};
  for (int s = 1; s <= kMaxScale; ++s) {
    Uint128 carry = 0;
    for (int i = 0; i < 3; ++i) {
      Uint128 product = static_cast<Uint128>(table[s - 1].limb[i]) * 5 + carry;
      table[s].limb[i] = static_cast<std::uint64_t>(product);
      carry = product >> 64;
    }
  }
  return table;
}

constexpr std::array<Limbs3, kMaxScale + 1> kPowersOfFive = MakePowersOfFive();
static_assert(kPowersOfFive[kMaxScale].limb[2] < (std::uint64_t{1} << 40),
              "m * 5^61 must fit in three limbs");

static_assert(std::endian::native == std::endian::little, "digits are laid out as words");

// 0 to 99 as two digit values, the tens in the low byte; plus 0x3030, "00" to "99".
constexpr std::array<std::uint16_t, 100> kPairValues = [] {
  std::array<std::uint16_t, 100> values{};
  for (int i = 0; i < 100; ++i) values[i] = static_cast<std::uint16_t>(i / 10 | (i % 10) << 8);
  return values;
}();

constexpr std::uint64_t kZeros = 0x3030'3030'3030'3030;  // eight '0' bytes

constexpr std::uint64_t kTen7 = 10'000'000;
[[maybe_unused]] constexpr std::uint64_t kTen16 = 10'000'000'000'000'000;
constexpr std::uint64_t kTen17 = 100'000'000'000'000'000;

// floor(e2 * log10 2), exact for |e2| <= 1650; here e2 is -149 to 127.
constexpr int FloorLog10Pow2(int e2) { return (e2 * 78913) >> 18; }

// For each exponent field of a normal value from about 1E-11 to 1E17: the 17
// digits are one 128-bit product, floor(m * 2^q * 10^s) = m * multiplier >> shift
// with s = 16 - exp10, read from the field alone. Every other field (and 0, the
// subnormals) has no entry.
struct FieldScale {
  std::uint64_t multiplier;  // 5^s, shifted left by q + s when that is not negative
  std::uint8_t shift;        // -(q + s) when that is positive
  std::int8_t exp10;         // FloorLog10Pow2 of the field's power of two
  bool one_product;
};

constexpr std::array<FieldScale, 256> MakeFieldScales() {
  std::array<FieldScale, 256> scales{};
  for (int field = 1; field < 255; ++field) {
    const int exp10 = FloorLog10Pow2(field - 127);
    const int s = 16 - exp10;
    if (s < 0 || kPowersOfFive[s].limb[1] != 0) continue;
    const std::uint64_t power = kPowersOfFive[s].limb[0];
    const int shift = field - 150 + s;
    if (shift >= 0) {
      if (shift >= 40 || power >= (std::uint64_t{1} << (40 - shift))) continue;  // m * it below 2^64
      scales[field] = {power << shift, 0, static_cast<std::int8_t>(exp10), true};
    } else if (-shift < 64) {
      scales[field] = {power, static_cast<std::uint8_t>(-shift), static_cast<std::int8_t>(exp10), true};
    }
  }
  return scales;
}

constexpr std::array<FieldScale, 256> kFieldScales = MakeFieldScales();

// Every normal field whose power of five is one limb has its entry: what is left
// for ScaledFloor is a division or a three-limb product.
constexpr bool EveryOneLimbFieldHasItsScale() {
  for (int field = 1; field < 255; ++field) {
    const int s = 16 - FloorLog10Pow2(field - 127);
    if (s >= 0 && kPowersOfFive[s].limb[1] == 0 && !kFieldScales[field].one_product) return false;
  }
  return true;
}
static_assert(EveryOneLimbFieldHasItsScale());

// floor(m * 2^q * 10^s) for a result below 2^64, where kFieldScales has no entry:
// values of 1E17 and more, and those below about 1E-11 (subnormals included).
std::uint64_t ScaledFloor(std::uint32_t m, int q, int s) {
  if (s < 0) {
    // m * 2^q / 10^t = (m * 2^(q - t)) / 5^t; here q > t, so the shift loses nothing.
    int t = -s;
    assert(q >= t && q - t + 24 <= 128);
    Uint128 numerator = static_cast<Uint128>(m) << (q - t);
    return static_cast<std::uint64_t>(numerator / kPowersOfFive[t].limb[0]);
  }
  const Limbs3& p = kPowersOfFive[s];
  int shift = q + s;
  assert(shift < 0 && p.limb[1] != 0);
  // The three-limb product m * 5^s, then its bits from -shift upwards.
  Uint128 r0 = static_cast<Uint128>(m) * p.limb[0];
  Uint128 r1 = static_cast<Uint128>(m) * p.limb[1] + (r0 >> 64);
  Uint128 r2 = static_cast<Uint128>(m) * p.limb[2] + (r1 >> 64);
  Uint128 low = (r1 << 64) | static_cast<std::uint64_t>(r0);
  Uint128 high = (r2 << 64) | static_cast<std::uint64_t>(r1);
  int k = -shift;
  assert(k < 128);
  return static_cast<std::uint64_t>(k < 64 ? low >> k : high >> (k - 64));
}

}  // namespace

std::size_t FormatNumberTo(float value, char* out) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t field = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  out[0] = negative ? '-' : ' ';
  if (field == 0xFF) {
    // Never reached: extended evaluation faults before a non-finite value exists.
    out[1] = '?';
    return 2;
  }
  if (field == 0 && fraction == 0) {
    out[0] = ' ';
    out[1] = '0';
    return 2;
  }

  // The magnitude is m * 2^q exactly.
  const std::uint32_t m = field == 0 ? fraction : (fraction | 0x800000);
  const int q = field == 0 ? -149 : static_cast<int>(field) - 150;
  const int e2 = q + (31 - std::countl_zero(m));  // 2^e2 <= magnitude < 2^(e2+1)

  // 17 truncated significant digits: 10^exp10 <= magnitude < 10^(exp10+1) and the
  // magnitude is d * 10^(exp10 - 16) plus less than one unit, d = digits17, or
  // floor(digits17 / 10) when the estimate of exp10 was one too small.
  int exp10;
  std::uint64_t digits17;
  const FieldScale& scale = kFieldScales[field];
  if (scale.one_product) {
    exp10 = scale.exp10;
    digits17 = static_cast<std::uint64_t>((static_cast<Uint128>(m) * scale.multiplier) >> (scale.shift & 63));
  } else {
    exp10 = FloorLog10Pow2(e2);
    digits17 = ScaledFloor(m, q, 16 - exp10);
  }
  assert(digits17 >= kTen16 && digits17 < 10 * kTen17);

  // Then 16 digits, a 17th digit of 5 or more rounding up; their first 8; and 7
  // digits by the 8th alone, carrying through nines. Nested floors of divisions by
  // whole numbers are one floor, so the three roundings are one division:
  // floor((floor(floor((d + 5) / 10) / 10^8) + 5) / 10) = floor((d + 5 + 5 * 10^9) / 10^10),
  // and with d = floor(digits17 / 10) the same of digits17 with every figure ten times.
  std::uint32_t digits;
  if (digits17 >= kTen17) {
    digits = static_cast<std::uint32_t>((digits17 + 50'000'000'050) / 100'000'000'000);
    ++exp10;
  } else {
    digits = static_cast<std::uint32_t>((digits17 + 5'000'000'005) / 10'000'000'000);
  }
  if (digits == kTen7) {
    digits = static_cast<std::uint32_t>(kTen7 / 10);
    ++exp10;
  }

  // The 7 digit values, trailing zeros included, one a byte of one word, d1 in the
  // lowest byte: the first digit, then three pairs from a table, each quotient taken
  // from the 7 digits themselves so that none waits for another.
  const std::uint32_t first = digits / 1'000'000;
  const std::uint32_t ten_thousands = digits / 10'000;
  const std::uint32_t hundreds = digits / 100;
  const std::uint64_t values = first | (std::uint64_t{kPairValues[ten_thousands - first * 100]} << 8) |
                               (std::uint64_t{kPairValues[hundreds - ten_thousands * 100]} << 24) |
                               (std::uint64_t{kPairValues[digits - hundreds * 100]} << 40);
  const std::uint64_t word = values + kZeros;                                // the characters; the 8th is '0'

  // k: d1 ... dk without trailing zeros; the magnitude is that integer times 10^e.
  const int k = (63 - std::countl_zero(values)) / 8 + 1;
  const int e = exp10 - k + 1;

  // Each notation is written as whole words; bytes past the end are harmless. The
  // text is at most 13 bytes and no store passes out[12].
  if (e < -7 || e + k > 7) {
    out[1] = static_cast<char>(word);
    out[2] = '.';
    const std::uint64_t others = word >> 8;  // d2 onwards
    std::memcpy(out + 3, &others, 8);
    char* p = out + (k > 1 ? 2 + k : 2);
    p[0] = 'E';
    p[1] = exp10 < 0 ? '-' : '+';
    const auto exponent = static_cast<std::uint16_t>(kPairValues[exp10 < 0 ? -exp10 : exp10] + 0x3030);
    std::memcpy(p + 2, &exponent, 2);
    return static_cast<std::size_t>(p + 4 - out);
  }
  const int before = e + k;  // digits before the point, at most 7
  if (before >= k) {
    // The digits followed by zeros: the first `before` bytes of the word.
    std::memcpy(out + 1, &word, 8);
    return static_cast<std::size_t>(1 + before);
  }
  if (before > 0) {
    const std::uint64_t head = word & ((std::uint64_t{1} << (8 * before)) - 1);
    const std::uint64_t text = head | (std::uint64_t{'.'} << (8 * before)) | ((word ^ head) << 8);
    std::memcpy(out + 1, &text, 8);
    return static_cast<std::size_t>(2 + k);
  }
  // A point, -before zeros (at most 6), then the digits.
  const int zeros = -before;
  out[1] = '.';
  const std::uint64_t text = (word << (8 * zeros)) | (kZeros & ((std::uint64_t{1} << (8 * zeros)) - 1));
  std::memcpy(out + 2, &text, 8);
  return static_cast<std::size_t>(2 + zeros + k);
}

std::string FormatNumber(float value) {
  char text[kMaxNumberText];
  return std::string(text, FormatNumberTo(value, text));
}

}  // namespace console
