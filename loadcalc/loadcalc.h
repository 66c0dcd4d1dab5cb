// The load mode: its dialogue, and one case of it computed in-process.
#pragma once

#include <array>
#include <string>

#include "code_place.h"
#include "description.h"
#include "dialogue.h"
#include "errors.h"
#include "in_process.h"

namespace loadcalc {

// Program-wide quantities, zero at start.
extern float S, R, L, N, P, A;  // inputs
extern float K, I, I1;          // reduction coefficient, load current, influencing current

// The load mode as one description: its inputs, results and pass.
extern const console::Calculator kCalculator;

// The dialogue: passes until the answer 0. Never returns.
[[noreturn]] void RunDialogue();

// The computation of one pass from the stored inputs, printing as it goes: K, I
// and I1, then the induced-voltage chain. A fault ends the run.
void ComputePass();

// In-process computation of cases with the inputs and results by name (a
// console::CaseRunner over kCalculator):
//
//   CaseOutcome CaseRunner::Run(const Inputs& in);
//
// stores the inputs as the dialogue's entries would and runs ComputePass, the
// dialogue's own steps and stores, on an in-process Console (console/in_process.h)
// that the runner builds once for all its cases: what the pass prints goes to
// `printed` (appended, UTF-8, lines as in a batch) or nowhere, without being
// formed. A fault ends only the case: `fault` holds its error code, `message` the
// catalogue text ("Division by zero") and `place` its code position; `stored`
// tells which results the case stored before it. The quantities stay
// program-wide, as in the dialogue: a quantity that a case does not store keeps
// its earlier value. Single-threaded.
struct Inputs {
  float S, R, L, N, P, A;
};
struct Results {
  float K, I, I1, M, U, U1, U2;  // the quantities after the case
  // Which of them the case stored, in the same order: up to the fault's step, and
  // U1 and U2 only from U = 250 on.
  std::array<bool, 7> stored;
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

}  // namespace loadcalc
