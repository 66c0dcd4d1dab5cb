// Conversion of a typed entry line, in the order of its stages: skip the leading
// blanks, scan the decimal form (or the based form after "&"), scale the digits by
// their power of ten, round to double and then to single, check the type
// character, and let only blanks follow.
#include "entry_conversion.h"

#include <array>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace console {
namespace {

constexpr char kBlank = ' ';

// Digits of the mantissa beyond these are not used (they still place the point).
constexpr std::int64_t kUsedDigits = 19;

// The exponent saturates here; a line's point shift is bounded by its length,
// which is far smaller, so a saturated exponent still lands beyond every limit.
constexpr std::int64_t kExponentCap = 1'000'000'000;

// The range of powers for which ScaleDecimal computes; see the header.
constexpr std::int64_t kHighestPower = 40;
constexpr std::int64_t kLowestPower = -80;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int radix) {
  int d = -1;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
  return d < radix ? d : -1;
}

bool IsTypeCharacter(char c) { return c == '!' || c == '#' || c == '%' || c == '&' || c == '@'; }

EntryResult Valid(float value) { return {value, EntryFault::None}; }
EntryResult Fault(EntryFault fault) { return {0.0f, fault}; }

// ---------------------------------------------------------------------------
// Exact scaling: a small fixed-width unsigned integer, enough for 10^19 * 5^40
// (157 bits) and for twice 5^80 (187 bits).

struct Wide {
  static constexpr int kLimbs = 8;
  std::uint32_t limb[kLimbs] = {};  // least significant first
};

Wide FromU64(std::uint64_t v) {
  Wide w;
  w.limb[0] = static_cast<std::uint32_t>(v);
  w.limb[1] = static_cast<std::uint32_t>(v >> 32);
  return w;
}

void MultiplySmall(Wide& w, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (auto& l : w.limb) {
    std::uint64_t t = static_cast<std::uint64_t>(l) * factor + carry;
    l = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
}

Wide PowerOfFive(std::int64_t k) {
  Wide w = FromU64(1);
  for (; k >= 13; k -= 13) MultiplySmall(w, 1220703125u);  // 5^13, the largest in 32 bits
  for (; k > 0; --k) MultiplySmall(w, 5);
  return w;
}

int BitLength(const Wide& w) {
  for (int i = Wide::kLimbs - 1; i >= 0; --i) {
    if (w.limb[i] != 0) return i * 32 + static_cast<int>(std::bit_width(w.limb[i]));
  }
  return 0;
}

bool BitAt(const Wide& w, int i) { return (w.limb[i / 32] >> (i % 32)) & 1u; }

bool AnyBitBelow(const Wide& w, int i) {
  for (int k = 0; k < i; ++k) {
    if (BitAt(w, k)) return true;
  }
  return false;
}

void ShiftLeftOne(Wide& w, bool in) {
  std::uint32_t carry = in ? 1u : 0u;
  for (auto& l : w.limb) {
    std::uint32_t out = l >> 31;
    l = (l << 1) | carry;
    carry = out;
  }
}

bool NotBelow(const Wide& a, const Wide& b) {
  for (int i = Wide::kLimbs - 1; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] > b.limb[i];
  }
  return true;
}

void Subtract(Wide& a, const Wide& b) {
  std::uint64_t borrow = 0;
  for (int i = 0; i < Wide::kLimbs; ++i) {
    std::uint64_t t = static_cast<std::uint64_t>(a.limb[i]) - b.limb[i] - borrow;
    a.limb[i] = static_cast<std::uint32_t>(t);
    borrow = (t >> 32) & 1u;
  }
}

// A value with a 64-bit significand: significand * 2^exponent, top bit set.
struct Extended {
  std::uint64_t significand;
  std::int64_t exponent;
};

