// Conversion of a typed entry line to a single value.
#pragma once

#include <cstdint>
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
// Only ASCII takes part in a number; any other byte ends it.
//
// "@" after a based number (&H, &O, &) is accepted like "!" and "#": every based
// value lies well inside the range that "@" allows, and the value is the same as
// without a type character (&HFFFF@ is -1).
EntryResult ConvertEntry(std::string_view line);
// The same under the control word of extended evaluation that a run sets at its
// start (SetExtendedControlWord): a plain entry is scaled without reading it.
EntryResult ConvertEntryInRun(std::string_view line);

// The magnitude from which a decimal number is the fault Overflow: 2^128 - 2^103,
// halfway between the largest single value and 2^128, checked on the double.
inline constexpr double kOverflowLimit = 0x1.ffffffp127;

// The scaling step on its own: `digits` times 10^`power`, rounded to nearest (ties
// to even) with a 64-bit significand, then to the nearest double.
//
// The product is formed exactly in integers and rounded once. For powers up to
// 10^27, which a 64-bit significand holds exactly, that is the very result of one
// extended multiplication (or division, for negative powers); beyond them it is the
// result an exact power would give, where a computed power of ten would already
// carry a rounding error. Nothing depends on the floating-point unit's settings.
//
// `digits` below 10^19. Powers above 40 give infinity and powers below -80 give 0:
// no 19 digits scaled that far can land in the range of a single value.
double ScaleDecimal(std::uint64_t digits, std::int64_t power);

// The same by the exact integer product (or long division) alone, which ScaleDecimal
// uses beyond 10^27 and whenever the floating-point unit is not set to round to
// nearest with a 64-bit significand.
double ScaleDecimalExact(std::uint64_t digits, std::int64_t power);

}  // namespace console
