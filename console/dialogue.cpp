/*
 * Runs a calculator from its description, either as a repeating dialogue or as single cases whose
 * results are returned. Both store the inputs through the description's pointers before calling
 * the pass, which works from those places.
 */
#include "dialogue.h"

#include <optional>

#include "console"

namespace console {

void RunDialogue(const Calculator& calculator) {
  StartProgram(calculator.module);
  std::string answer;
  // The answer starts empty, so the first round runs unasked; afterwards anything but exactly "0"
  // starts another.
  while (answer != "0") {
    for (const InputQuantity& input : calculator.inputs) *input.value = InputNumber(input.prompt);
    calculator.pass();
    Beep();
    PrintText("Считать при других исходных данных (1/0)?"_cp866);
    answer = InputKey();
  }
  EndProgram();
}

CaseRunner::CaseRunner(const Calculator& calculator, std::string* printed)
    : calculator_(calculator), console_({calculator.module, "", printed, Encoding::Utf8}) {}

// `inputs` needs a value for each of the calculator's inputs, as its length is not tested.
CaseOutcome CaseRunner::Run(std::span<const float> inputs) {
  // Places beyond the calculator's results are never stored: their marks stay.
  std::array<float, kMaxResults> unused{};
  std::array<float*, kMaxResults> watched;
  const std::size_t count = calculator_.results.size();
  for (std::size_t i = 0; i < kMaxResults; ++i)
    watched[i] = i < count ? calculator_.results[i].value : &unused[i];
  StoreWatch<kMaxResults> watch(watched);
  std::optional<RunEnd> end = console_.Run([&] {
    for (std::size_t i = 0; i < calculator_.inputs.size(); ++i) *calculator_.inputs[i].value = inputs[i];
    calculator_.pass();
  });
  CaseOutcome outcome;
  outcome.stored = watch.Take();
  // Copied after a fault too: where `stored` is false, the value is left from earlier.
  for (std::size_t i = 0; i < count; ++i) outcome.values[i] = *watched[i];
  if (end) {
    outcome.fault = end->code;
    outcome.message = ErrorMessage(end->code);
    outcome.place = end->place;
  } else {
    outcome.ok = true;
  }
  return outcome;
}

}  // namespace console
