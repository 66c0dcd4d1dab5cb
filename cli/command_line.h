// The command line as the process gets it: the thin layer over arguments.h.
#pragma once

#include <optional>

#include "arguments.h"

namespace cli {

// Handles --help, --version and wrong arguments, in the language and encoding of
// the locale. Returns the exit status when the program has nothing else to do,
// nothing when it goes on. Without arguments it touches nothing.
std::optional<int> HandleArguments(const Command& command, int argc, char** argv);

// The language and encoding that messages take, as HandleArguments chooses them:
// for the programs' own messages after the command line is handled.
struct MessageLocale {
  Language language;
  console::Encoding encoding;
};
MessageLocale ProcessMessageLocale();

}  // namespace cli