// Rounds 64 kept bits by the next bit and whether anything nonzero lies beyond.
Extended RoundToNearest(std::uint64_t kept, std::int64_t exponent, bool round, bool sticky) {
  if (round && (sticky || (kept & 1u))) {
    ++kept;
    if (kept == 0) {  // carried out of 64 bits
      kept = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return {kept, exponent};
}

// digits * 10^power = digits * 5^power * 2^power, exactly, then one rounding.
Extended ScaleUp(std::uint64_t digits, std::int64_t power) {
  Wide x = FromU64(digits);
  Wide five = PowerOfFive(power);
  // Multiply by 5^power in 32-bit pieces of the power of five.
  Wide product;
  for (int j = 0; j < Wide::kLimbs; ++j) {
    if (five.limb[j] == 0) continue;
    Wide part = x;
    MultiplySmall(part, five.limb[j]);
    // Add part shifted by j limbs.
    std::uint64_t carry = 0;
    for (int i = j; i < Wide::kLimbs; ++i) {
      std::uint64_t t = static_cast<std::uint64_t>(product.limb[i]) + part.limb[i - j] + carry;
      product.limb[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  int length = BitLength(product);
  if (length <= 64) {
    std::uint64_t low =
        static_cast<std::uint64_t>(product.limb[0]) | (static_cast<std::uint64_t>(product.limb[1]) << 32);
    return {low << (64 - length), power - (64 - length)};
  }
  std::uint64_t kept = 0;
  for (int i = length - 1; i >= length - 64; --i) kept = (kept << 1) | (BitAt(product, i) ? 1u : 0u);
  return RoundToNearest(kept, power + (length - 64), BitAt(product, length - 65),
                        AnyBitBelow(product, length - 65));
}

// digits / 10^k = digits / 5^k * 2^-k: binary long division, bit by bit, until the
// 64 bits and the rounding bit are known; the remainder tells whether more follows.
Extended ScaleDown(std::uint64_t digits, std::int64_t k) {
  const Wide divisor = PowerOfFive(k);
  Wide remainder;
  std::uint64_t kept = 0;
  int found = 0;            // quotient bits kept so far, from the first 1 on
  std::int64_t place = 63;  // weight 2^place of the next quotient bit
  std::int64_t top = 0;     // weight of the first 1
  bool round = false;
  for (;; --place) {
    ShiftLeftOne(remainder, place >= 0 && ((digits >> place) & 1u));
    bool bit = NotBelow(remainder, divisor);
    if (bit) Subtract(remainder, divisor);
    if (found == 0) {
      if (!bit) continue;
      top = place;
    }
    if (found == 64) {
      round = bit;
      break;
    }
    kept = (kept << 1) | (bit ? 1u : 0u);
    ++found;
  }
  bool sticky = BitLength(remainder) != 0;
  return RoundToNearest(kept, top - 63 - k, round, sticky);
}

// From 64 bits to 53, ties to even. The values met here are far inside the range
// of normal doubles, so ldexp is exact.
double ToDouble(Extended x) {
  std::uint64_t mantissa = x.significand >> 11;
  std::uint64_t rest = x.significand & 0x7FFu;
  if (rest > 0x400u || (rest == 0x400u && (mantissa & 1u))) ++mantissa;  // 2^53 is exact too
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(x.exponent + 11));
}

// ---------------------------------------------------------------------------
// The decimal form.

struct DecimalNumber {
  bool negative = false;
  std::uint64_t digits = 0;          // the used significant digits as a whole number
  std::int64_t significant = 0;      // all significant digits, used or not
  std::int64_t point_shift = 0;      // power of ten that puts the point in place for `digits`
  std::int64_t fraction_digits = 0;  // digits written after the point
  bool has_point = false;
  bool has_exponent = false;  // an E or D was written, with or without digits
  std::int64_t exponent = 0;  // signed, saturated at kExponentCap
};

class Scanner {
 public:
  explicit Scanner(std::string_view line) : line_(line) {}

  bool AtEnd() const { return pos_ >= line_.size(); }
  char Peek() const { return AtEnd() ? '\0' : line_[pos_]; }
  void Advance() { ++pos_; }
  void SkipBlanks() {
    while (!AtEnd() && line_[pos_] == kBlank) ++pos_;
  }
  // A sign, if one stands here; true for "-".
  bool TakeSign() {
    char c = Peek();
    if (AtEnd() || (c != '+' && c != '-')) return false;
    Advance();
    return c == '-';
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

// Blanks are skipped before every character of the decimal form and after it.
DecimalNumber ScanDecimal(Scanner& in) {
  DecimalNumber n;
  n.negative = in.TakeSign();
  for (;;) {
    in.SkipBlanks();
    if (in.AtEnd()) break;
    char c = in.Peek();
    if (c == '.' && !n.has_point) {
      n.has_point = true;
    } else if (IsDigit(c)) {
      if (n.has_point) ++n.fraction_digits;
      if (c == '0' && n.significant == 0) {
        if (n.has_point) --n.point_shift;  // a leading zero after the point
      } else if (++n.significant <= kUsedDigits) {
        n.digits = n.digits * 10 + static_cast<std::uint64_t>(c - '0');
        if (n.has_point) --n.point_shift;
      } else if (!n.has_point) {
        ++n.point_shift;  // an unused digit before the point still moves it
      }
    } else {
      break;
    }
    in.Advance();
  }
  in.SkipBlanks();
  char c = in.Peek();
  if (!in.AtEnd() && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
    n.has_exponent = true;
    in.Advance();
    in.SkipBlanks();
    bool negative = in.TakeSign();
    for (;;) {
      in.SkipBlanks();
      if (in.AtEnd() || !IsDigit(in.Peek())) break;
      if (n.exponent < kExponentCap) n.exponent = n.exponent * 10 + (in.Peek() - '0');
      in.Advance();
    }
    if (negative) n.exponent = -n.exponent;
  }
  in.SkipBlanks();
  return n;
}

// The whole-number magnitude of a number written without point and exponent part,
// if it is at most `limit`.
bool WholeWithin(const DecimalNumber& n, std::uint64_t limit) {
  return n.significant <= kUsedDigits && n.digits <= limit;
}

// Whether the type character `c` (or none, '\0') suits the decimal number.
bool DecimalAccepts(const DecimalNumber& n, char c) {
  switch (c) {
    case '%': return !n.has_point && !n.has_exponent && WholeWithin(n, n.negative ? 32768u : 32767u);
    case '&':
      return !n.has_point && !n.has_exponent && WholeWithin(n, n.negative ? 2147483648u : 2147483647u);
    case '@': {
      if (n.has_exponent || n.fraction_digits > 4) return false;
      // The number in units of 10^-4 has this many digits; 20 or more is beyond 2^63.
      if (n.significant + (4 - n.fraction_digits) >= 20) return false;
      std::uint64_t units = n.digits;
      for (std::int64_t i = n.fraction_digits; i < 4; ++i) units *= 10;
      const std::uint64_t most = std::numeric_limits<std::int64_t>::max();
      return units <= (n.negative ? most + 1 : most);
    }
    default: return true;
  }
}

// Only blanks may follow the number and its type character.
EntryResult Finish(Scanner& in, float value) {
  in.SkipBlanks();
  return in.AtEnd() ? Valid(value) : Fault(EntryFault::Invalid);
}

EntryResult ConvertDecimal(Scanner& in) {
  DecimalNumber n = ScanDecimal(in);
  float value = 0.0f;  // a mantissa of zeros only is +0, with or without a sign
  if (n.digits != 0) {
    double magnitude = ScaleDecimal(n.digits, n.point_shift + n.exponent);
    if (magnitude >= kOverflowLimit) return Fault(EntryFault::Overflow);
    value = static_cast<float>(magnitude);
    if (n.negative) value = -value;
  }
  char c = in.Peek();
  if (!in.AtEnd() && IsTypeCharacter(c)) {
    if (!DecimalAccepts(n, c)) return Fault(EntryFault::TypeMismatch);
    in.Advance();
  }
  return Finish(in, value);
}

// ---------------------------------------------------------------------------
// The based form: "&H" hexadecimal, "&O" or "&" octal; no blanks inside.

EntryResult ConvertBased(Scanner& in) {
  in.Advance();  // the "&"
  int radix = 8;
  char c = in.Peek();
  if (!in.AtEnd() && (c == 'H' || c == 'h')) {
    radix = 16;
    in.Advance();
  } else if (!in.AtEnd() && (c == 'O' || c == 'o')) {
    in.Advance();
  }
  bool negative = in.TakeSign();
  std::uint64_t digits = 0;
  bool beyond_32_bits = false;
  for (; !in.AtEnd() && DigitValue(in.Peek(), radix) >= 0; in.Advance()) {
    if (beyond_32_bits) continue;
    digits =
        digits * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(DigitValue(in.Peek(), radix));
    beyond_32_bits = digits > 0xFFFFFFFFu;
  }
  if (beyond_32_bits || (negative && digits != 0)) return Fault(EntryFault::Overflow);

  // Below 65536 a 16-bit two's complement number, from there on a 32-bit one.
  auto as_signed = [](std::uint64_t v) -> std::int64_t {
    auto s = static_cast<std::int64_t>(v);
    if (v < 0x10000u) return v >= 0x8000u ? s - 0x10000 : s;
    return v >= 0x80000000u ? s - 0x100000000 : s;
  };
  std::int64_t value = as_signed(digits);
  c = in.Peek();
  if (!in.AtEnd() && IsTypeCharacter(c)) {
    if (c == '%' && digits >= 0x10000u) return Fault(EntryFault::TypeMismatch);
    if (c == '&') {
      if (digits > 0x7FFFFFFFu) return Fault(EntryFault::TypeMismatch);
      value = static_cast<std::int64_t>(digits);  // &HFFFF& is 65535
    }
    in.Advance();
  }
  return Finish(in, static_cast<float>(value));
}

}  // namespace

namespace {

// Powers of ten up to 10^27 are exact in a 64-bit significand.
constexpr int kExactPowers = 27;
constexpr auto kPowersOfTen = [] {
  std::array<long double, kExactPowers + 1> p{};
  p[0] = 1.0L;
  for (int i = 1; i <= kExactPowers; ++i) p[i] = p[i - 1] * 10.0L;
  return p;
}();

// True when the x87 unit rounds to nearest with a 64-bit significand, as it does
// unless a caller changed it.
bool ExtendedNearest() {
  std::uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return (cw & 0x0F00) == 0x0300;
}

// ScaleDecimal; `nearest`: the x87 unit is known to round to nearest with a 64-bit
// significand, so that its control word need not be read.
double Scale(std::uint64_t digits, std::int64_t power, bool nearest) {
  if (digits == 0 || power < kLowestPower) return 0.0;
  if (power > kHighestPower) return std::numeric_limits<double>::infinity();
  // The common case: one correctly rounded extended operation with an exact power
  // gives the same 64 bits as the exact computation below.
  if (power >= -kExactPowers && power <= kExactPowers && (nearest || ExtendedNearest())) {
    long double x = static_cast<long double>(digits);
    long double r = power >= 0 ? x * kPowersOfTen[power] : x / kPowersOfTen[-power];
    return static_cast<double>(r);
  }
  return ScaleDecimalExact(digits, power);
}

}  // namespace

double ScaleDecimal(std::uint64_t digits, std::int64_t power) { return Scale(digits, power, false); }

double ScaleDecimalExact(std::uint64_t digits, std::int64_t power) {
  if (digits == 0 || power < kLowestPower) return 0.0;
  if (power > kHighestPower) return std::numeric_limits<double>::infinity();
  return ToDouble(power >= 0 ? ScaleUp(digits, power) : ScaleDown(digits, -power));
}

namespace {

// The form nearly every typed entry has: digits with at most one point, perhaps a
// minus first, and nothing else; at most 19 digits, leading zeros counted, so that
// all are used. Read in two tight loops, to the value the general road gives. False
// for any other line, which takes that road.
// Inline in both callers, so that `nearest` is a constant in each.
[[gnu::always_inline]] inline bool ConvertPlain(std::string_view line, EntryResult& result, bool nearest) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const first = p;
  std::uint64_t digits = 0;
  while (p != end && IsDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
  std::int64_t fraction = 0;
  std::int64_t count = p - first;
  if (p != end && *p == '.') {
    const char* const point = ++p;
    while (p != end && IsDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    fraction = p - point;
    count += fraction;
  }
  if (p != end || count == 0 || count > kUsedDigits) return false;
  float value = 0.0f;  // a mantissa of zeros only is +0, with or without a sign
  if (digits != 0) {
    // A whole number below 2^53 is exact in a double: no extended step is needed.
    if (fraction == 0 && digits < (std::uint64_t{1} << 53))
      value = static_cast<float>(static_cast<double>(static_cast<std::int64_t>(digits)));
    else
      value = static_cast<float>(Scale(digits, -fraction, nearest));  // 19 digits never overflow
    if (negative) value = -value;
  }
  result = Valid(value);
  return true;
}

// Every other form. Not inlined: a plain entry does not pay for setting up its frame.
[[gnu::noinline]] EntryResult ConvertGeneral(std::string_view line) {
  Scanner in(line);
  in.SkipBlanks();
  if (!in.AtEnd() && in.Peek() == '&') return ConvertBased(in);
  return ConvertDecimal(in);
}

}  // namespace

EntryResult ConvertEntry(std::string_view line) {
  EntryResult plain;
  if (ConvertPlain(line, plain, false)) return plain;
  return ConvertGeneral(line);
}

EntryResult ConvertEntryInRun(std::string_view line) {
  EntryResult plain;
  if (ConvertPlain(line, plain, true)) return plain;
  return ConvertGeneral(line);
}

}  // namespace console
