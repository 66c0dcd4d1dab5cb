/*
 * Reads the command line, which may already settle the exit status, then offers the run to the
 * studies. The interactive dialogue starts only when they return no status.
 */
#include "calculator_main.h"

#include <optional>
#include <span>

#include "command_line.h"
#include "dialogue.h"
#include "study.h"

namespace cli {

int CalculatorMain(const Command& command, const console::Calculator& calculator, int argc, char** argv) {
  const CommandLine line = ReadCommandLine(command, argc, argv);
  if (line.status) return *line.status;
  // Built for the first row of a study: the dialogue needs none.
  std::optional<console::CaseRunner> cases;
  // Holds references to locals, so it must not be kept beyond this call; later rows reuse the
  // runner made for the first.
  const auto compute = [&](std::span<const float> in) {
    if (!cases) cases.emplace(calculator);
    return studies::ResultOf(calculator, cases->Run(in));
  };
  const auto [language, encoding, decimal] = line.locale;
  if (auto status = studies::StudyMain(calculator, line.study, compute, language, encoding, decimal))
    return *status;
  console::RunDialogue(calculator);
}

}  // namespace cli
