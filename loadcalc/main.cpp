#include <optional>
#include <span>

#include "command_line.h"
#include "loadcalc.h"
#include "programs.h"
#include "study.h"

namespace {

// One row of a parameter study, computed by the dialogue's own pass: the results
// it stored, and its fault.
studies::CaseResult RowOf(const loadcalc::CaseOutcome& o) {
  const loadcalc::Results& r = o.results;
  const float values[] = {r.K, r.I, r.I1, r.M, r.U, r.U1, r.U2};
  studies::CaseResult result;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    if (r.stored[i]) result.results[i] = values[i];
  }
  if (!o.ok) result.fault = o.message;
  return result;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (auto status = cli::HandleArguments(cli::LoadcalcCommand(), argc, argv)) return *status;
  // Built for the first row: the dialogue needs none.
  std::optional<loadcalc::CaseRunner> cases;
  const auto compute = [&cases](std::span<const float> in) {
    if (!cases) cases.emplace();
    return RowOf(cases->Run({in[0], in[1], in[2], in[3], in[4], in[5]}));
  };
  if (auto status = studies::StudyMain(studies::kLoadMode, compute, argc, argv)) return *status;
  loadcalc::RunDialogue();
}
