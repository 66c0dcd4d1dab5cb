// A study's options, checked: what to read or step, what to plot.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "description.h"
#include "language.h"
#include "request.h"
#include "sweep.h"

namespace studies {

using console::Language;
using console::Say;

// --solve NAME=FROM:TO --limit RESULT=VALUE: where RESULT crosses VALUE as the
// input NAME goes from FROM to TO.
struct Solve {
  std::size_t input = 0;  // NAME
  std::string from_text, to_text;
  float from = 0, to = 0;  // as the dialogue reads them
  std::size_t result = 0;  // RESULT, one that every pass stores
  float limit = 0;
  std::string limit_text;
};

struct StudyOptions {
  std::string table;           // --table FILE ("-": standard input)
  std::optional<Sweep> sweep;  // --sweep NAME=FROM:TO:STEP
  std::size_t swept = 0;       // the input the sweep steps
  // A second --sweep: a grid of every combination, the first input varying
  // fastest; the plot draws one curve for each of its values.
  std::optional<Sweep> family_sweep;
  std::size_t family_swept = 0;
  std::vector<std::pair<std::size_t, std::string>> fixed;  // NAME=VALUE: input, text as given
  std::string plot;                                        // --plot FILE.svg
  std::string plot_x;               // --plot-x COLUMN (tables only; empty: the row number)
  std::string curves;               // --curves COLUMN (tables only): one curve per value of the column
  std::vector<std::size_t> plot_y;  // --plot-y LIST: results; empty: the voltages
  bool log_x = false, log_y = false;
  char sweep_decimal = '.';  // of the numbers on a sweep's plot: the locale's
  std::optional<Solve> solve;
};

// The options of a study, or nothing when the request is empty. A usage error sets
// `error` to a one-line message and returns nothing.
// The most curves of one result that a family draws.
inline constexpr std::size_t kMaxFamilies = 24;

std::optional<StudyOptions> CheckStudyOptions(const console::Calculator& calculator,
                                              const StudyRequest& request, std::string& error,
                                              Language language = Language::kEnglish);

}  // namespace studies
