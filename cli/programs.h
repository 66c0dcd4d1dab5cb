// The command lines of the three programs: their options and help texts.
#pragma once

#include "arguments.h"
#include "description.h"
#include "request.h"

namespace cli {

// The console calculators' commands: their studies' quantity list and example come
// from the calculator's description.
const Command& LoadcalcCommand(const console::Calculator& calculator);
const Command& SccalcCommand(const console::Calculator& calculator);
const Command& CableCommand();

// The study options and operands of a console calculator's command line, in their
// order.
studies::StudyRequest StudyRequestOf(const Parsed& parsed);

}  // namespace cli
