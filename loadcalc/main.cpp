#include "command_line.h"
#include "loadcalc.h"
#include "programs.h"

int main(int argc, char* argv[]) {
  if (auto status = cli::HandleArguments(cli::LoadcalcCommand(), argc, argv)) return *status;
  loadcalc::RunDialogue();
}
