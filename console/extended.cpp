// Extended evaluation on the x87 unit.
//
// The operations run under the control word that a run sets once
// (SetExtendedControlWord): a 64-bit significand, rounding to nearest, every
// exception masked. The logarithm and the power are inline, in extended.h.
#include "extended.h"

#include <cstdint>

namespace console {
namespace {

// x87 control word fields.
constexpr std::uint16_t kExceptionMasks = 0x003F;  // IM DM ZM OM UM PM
constexpr std::uint16_t kPrecisionMask = 0x0300;   // PC: 11 = 64-bit significand
constexpr std::uint16_t kRoundingMask = 0x0C00;    // RC: 00 = to nearest

}  // namespace

std::uint16_t SetExtendedControlWord() {
  std::uint16_t saved = 0;
  asm volatile("fnstcw %0" : "=m"(saved));
  std::uint16_t wanted =
      static_cast<std::uint16_t>((saved & ~kRoundingMask) | kPrecisionMask | kExceptionMasks);
  asm volatile("fldcw %0" : : "m"(wanted) : "memory");
  return saved;
}

void RestoreControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word) : "memory"); }

}  // namespace console
