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

struct StudyOptions {
  std::string table;                                       // --table FILE ("-": standard input)
  std::optional<Sweep> sweep;                              // --sweep NAME=FROM:TO:STEP
  std::size_t swept = 0;                                   // the input the sweep steps
  std::vector<std::pair<std::size_t, std::string>> fixed;  // NAME=VALUE: input, text as given
  std::string plot;                                        // --plot FILE.svg
  std::string plot_x;  // --plot-x COLUMN (tables only; empty: the row number)
};

// The options of a study, or nothing when the request is empty. A usage error sets
// `error` to a one-line message and returns nothing.
std::optional<StudyOptions> CheckStudyOptions(const console::Calculator& calculator,
                                              const StudyRequest& request, std::string& error,
                                              Language language = Language::kEnglish);

}  // namespace studies
