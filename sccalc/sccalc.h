// The short-circuit mode: its dialogue, and one case of it computed in-process.
#pragma once

#include <array>
#include <string>

#include "code_place.h"
#include "description.h"
#include "dialogue.h"
#include "errors.h"
#include "in_process.h"

namespace sccalc {

// Program-wide quantities, zero at start.
extern float S, R, I, A;

// The short-circuit mode as one description: its inputs, results and pass.
extern const console::Calculator kCalculator;

// The dialogue: passes until the answer 0. Never returns.
[[noreturn]] void RunDialogue();

// The computation of one pass from the stored inputs: the induced-voltage chain
// with the short-circuit current. A fault ends the run.
void ComputePass();

// In-process computation of cases, as loadcalc::CaseRunner (loadcalc.h) for the
// load mode: the inputs stored, ComputePass run on the runner's in-process
// Console, built once, its print into `printed` or nowhere, the results, which of
// them were stored, or the fault returned, the process goes on.
struct Inputs {
  float S, R, I, A;
};
struct Results {
  float M, U, U1, U2;  // the quantities after the case
  // Which of them the case stored, in the same order: up to the fault's step, and
  // U1 and U2 only from U = 250 on.
  std::array<bool, 4> stored;
};
struct CaseOutcome {
  bool ok;  // the pass ran to its end
  Results results;
  console::ErrorCode fault;  // None when ok
  std::string message;       // empty when ok
  console::CodePlace place;  // {0, 0} when ok
};
class CaseRunner {
 public:
  explicit CaseRunner(std::string* printed = nullptr);
  CaseOutcome Run(const Inputs& in);

 private:
  console::CaseRunner cases_;
};
// One case on a runner of its own.
CaseOutcome RunCase(const Inputs& in, std::string* printed = nullptr);

}  // namespace sccalc
