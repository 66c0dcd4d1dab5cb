// The command lines of the three programs: their options and help texts.
#pragma once

#include "arguments.h"

namespace cli {

const Command& LoadcalcCommand();
const Command& SccalcCommand();
const Command& CableCommand();

}  // namespace cli
