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
  NotANumber,  // "abc", "-", "1.2.3", "1e", "1 000"
  TooLarge,    // "1e39": a magnitude beyond the largest finite single value
  NotWhole,    // "2.5" or "3e2" in the box of n, which takes digits only
  OutOfRange,  // "40000" in the box of n: outside -32768 to 32767
};

template <typename T>
struct Conversion {
  T value{};  // meaningful only when error is None
  EntryError error = EntryError::None;
};

// Blanks (spaces, tabs) before and after; an optional sign; digits with at most one
// decimal separator, "." or ","; an optional exponent: e or E, an optional sign,
// digits. Rounded to the nearest single value; a tiny magnitude becomes a subnormal
// value or a signed zero. An empty text is NotANumber: the caller decides what an
// empty box means.
Conversion<float> TextToSingle(std::string_view text);

// Blanks before and after, an optional sign, digits only.
Conversion<std::int16_t> TextToInteger(std::string_view text);

// The shortest decimal text that reads back as the same single value.
// Plain form ("332.69", "-0.515", "33805") for 0.0001 <= |value| < 10 000 000 and
// for zero; outside that range an exponent form with one digit before the separator
// and a signed exponent of at least two digits ("1.5E+07", "3.4028235E+38",
// "1E-05"). The minus sign is "-"; `decimal_separator` is the locale's (UTF-8).
std::string SingleToText(float value, std::string_view decimal_separator);

}  // namespace cable
