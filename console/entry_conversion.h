// Conversion of a typed entry line to a single value.
#pragma once

#include <string_view>

namespace console {

enum class EntryFault {
  None,          // a valid line: `value` holds the number (an empty line gives 0)
  Invalid,       // not a number, or something other than blanks after it: "Redo from start"
  Overflow,      // magnitude of 2^128 - 2^103 or more, or a based form beyond 32 bits or with "-"
  TypeMismatch,  // a type character that the number does not allow ("2.5%", "40000%")
};

struct EntryResult {
  float value;
  EntryFault fault;
};

// Converts a line of code page 866 text. Pure: no state, no allocation, never throws.
EntryResult ConvertEntry(std::string_view line);

}  // namespace console
