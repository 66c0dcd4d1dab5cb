// The short-circuit mode: the current is typed directly.
#include "sccalc.h"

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

CaseOutcome RunCase(const Inputs& in, std::string* printed) {
  std::optional<RunEnd> end = RunInProcess({"SCCALC", "", printed, Encoding::Utf8}, [&] {
    S = in.S, R = in.R, I = in.I, A = in.A;
    ComputePass();
  });
  CaseOutcome outcome{};
  outcome.results = {induced::M, induced::U, induced::U1, induced::U2, false};
  if (end) {
    outcome.fault = end->code;
    outcome.message = ErrorMessage(end->code);
    outcome.place = end->place;
  } else {
    outcome.ok = true;
    outcome.results.sheath_voltages = induced::SheathVoltagesFollow(induced::U);
  }
  return outcome;
}

}  // namespace sccalc
