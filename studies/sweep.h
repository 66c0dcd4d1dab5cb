// A sweep: one input stepped through a range, the others fixed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "language.h"
#include "wide_int.h"

namespace studies {

using console::Language;
using console::Say;

// Wide enough for 18 digits scaled by 10^19.
using Wide = console::Int128;

// A decimal number held exactly: `digits` × 10^`exponent`.
struct Decimal {
  Wide digits = 0;
  int exponent = 0;
};

// Reads a plain decimal: optional sign, digits with at most one point, optional
// exponent (E or e, optional sign, digits). At most 18 significant digits and an
// exponent within ±40. Nothing else, not even blanks.
std::optional<Decimal> ParseDecimal(std::string_view text);

// The shortest plain text of a decimal ("0.015", "-2", "1000"); an exponent form
// ("1E+45") only when the plain form would need more than 40 zeros.
std::string DecimalText(Decimal d);

// NAME=FROM:TO:STEP. The k-th case is FROM + k × STEP, formed exactly in decimal,
// for k from 0 while it has not passed TO; TO is reached when a whole number of
// steps leads to it. A step of either sign; an empty range is an error.
struct Sweep {
  std::string name;  // as written before "="
  Decimal from, to, step;
  std::uint64_t count = 0;  // number of cases, at least 1

  // The text of the k-th value, as a user would type it.
  std::string ValueText(std::uint64_t k) const;
};

// The most cases one sweep may have.
inline constexpr std::uint64_t kMaxSweepCases = 10'000'000;

// Parses the argument of --sweep. On failure, `error` says why in one line.
std::optional<Sweep> ParseSweep(std::string_view argument, std::string& error,
                                Language language = Language::kEnglish);

}  // namespace studies
