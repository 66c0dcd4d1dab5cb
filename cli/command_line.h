// The command line as the process gets it: the thin layer over arguments.h.
#pragma once

#include <optional>

#include "arguments.h"
#include "request.h"

namespace cli {

// The language and encoding that messages take: the locale's.
struct MessageLocale {
  Language language;
  console::Encoding encoding;
  char decimal = '.';  // the locale's decimal separator, for the numbers of a sweep's plot
};
MessageLocale ProcessMessageLocale();

// A command line read once. --help, --version and wrong arguments are handled, in
// the language and encoding of the locale: `status` is then the exit status, as
// the program has nothing else to do. Otherwise `study` holds the study options
// and operands as given (empty: none). Without arguments nothing is touched, not
// even the locale.
struct CommandLine {
  std::optional<int> status;
  studies::StudyRequest study;
  MessageLocale locale{Language::kEnglish, console::Encoding::Utf8};
};
CommandLine ReadCommandLine(const Command& command, int argc, char** argv);

// The same, for a program without studies: the exit status, or nothing when the
// program goes on.
inline std::optional<int> HandleArguments(const Command& command, int argc, char** argv) {
  return ReadCommandLine(command, argc, argv).status;
}

}  // namespace cli
