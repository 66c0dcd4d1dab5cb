// The window's Russian texts about invalid entries and failed computations (UTF-8).
#pragma once

#include <string>
#include <string_view>

#include "lengths.h"
#include "number_text.h"

namespace cable {

// The name of the value that Txt1(index) feeds: "L1", "L2", "n".
std::string BoxName(int index);

// Why the box's text is not accepted, as its tool tip says it, with the examples
// written with `decimal_separator`. Empty for None.
std::string EntryErrorTip(int index, EntryError error, std::string_view decimal_separator);

// The message that "Просчитать" shows instead of computing while a box is invalid
// or incomplete.
std::string InvalidEntryMessage(int index, EntryError error, std::string_view decimal_separator);

// The message about a computation that stopped. Empty for None.
std::string FaultMessage(Fault fault);

}  // namespace cable
