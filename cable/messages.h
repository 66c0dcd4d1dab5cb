// The window's Russian texts about invalid entries and failed computations (UTF-8).
#pragma once

#include <string>

#include "lengths.h"
#include "number_text.h"

namespace cable {

// The name of the value that Txt1(index) feeds: "L1", "L2", "n".
std::string BoxName(int index);

// Why the box's text is not accepted, as its tool tip says it. Empty for None.
std::string EntryErrorTip(int index, EntryError error);

// The message that "Просчитать" shows instead of computing while a box is invalid.
std::string InvalidEntryMessage(int index, EntryError error);

// The message about a computation that stopped. Empty for None.
std::string FaultMessage(Fault fault);

}  // namespace cable
