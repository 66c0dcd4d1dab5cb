// A parameter study: a table of cases or a sweep, computed case by case by the
// calculator's own pass, written as a table of results and, when asked, a plot.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cp866.h"
#include "description.h"
#include "options.h"
#include "request.h"

namespace studies {

// What the calculator gave for one case.
struct CaseResult {
  // In the order of the calculator's results; a value the run stored and printed,
  // or nothing (U1 and U2 below the limit, and everything after a fault).
  std::array<std::optional<float>, console::kMaxResults> results;
  // Empty, or the message the dialogue ends with ("Division by zero").
  std::string fault;
};

// A case as the study writes it, from how the calculator's pass ended.
CaseResult ResultOf(const console::Calculator& calculator, const console::CaseOutcome& outcome);

// Computes one case from the inputs in the order of the calculator's inputs.
using ComputeCase = std::function<CaseResult(std::span<const float> inputs)>;

// Exit statuses of a study.
inline constexpr int kAllComputed = 0;
inline constexpr int kSomeFaulted = 1;
inline constexpr int kUsageError = 2;

// Runs the study: results to `out_fd`, messages to `err_fd` (one line, prefixed
// with the program's name). Returns the exit status.
int RunStudy(const console::Calculator& calculator, const StudyOptions& options, const ComputeCase& compute,
             int out_fd, int err_fd, Language language = Language::kEnglish,
             console::Encoding encoding = console::Encoding::Utf8);

// The study a command line asks for: checked, then run on the standard streams,
// its exit status; a usage error is one line on standard error and status 2.
// Nothing when the request is empty: the dialogue runs. Messages are in
// `language` and `encoding`.
std::optional<int> StudyMain(const console::Calculator& calculator, const StudyRequest& request,
                             const ComputeCase& compute, Language language, console::Encoding encoding,
                             char decimal = '.');

}  // namespace studies
