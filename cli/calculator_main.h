// The whole of a console calculator's main: its command line read once, then the
// study it asks for, or the dialogue.
#pragma once

#include "arguments.h"
#include "description.h"

namespace cli {

int CalculatorMain(const Command& command, const console::Calculator& calculator, int argc, char** argv);

}  // namespace cli
