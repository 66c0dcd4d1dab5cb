// The texts of the window's numbers: an entry box's text to a value, and a result
// to the text of its output box. Pure functions; none throws or keeps state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cable {

// Why the text of an entry box gives no value.
enum class EntryError {
  None,        // the text converts
  Incomplete,  // "-", "1e", "1e-", ",": the beginning of a number, still being typed
  NotANumber,  // "abc", "1.2.3", "1 000", "1e+-3"
  TooLarge,    // "1e39": a magnitude beyond the largest finite single value
  NotWhole,    // "2.5" or "3e2" in the box of n, which takes digits only
  OutOfRange,  // "40000" in the box of n: outside -32768 to 32767
};

template <typename T>
struct Conversion {
  T value{};  // meaningful only when error is None
  EntryError error = EntryError::None;
};

// `text` without the blanks before and after it: spaces, tabs, line ends (CR, LF,
// vertical tab, form feed) and the no-break spaces U+00A0, U+2007 and U+202F in
// UTF-8, which a cell copied from a spreadsheet brings along.
std::string_view TrimBlanks(std::string_view text);

// Blanks before and after; an optional sign; digits with at most one decimal
// separator, "." or ","; an optional exponent: e or E, an optional sign, digits.
// Rounded to the nearest single value; a tiny magnitude becomes a subnormal value or
// a signed zero. An empty text is NotANumber: the caller decides what an empty box
// means.
Conversion<float> TextToSingle(std::string_view text);

// Blanks before and after, an optional sign, digits only.
Conversion<std::int16_t> TextToInteger(std::string_view text);

// A result as its output box shows it: 7 significant digits, rounded and laid out
// as the console programs print numbers (plain "332.69", "1013.52", "0.1000977";
// exponent form "1.03E+07", "1E-08" once the plain form would need more than 7
// digits before the separator or a last digit below the seventh decimal), with "-"
// for negative values and nothing for positive ones, a 0 before a leading separator,
// and `decimal_separator` (the locale's, UTF-8) in place of the point.
std::string SingleToText(float value, std::string_view decimal_separator);

// The widest text that SingleToText can give, in characters: "-8.888888E+38".
inline constexpr int kLongestResult = 13;

}  // namespace cable
