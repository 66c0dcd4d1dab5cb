/*
 * Turns the NAME=FROM:TO:STEP argument into a counted range of exact decimals and later prints the
 * value of any case. ParseSweep splits the argument, has ParseDecimal read the three numbers, then
 * brings them to one common exponent so that the number of cases comes from integer division.
 * ValueText rebuilds a case from its index the same way and hands the sum to DecimalText, so no
 * binary rounding enters. It relies on the scale checks ParseSweep has already made.
 */
#include "sweep.h"

#include <algorithm>

namespace studies {
namespace {

constexpr int kMaxDigits = 18;
constexpr int kMaxExponent = 40;

// Gives 1 for zero or a negative n. Callers subtract the smallest exponent involved, so the shifts
// that reach it are not negative.
Wide Pow10(int n) {
  Wide p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// a × 10^shift, or nothing when it would not fit comfortably in 127 bits.
std::optional<Wide> Scale(Wide a, int shift) {
  // 10^18 digits × 10^19 stays below 2^127 (about 1.7 × 10^38).
  if (shift > 19) return std::nullopt;
  return a * Pow10(shift);
}

}  // namespace

// Digits gather in one integer while the exponent counts the places after the point: "-0.0150"
// gathers 150 with exponent -4, then drops the trailing zero to give -15 and -3.
std::optional<Decimal> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  Wide digits = 0;
  int significant = 0, exponent = 0;
  bool any_digit = false, point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any_digit = true;
    // Leading zeros do not use up the 18 digits, but those after the point still shift the
    // exponent: "0.001" is 1 with exponent -3.
    if (digits == 0 && c == '0') {
      if (point) --exponent;
      continue;
    }
    if (++significant > kMaxDigits) return std::nullopt;
    digits = digits * 10 + (c - '0');
    if (point) --exponent;
  }
  if (!any_digit) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int e = 0;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c < '0' || c > '9') return std::nullopt;
      e = e * 10 + (c - '0');
      // Tested at each digit, so a long exponent is refused before the int can overflow.
      if (e > 1000) return std::nullopt;
    }
    exponent += exp_negative ? -e : e;
  }
  if (i != text.size()) return std::nullopt;
  // Zero takes exponent 0 however it was written, so "0e900" passes the range check below and does
  // not stretch the common exponent in ParseSweep.
  if (digits == 0) exponent = 0;
  // Trailing zeros of the digits belong in the exponent: the shortest exact form.
  while (digits != 0 && digits % 10 == 0) {
    digits /= 10;
    ++exponent;
  }
  if (exponent > kMaxExponent || exponent < -kMaxExponent - kMaxDigits) return std::nullopt;
  return Decimal{negative ? -digits : digits, exponent};
}

std::string DecimalText(Decimal d) {
  bool negative = d.digits < 0;
  Wide m = negative ? -d.digits : d.digits;
  std::string digits;
  // Runs at least once, so that zero yields the digit "0".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  int e = d.exponent;
  // Trailing zeros of the digits move into the exponent.
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++e;
  }
  std::string out = negative ? "-" : "";
  if (digits == "0") return "0";
  if (e >= 0) {
    if (e > kMaxExponent) return out + digits + "E+" + std::to_string(e);
    return out + digits + std::string(static_cast<std::size_t>(e), '0');
  }
  auto after = static_cast<std::size_t>(-e);
  // 15 with exponent -3 has fewer digits than places, so one zero is filled in: "0.015". 1234 with
  // exponent -2 is split instead: "12.34".
  if (after >= digits.size()) return out + "0." + std::string(after - digits.size(), '0') + digits;
  return out + digits.substr(0, digits.size() - after) + "." + digits.substr(digits.size() - after);
}

// From 0.1 by 0.25, case 3 is 10 + 3 × 25 = 85 with exponent -2, "0.85". Scale is dereferenced
// unchecked: ParseSweep succeeded with a common exponent no higher than this one, so the shifts
// here are no larger. k must stay below count.
std::string Sweep::ValueText(std::uint64_t k) const {
  int e = std::min(from.exponent, step.exponent);
  Wide value =
      *Scale(from.digits, from.exponent - e) + static_cast<Wide>(k) * *Scale(step.digits, step.exponent - e);
  return DecimalText({value, e});
}

