#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace cable {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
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

bool ScanDecimal(std::string_view text, DecimalParts& parts) {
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
  if (parts.int_digits.empty() && parts.frac_digits.empty()) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    if (i == text.size() || !IsDigit(text[i])) return false;
    std::int64_t exponent = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentClamp);
    }
    parts.exponent = negative_exponent ? -exponent : exponent;
  }
  return i == text.size();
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

Conversion<float> TextToSingle(std::string_view text) {
  DecimalParts parts;
  if (!ScanDecimal(TrimBlanks(text), parts)) return {0.0f, EntryError::NotANumber};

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
  if (i == first_digit || i != body.size()) {
    // A number that is not whole ("2.5", "1e3") is told apart from text that is
    // no number at all, so that the user learns what the box of n wants.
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
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;  // 32 characters hold every single value
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  if (!std::isfinite(value)) return std::string(scientific);  // never shown: faults stop such values

  // "-d.ddde+XX" into its sign, significant digits and power of ten.
  std::string text;
  if (scientific.front() == '-') {
    text += '-';
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int power = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  const int count = static_cast<int>(digits.size());

  if (power >= -4 && power < 7) {  // zero comes as 0e+00
    if (power >= count - 1) {
      text += digits;
      text.append(static_cast<std::size_t>(power - (count - 1)), '0');
    } else if (power >= 0) {
      text.append(digits, 0, static_cast<std::size_t>(power + 1));
      text += decimal_separator;
      text.append(digits, static_cast<std::size_t>(power + 1));
    } else {
      text += '0';
      text += decimal_separator;
      text.append(static_cast<std::size_t>(-power - 1), '0');
      text += digits;
    }
    return text;
  }

  text += digits[0];
  if (count > 1) {
    text += decimal_separator;
    text.append(digits, 1);
  }
  text += power < 0 ? "E-" : "E+";
  const int magnitude = std::abs(power);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

}  // namespace cable
