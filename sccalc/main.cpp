#include "command_line.h"
#include "sccalc.h"
#include "programs.h"

int main(int argc, char* argv[]) {
  if (auto status = cli::HandleArguments(cli::SccalcCommand(), argc, argv)) return *status;
  sccalc::RunDialogue();
}