std::optional<Sweep> ParseSweep(std::string_view argument, std::string& error, Language l) {
  std::size_t eq = argument.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    error = Say(l, "--sweep wants NAME=FROM:TO:STEP, not \"", "--sweep: нужно ИМЯ=ОТ:ДО:ШАГ, а не \"") +
            std::string(argument) + "\"";
    return std::nullopt;
  }
  Sweep sweep;
  sweep.name = std::string(argument.substr(0, eq));
  std::string_view range = argument.substr(eq + 1);
  std::size_t c1 = range.find(':');
  std::size_t c2 = c1 == std::string_view::npos ? c1 : range.find(':', c1 + 1);
  // Exactly two colons are accepted. An empty part between them gets through here and is refused
  // by ParseDecimal for having no digit.
  if (c2 == std::string_view::npos || range.find(':', c2 + 1) != std::string_view::npos) {
    error = "--sweep " + sweep.name + Say(l, " wants FROM:TO:STEP, not \"", ": нужно ОТ:ДО:ШАГ, а не \"") +
            std::string(range) + "\"";
    return std::nullopt;
  }
  std::string_view parts[] = {range.substr(0, c1), range.substr(c1 + 1, c2 - c1 - 1), range.substr(c2 + 1)};
  const std::string what[] = {Say(l, "FROM", "ОТ"), Say(l, "TO", "ДО"), Say(l, "STEP", "ШАГ")};
  Decimal values[3];
  for (int i = 0; i < 3; ++i) {
    auto d = ParseDecimal(parts[i]);
    if (!d) {
      error = "--sweep " + sweep.name + ": " + what[i] + " \"" + std::string(parts[i]) + "\"" +
              Say(l, " is not a plain decimal number (at most 18 digits, point as separator)",
                  " - не десятичное число (не более 18 цифр, разделитель - точка)");
      return std::nullopt;
    }
    values[i] = *d;
  }
  sweep.from = values[0];
  sweep.to = values[1];
  sweep.step = values[2];
  // Must come before the division by the step below.
  if (sweep.step.digits == 0) {
    error = "--sweep " + sweep.name + Say(l, ": the step is zero", ": шаг равен нулю");
    return std::nullopt;
  }
  // With the smallest exponent as the unit all three become integers: 0:1:0.3 turns into 0, 10 and
  // 3, which gives 3 whole steps and 4 cases, the last at 0.9.
  int e = std::min({sweep.from.exponent, sweep.to.exponent, sweep.step.exponent});
  auto from = Scale(sweep.from.digits, sweep.from.exponent - e);
  auto to = Scale(sweep.to.digits, sweep.to.exponent - e);
  auto step = Scale(sweep.step.digits, sweep.step.exponent - e);
  if (!from || !to || !step) {
    error = "--sweep " + sweep.name +
            Say(l, ": FROM, TO and STEP differ too much in scale",
                ": ОТ, ДО и ШАГ слишком различаются по порядку");
    return std::nullopt;
  }
  Wide span = *to - *from;
  // FROM equal to TO is one case, whichever sign the step has.
  if ((span < 0) != (*step < 0) && span != 0) {
    error =
        "--sweep " + sweep.name +
        Say(l, ": the range is empty (the step leads away from TO)", ": диапазон пуст (шаг уводит от ДО)");
    return std::nullopt;
  }
  Wide steps = span / *step;  // both of one sign: truncation is the floor
  // Compared while still wide, before the cast to 64 bits; equality is refused because the count
  // is one more than the steps.
  if (steps >= static_cast<Wide>(kMaxSweepCases)) {
    error = "--sweep " + sweep.name + Say(l, ": more than ", ": больше ") + std::to_string(kMaxSweepCases) +
            Say(l, " cases", " вариантов");
    return std::nullopt;
  }
  sweep.count = static_cast<std::uint64_t>(steps) + 1;
  return sweep;
}

}  // namespace studies
