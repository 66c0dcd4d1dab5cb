/*
 * Starts the load mode through the shared entry point, whose result becomes the exit status.
 */
#include "calculator_main.h"
#include "loadcalc.h"
#include "programs.h"

int main(int argc, char* argv[]) {
  return cli::CalculatorMain(cli::LoadcalcCommand(loadcalc::kCalculator), loadcalc::kCalculator, argc, argv);
}
