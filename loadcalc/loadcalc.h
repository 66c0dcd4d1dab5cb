// The load mode: its dialogue, and one case of it computed in-process.
#pragma once

#include <string>

#include "code_place.h"
#include "errors.h"

namespace loadcalc {

// Program-wide quantities, zero at start.
extern float S, R, L, N, P, A;  // inputs
extern float K, I, I1;          // reduction coefficient, load current, influencing current

// The dialogue: passes until the answer 0. Never returns.
[[noreturn]] void RunDialogue();

// The computation of one pass from the stored inputs, printing as it goes: K, I
// and I1, then the induced-voltage chain. A fault ends the run.
void ComputePass();

// In-process computation of one case (the parameter-table mode):
//
//   CaseOutcome RunCase(const Inputs& in, std::string* printed = nullptr);
//
// stores the inputs as the dialogue's entries would and runs ComputePass, the
// dialogue's own steps and stores, on a Console of its own (console/in_process.h):
// what the pass prints goes to `printed` (appended, UTF-8, lines as in a batch) or
// nowhere. A fault ends only the case: `fault` holds its error code, `message` the
// catalogue text ("Division by zero") and `place` its code position; the results
// then hold what was stored before it. The quantities stay program-wide, as in the
// dialogue: a quantity that a case does not reach keeps its earlier value.
// Single-threaded.
struct Inputs {
  float S, R, L, N, P, A;
};
struct Results {
  float K, I, I1, M, U, U1, U2;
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

}  // namespace loadcalc
