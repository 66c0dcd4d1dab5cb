#include <cmath>
#include <limits>
#include <span>

#include "command_line.h"
#include "induced.h"
#include "sccalc.h"
#include "programs.h"
#include "study.h"

namespace {

// One row of a parameter study, computed by the dialogue's own pass.
studies::CaseResult ComputeCase(std::span<const float> in) {
  // A quantity that a faulty case does not reach keeps its value from the case
  // before; a NaN, which no store of a pass gives, marks it as not reached.
  const float unreached = std::numeric_limits<float>::quiet_NaN();
  induced::M = induced::U = induced::U1 = induced::U2 = unreached;
  sccalc::CaseOutcome o = sccalc::RunCase({in[0], in[1], in[2], in[3]});
  const sccalc::Results& r = o.results;
  const float values[] = {r.M, r.U, r.U1, r.U2};
  studies::CaseResult result;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    if (!std::isnan(values[i])) result.results[i] = values[i];
  }
  if (o.ok && !r.sheath_voltages) result.results[2] = result.results[3] = std::nullopt;
  if (!o.ok) result.fault = o.message;
  return result;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (auto status = cli::HandleArguments(cli::SccalcCommand(), argc, argv)) return *status;
  if (auto status = studies::StudyMain(studies::kShortCircuitMode, ComputeCase, argc, argv)) return *status;
  sccalc::RunDialogue();
}
