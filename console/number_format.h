// The text form of a single value: a sign position and at most 7 significant digits.
#pragma once

#include <cstddef>
#include <string>

namespace console {

// Longest text: sign position, 7 digits, point, "E+38".
inline constexpr std::size_t kMaxNumberText = 13;

// Writes the text form of `value` into `out` (room for kMaxNumberText characters) and
// returns its length (2 to 13). Pure and allocation-free: the hot path of every
// printed number. `value` is finite; an infinity or not-a-number, which the programs
// never produce, gives the sign position and "?" so that it cannot pass for a number.
std::size_t FormatNumberTo(float value, char* out);

// The text form of `value`: its sign position followed by its digits, without the
// trailing blank of a number item.
std::string FormatNumber(float value);

}  // namespace console
