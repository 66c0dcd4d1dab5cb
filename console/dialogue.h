// A calculator's dialogue from its description (description.h), and its cases
// computed in-process by the same pass.
#pragma once

#include <span>
#include <string>

#include "description.h"
#include "in_process.h"

namespace console {

// The dialogue: the inputs asked for in order, the pass, and the closing question,
// until the answer 0. Never returns.
[[noreturn]] void RunDialogue(const Calculator& calculator);

// Cases on one in-process Console built once for them all: each stores the inputs
// as the dialogue's entries would and runs the pass; what it prints goes to
// `printed` (appended, UTF-8, lines as in a batch) or nowhere, without being
// formed. A fault ends only the case. The quantities stay program-wide, as in the
// dialogue: one that a case does not store keeps its earlier value.
// Single-threaded.
class CaseRunner {
 public:
  explicit CaseRunner(const Calculator& calculator, std::string* printed = nullptr);
  // `inputs` in the order of the description's inputs.
  CaseOutcome Run(std::span<const float> inputs);

 private:
  const Calculator& calculator_;
  InProcessConsole console_;
};

}  // namespace console
