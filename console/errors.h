// The run-time errors the console programs report, and their message texts.
#pragma once

#include <string_view>

namespace console {

// The codes as fatal messages number them. None is no error at all.
enum class ErrorCode : int {
  None = 0,
  IllegalFunctionCall = 5,  // logarithm or power outside its domain
  Overflow = 6,             // overflow, or an invalid operation such as 0 / 0
  DivisionByZero = 11,      // a non-zero number divided by zero
  TypeMismatch = 13,        // a type character the typed number does not allow
  OutOfStringSpace = 14,
  InputPastEnd = 62,  // standard input ended before the dialogue did
};

// The text of a code; "Unprintable error" for a number without one.
std::string_view ErrorMessage(int code);
inline std::string_view ErrorMessage(ErrorCode code) { return ErrorMessage(static_cast<int>(code)); }

}  // namespace console
