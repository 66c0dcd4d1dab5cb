/*
 * Maps numeric error codes to message texts held in string literals, valid for the whole run.
 */
#include "errors.h"

namespace console {

std::string_view ErrorMessage(int code) {
  switch (static_cast<ErrorCode>(code)) {
    case ErrorCode::IllegalFunctionCall: return "Illegal function call";
    case ErrorCode::Overflow: return "Overflow";
    case ErrorCode::DivisionByZero: return "Division by zero";
    case ErrorCode::TypeMismatch: return "Type mismatch";
    case ErrorCode::OutOfStringSpace: return "Out of string space";
    case ErrorCode::InputPastEnd: return "Input past end of file";
    case ErrorCode::None: break;
  }
  // Reached for 0 and for unlisted numbers: 7 matches no case.
  return "Unprintable error";
}

}  // namespace console
