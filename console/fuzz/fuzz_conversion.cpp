// Fuzzes the conversion of entry lines with properties that any line must keep.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "entry_conversion.h"

namespace {

using console::ConvertEntry;
using console::EntryFault;
using console::EntryResult;

void Check(bool ok, const char* what, std::string_view line) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\nline: \"%.*s\"\n", what, static_cast<int>(line.size()),
               line.data());
  std::abort();
}

bool Same(EntryResult a, EntryResult b) {
  if (a.fault != b.fault) return false;
  return a.fault != EntryFault::None ||
         std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
}

std::size_t FirstNonBlank(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  return i;
}

// The canonical text of a single value converts back to that very value: nine
// significant digits tell every single value apart, and the roundings on the way
// (64 bits, then double) are far finer than the gap to the next halfway point.
void CheckRoundTrip(float value, std::string_view line) {
  char text[64];
  if (value == 0.0f) {
    // "-0" has a mantissa of zeros and gives +0; a tiny negative number gives -0.
    std::snprintf(text, sizeof text, "%s", std::signbit(value) ? "-1e-99" : "0");
  } else {
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  }
  EntryResult again = ConvertEntry(text);
  Check(again.fault == EntryFault::None &&
            std::bit_cast<std::uint32_t>(again.value) == std::bit_cast<std::uint32_t>(value),
        "the canonical text converts back to the same value", line);
}

// The scaling against one extended operation with an exact power of ten.
void CheckScaling(const std::uint8_t* data, std::size_t size) {
  if (size < 9 || std::numeric_limits<long double>::digits != 64) return;
  std::uint64_t digits = 0;
  std::memcpy(&digits, data, sizeof digits);
  digits %= 10000000000000000000u;
  std::int64_t power = static_cast<std::int64_t>(data[8] % 121) - 80;  // -80 to 40
  double got = console::ScaleDecimal(digits, power);
  long double ten = 1.0L;
  for (std::int64_t k = 0; k < std::llabs(power); ++k) ten *= 10.0L;
  long double product =
      power < 0 ? static_cast<long double>(digits) / ten : static_cast<long double>(digits) * ten;
  auto expected = static_cast<double>(product);
  if (std::llabs(power) <= 27) {
    Check(std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected),
          "scaling equals one extended operation with an exact power", "");
  } else {
    // Beyond, the reference power carries rounding errors of its own: neighbours at most.
    Check(
        got == expected || std::nextafter(got, 0.0) == expected || std::nextafter(got, HUGE_VAL) == expected,
        "scaling lies within a step of the extended reference", "");
  }
}

// The based forms of one value agree with one another, and with the decimal form
// where the value is a non-negative 32-bit number.
void CheckBasedForms(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  std::uint32_t v = 0;
  std::memcpy(&v, data, sizeof v);
  if (data[0] & 1u) v &= 0xFFFFu;  // 16-bit values as often as 32-bit ones
  char hex[32], octal[32], bare[32], decimal[32], hex_long[32];
  std::snprintf(hex, sizeof hex, "&H%X", v);
  std::snprintf(octal, sizeof octal, "&o%o", v);
  std::snprintf(bare, sizeof bare, "&%o", v);
  std::snprintf(decimal, sizeof decimal, "%u&", v);
  std::snprintf(hex_long, sizeof hex_long, "&h%x&", v);
  EntryResult h = ConvertEntry(hex);
  Check(h.fault == EntryFault::None, "every 32-bit based number is valid", hex);
  Check(Same(h, ConvertEntry(octal)) && Same(h, ConvertEntry(bare)), "hexadecimal and octal agree", hex);
  if (v <= 0x7FFFFFFFu) {
    Check(Same(ConvertEntry(hex_long), ConvertEntry(decimal)), "a based \"&\" value is its decimal value",
          hex_long);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const EntryResult r = ConvertEntry(line);
  Check(r.fault == EntryFault::None || r.fault == EntryFault::Invalid || r.fault == EntryFault::Overflow ||
            r.fault == EntryFault::TypeMismatch,
        "a known fault", line);

  if (r.fault == EntryFault::None) {
    Check(std::isfinite(r.value) && std::fabs(r.value) <= FLT_MAX, "a valid value is finite", line);
    CheckRoundTrip(r.value, line);
  }

  // Blanks before and after a line never matter.
  const std::string padded = "  " + std::string(line) + "   ";
  Check(Same(r, ConvertEntry(padded)), "blanks around the line change nothing", line);

  const std::size_t start = FirstNonBlank(line);
  const bool decimal = start == line.size() || line[start] != '&';
  if (decimal && size > 0) {
    // In a line of the decimal form a blank may stand anywhere, before the number's
    // characters, between them, before the type character or after it.
    const std::size_t at = data[0] % (size + 1);
    std::string spaced(line);
    spaced.insert(at, " ");
    Check(Same(r, ConvertEntry(spaced)), "a blank inside a decimal number changes nothing", line);
  }

  if (decimal && start < line.size() && (line[start] == '.' || (line[start] >= '0' && line[start] <= '9'))) {
    // A minus sign negates; the ranges of the type characters reach one further
    // below zero, so what was valid stays valid.
    std::string negated = "-" + std::string(line.substr(start));
    const EntryResult n = ConvertEntry(negated);
    if (r.fault == EntryFault::None) {
      Check(n.fault == EntryFault::None && (r.value == 0.0f ? n.value == 0.0f
                                                            : std::bit_cast<std::uint32_t>(n.value) ==
                                                                  std::bit_cast<std::uint32_t>(-r.value)),
            "a minus sign negates the value", line);
    } else if (r.fault == EntryFault::TypeMismatch) {
      // -32768% is accepted where 32768% is not; then what follows decides.
      Check(n.fault != EntryFault::Overflow, "a minus sign widens the ranges of the type characters only",
            line);
    } else {
      Check(n.fault == r.fault, "a minus sign keeps Overflow and invalid lines", line);
    }
  }

  CheckScaling(data, size);
  CheckBasedForms(data, size);
  return 0;
}
