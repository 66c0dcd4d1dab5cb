// A parameter study: a table of cases or a sweep, computed case by case by the
// calculator's own code, written as a table of results and, when asked, a plot.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cells.h"
#include "cp866.h"
#include "language.h"
#include "sweep.h"

namespace studies {

// What the calculator gave for one case.
struct CaseResult {
  // In the order of Mode::results; a value the run stored and printed, or nothing
  // (U1 and U2 below 250, and everything after a fault).
  std::array<std::optional<float>, 7> results;
  // Empty, or the message the dialogue ends with ("Division by zero").
  std::string fault;
};

// Computes one case from the inputs in the order of Mode::inputs.
using ComputeCase = std::function<CaseResult(std::span<const float> inputs)>;

struct StudyOptions {
  std::string table;                                       // --table FILE ("-": standard input)
  std::optional<Sweep> sweep;                              // --sweep NAME=FROM:TO:STEP
  std::size_t swept = 0;                                   // the input the sweep steps
  std::vector<std::pair<std::size_t, std::string>> fixed;  // NAME=VALUE: input, text as given
  std::string plot;                                        // --plot FILE.svg
  std::string plot_x;  // --plot-x COLUMN (tables only; empty: the row number)
};

// The options of a study, or nothing when `args` holds none of them. A usage error
// sets `error` to a one-line message and returns nothing.
std::optional<StudyOptions> ParseStudyOptions(const Mode& mode, std::span<const std::string_view> args,
                                              std::string& error, Language language = Language::English);

// Exit statuses of a study.
inline constexpr int kAllComputed = 0;
inline constexpr int kSomeFaulted = 1;
inline constexpr int kUsageError = 2;

// Runs the study: results to `out_fd`, messages to `err_fd` (one line, prefixed
// with the program's name). Returns the exit status.
int RunStudy(const Mode& mode, const StudyOptions& options, const ComputeCase& compute, int out_fd,
             int err_fd, Language language = Language::English,
             console::Encoding encoding = console::Encoding::Utf8);

}  // namespace studies

namespace studies {

// A program's arguments once --help, --version and unknown options are dealt
// with: runs the study they ask for and returns its exit status, or a usage error
// (one line on standard error, status 2); nothing when they ask for no study.
// Messages are in the language and encoding of the locale.
std::optional<int> StudyMain(const Mode& mode, const ComputeCase& compute, int argc, char** argv);

}  // namespace studies
