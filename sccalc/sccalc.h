// The short-circuit mode: its dialogue, and one case of it computed in-process.
#pragma once

#include <string>

#include "code_place.h"
#include "errors.h"

namespace sccalc {

// Program-wide quantities, zero at start.
extern float S, R, I, A;

// The dialogue: passes until the answer 0. Never returns.
[[noreturn]] void RunDialogue();

// The computation of one pass from the stored inputs: the induced-voltage chain
// with the short-circuit current. A fault ends the run.
void ComputePass();

// In-process computation of one case, as loadcalc::RunCase (loadcalc.h) for the
// load mode: the inputs stored, ComputePass run on a Console of its own, its print
// into `printed` or nowhere, the results or the fault returned, the process goes on.
struct Inputs {
  float S, R, I, A;
};
struct Results {
  float M, U, U1, U2;
  bool sheath_voltages;  // U1 and U2 were computed in this case (U of 250 or more)
};
struct CaseOutcome {
  bool ok;  // the pass ran to its end
  Results results;
  console::ErrorCode fault;  // None when ok
  std::string message;       // empty when ok
  console::CodePlace place;  // {0, 0} when ok
};
CaseOutcome RunCase(const Inputs& in, std::string* printed = nullptr);

}  // namespace sccalc
