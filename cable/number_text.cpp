#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "number_format.h"

namespace cable {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The UTF-8 length of the blank that `text` starts with, or 0.
std::size_t LeadingBlank(std::string_view text) {
  if (text.empty()) return 0;
  switch (text.front()) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f': return 1;
    default: break;
  }
  if (text.starts_with("\xC2\xA0")) return 2;                                          // no-break space
  if (text.starts_with("\xE2\x80\x87") || text.starts_with("\xE2\x80\xAF")) return 3;  // figure, narrow
  return 0;
}

// The same for the blank that `text` ends with.
std::size_t TrailingBlank(std::string_view text) {
  if (text.empty()) return 0;
  switch (text.back()) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f': return 1;
    default: break;
  }
  if (text.ends_with("\xC2\xA0")) return 2;
  if (text.ends_with("\xE2\x80\x87") || text.ends_with("\xE2\x80\xAF")) return 3;
  return 0;
}

// Exponents are kept far beyond any that can matter, so that the arithmetic on
// them cannot overflow however many digits the user types.
constexpr std::int64_t kExponentClamp = 100'000'000;

// A decimal number split into its parts, after the syntax check.
struct DecimalParts {
  bool negative = false;
  std::string_view int_digits;   // before the separator, possibly empty
  std::string_view frac_digits;  // after it, possibly empty
  std::int64_t exponent = 0;     // clamped to +-kExponentClamp
};

// None for a number; Incomplete when the text ends where a number needs more
// ("-", ",", "1e", "1e-"); NotANumber otherwise.
EntryError ScanDecimal(std::string_view text, DecimalParts& parts) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) parts.negative = text[i++] == '-';
  std::size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  parts.int_digits = text.substr(start, i - start);
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    start = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    parts.frac_digits = text.substr(start, i - start);
  }
  if (parts.int_digits.empty() && parts.frac_digits.empty()) {
    return i == text.size() ? EntryError::Incomplete : EntryError::NotANumber;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    if (i == text.size()) return EntryError::Incomplete;
    if (!IsDigit(text[i])) return EntryError::NotANumber;
    std::int64_t exponent = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentClamp);
    }
    parts.exponent = negative_exponent ? -exponent : exponent;
  }
  return i == text.size() ? EntryError::None : EntryError::NotANumber;
}

// Sets `power` to the power of ten of the first significant digit; false for a zero.
bool LeadingPower(const DecimalParts& parts, std::int64_t& power) {
  std::size_t lead = parts.int_digits.find_first_not_of('0');
  if (lead != std::string_view::npos) {
    power = static_cast<std::int64_t>(parts.int_digits.size() - lead) - 1 + parts.exponent;
    return true;
  }
  lead = parts.frac_digits.find_first_not_of('0');
  if (lead == std::string_view::npos) return false;
  power = -static_cast<std::int64_t>(lead) - 1 + parts.exponent;
  return true;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (const std::size_t n = LeadingBlank(text)) text.remove_prefix(n);
  while (const std::size_t n = TrailingBlank(text)) text.remove_suffix(n);
  return text;
}

Conversion<float> TextToSingle(std::string_view text) {
  DecimalParts parts;
  const std::string_view body = TrimBlanks(text);
  if (body.empty()) return {0.0f, EntryError::NotANumber};
  if (const EntryError error = ScanDecimal(body, parts); error != EntryError::None) return {0.0f, error};

  // The form that from_chars reads: no plus sign, "." as the separator.
  std::string normal;
  normal.reserve(parts.int_digits.size() + parts.frac_digits.size() + 16);
  if (parts.negative) normal += '-';
  normal += parts.int_digits.empty() ? std::string_view("0") : parts.int_digits;
  if (!parts.frac_digits.empty()) {
    normal += '.';
    normal += parts.frac_digits;
  }
  normal += 'e';
  normal += std::to_string(parts.exponent);

  float value = 0.0f;
  auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (ec == std::errc() && end == normal.data() + normal.size()) return {value, EntryError::None};
  if (ec != std::errc::result_out_of_range) return {0.0f, EntryError::NotANumber};

  // Out of range is either side: from_chars reports a tiny magnitude that rounds to
  // zero the same way as a huge one. Only the huge one is an error.
  std::int64_t power = 0;
  if (LeadingPower(parts, power) && power >= 0) return {0.0f, EntryError::TooLarge};
  return {parts.negative ? -0.0f : 0.0f, EntryError::None};
}

Conversion<std::int16_t> TextToInteger(std::string_view text) {
  std::string_view body = TrimBlanks(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
  const std::size_t first_digit = i;
  std::int32_t magnitude = 0;
  for (; i < body.size() && IsDigit(body[i]); ++i) {
    magnitude = std::min(magnitude * 10 + (body[i] - '0'), std::int32_t{100'000});
  }
  if (i == first_digit && i == body.size() && i > 0) return {0, EntryError::Incomplete};  // a sign alone
  if (i == first_digit || i != body.size()) {
    // A number that is not whole ("2.5", "1e3", "1e") is told apart from text that
    // is no number at all, so that the user learns what the box of n wants.
    const EntryError error =
        TextToSingle(body).error == EntryError::NotANumber ? EntryError::NotANumber : EntryError::NotWhole;
    return {0, error};
  }
  const std::int32_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    return {0, EntryError::OutOfRange};
  }
  return {static_cast<std::int16_t>(value), EntryError::None};
}

std::string SingleToText(float value, std::string_view decimal_separator) {
  char form[console::kMaxNumberText];
  const std::string_view number(form, console::FormatNumberTo(value, form));
  std::string text;
  text.reserve(number.size() + decimal_separator.size() + 1);
  if (number.front() == '-') text += '-';  // the sign position holds a blank otherwise
  for (char c : number.substr(1)) {
    if (c == '.') {
      if (text.empty() || text == "-") text += '0';
      text += decimal_separator;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace cable
