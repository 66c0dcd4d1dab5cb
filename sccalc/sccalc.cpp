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

void ComputePass() { induced::ComputeInducedVoltages(S, R, A, I); }

void RunDialogue() {
  StartProgram("SCCALC");
  std::string answer;
  while (answer != "0") {
    S = InputNumber("Проводимость грунта S(См/м) "_cp866);
    R = InputNumber("Длина сближения R(км) "_cp866);
    I = InputNumber("Ток к.з. I(A) "_cp866);
    A = InputNumber("Ширина сближения А(м) "_cp866);
    ComputePass();
    Beep();
    PrintText("Считать при других исходных данных (1/0)?"_cp866);
    answer = InputKey();
  }
  EndProgram();
}

CaseRunner::CaseRunner(std::string* printed) : console_({"SCCALC", "", printed, Encoding::Utf8}) {}

CaseOutcome CaseRunner::Run(const Inputs& in) {
  StoreWatch<4> watch({&induced::M, &induced::U, &induced::U1, &induced::U2});
  std::optional<RunEnd> end = console_.Run([&] {
    S = in.S, R = in.R, I = in.I, A = in.A;
    ComputePass();
  });
  CaseOutcome outcome{};
  const std::array<bool, 4> stored = watch.Take();
  outcome.results = {induced::M, induced::U, induced::U1, induced::U2, stored};
  if (end) {
    outcome.fault = end->code;
    outcome.message = ErrorMessage(end->code);
    outcome.place = end->place;
  } else {
    outcome.ok = true;
  }
  return outcome;
}

CaseOutcome RunCase(const Inputs& in, std::string* printed) { return CaseRunner(printed).Run(in); }

}  // namespace sccalc
