/*
 * Starts the short-circuit mode the same way, passing its own command and description.
 */
#include "calculator_main.h"
#include "programs.h"
#include "sccalc.h"

int main(int argc, char* argv[]) {
  return cli::CalculatorMain(cli::SccalcCommand(sccalc::kCalculator), sccalc::kCalculator, argc, argv);
}
