// The short-circuit mode: the current is typed directly.
#include "sccalc.h"

#include <array>
#include <optional>
#include <string>

#include "console"
#include "in_process.h"
#include "induced.h"

using namespace console;

namespace sccalc {

float S, R, I, A;

// The chain takes the width before the current, while the inputs are asked for with the current
// first; all four are floats, so the compiler would not catch a swap.
void ComputePass() { induced::ComputeInducedVoltages(S, R, A, I); }

namespace {

// The same order is repeated in the array that CaseRunner::Run builds; change both together.
constexpr InputQuantity kInputs[] = {
    induced::SoilInput(&S),
    induced::LengthInput(&R),
    {"I", "Ток к.з. I(A) "_cp866, "Ток к.з. I, А", "А", "I", {}, &I},
    induced::WidthInput(&A),
};
// Positions 0 to 3 become M, U, U1 and U2 in CaseRunner::Run.
constexpr ResultQuantity kResults[] = {induced::kM, induced::kU, induced::kU1, induced::kU2};

}  // namespace

constexpr Calculator kCalculator{"sccalc",
                                 "SCCALC",
                                 "Опасное напряжение в режиме короткого замыкания",
                                 kInputs,
                                 kResults,
                                 induced::kVoltageLimit,
                                 induced::kLimitLabel,
                                 "sccalc --sweep I=500:20000:500 S=0.01 R=10 A=100",
                                 ComputePass};

void RunDialogue() { console::RunDialogue(kCalculator); }

CaseRunner::CaseRunner(std::string* printed) : cases_(kCalculator, printed) {}

CaseOutcome CaseRunner::Run(const Inputs& in) {
  const float inputs[] = {in.S, in.R, in.I, in.A};
  console::CaseOutcome o = cases_.Run(inputs);
  const auto& v = o.values;
  // Values are copied even when the case faulted, so a caller must consult the stored flags to
  // tell a fresh result from an earlier one.
  CaseOutcome outcome{o.ok, {v[0], v[1], v[2], v[3], {}}, o.fault, o.message, o.place};
  for (std::size_t i = 0; i < outcome.results.stored.size(); ++i) outcome.results.stored[i] = o.stored[i];
  return outcome;
}

// The temporary runner lasts only for this call; the outcome is returned by value and outlives it.
CaseOutcome RunCase(const Inputs& in, std::string* printed) { return CaseRunner(printed).Run(in); }

}  // namespace sccalc
