// The command line of the three programs: a table of options per program, the
// parse, and the texts of --help, --version and of a wrong argument. Plain code:
// the caller hands in the arguments, the language and the encoding, and writes
// what comes back.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cp866.h"
#include "language.h"

namespace cli {

using console::Language;
// A text in both languages, UTF-8.
using Text = console::Bilingual;

// One option of a program. A program tells its options apart by `id`.
struct Option {
  int id;
  std::string_view short_name;  // "-h", or empty
  std::string_view long_name;   // "--help" (Qt's own options have one dash: "-display")
  std::string_view value_name;  // "FILE" when the option takes a value, else empty
  Text help;                    // one line for --help
};

// Ids every program shares; a program numbers its own options from kFirstOwnId.
enum StandardId : int { kHelp = 1, kVersion = 2, kFirstOwnId = 16 };
inline constexpr Option kHelpOption{
    kHelp, "-h", "--help", "", {"show this help and exit", "показать эту справку и выйти"}};
inline constexpr Option kVersionOption{
    kVersion, "", "--version", "", {"show the version and exit", "показать версию и выйти"}};

struct Command {
  std::string_view program;  // the name in every message
  std::string_view version;
  Text usage_operands;  // after "[OPTION]..." on the usage line; empty: none
  Text description;     // lines between the usage line and the options
  std::span<const Option> options;
  Text epilogue;  // lines after the options: keys, exit statuses
  bool takes_operands = false;
  // More lines after the epilogue, built only when the help is shown: a run that
  // shows none does not pay for joining them.
  std::function<std::string(Language)> more_epilogue = nullptr;
};

// One option as given, with its value.
struct Given {
  const Option* option;
  std::string value;
};

struct Parsed {
  std::vector<Given> given;           // in the order of the command line
  std::vector<std::string> operands;  // the arguments that are not options
  // For each operand, how many options came before it: the whole order.
  std::vector<std::size_t> operand_places;
  std::optional<std::string> error;  // set: the bad argument, as the message names it
  enum class Fault { kNone, kUnknown, kMissingValue, kUnwantedValue, kOperand } fault = Fault::kNone;

  bool Has(int id) const;
};

// Parses the arguments after the program name. Options and operands may be mixed;
// "--" makes every later argument an operand. A long option takes its value as the
// next argument or after "=". The parse stops at the first fault.
Parsed Parse(const Command& command, std::span<const std::string_view> args);

// The texts, UTF-8, each ending in a line end.
std::string HelpText(const Command& command, Language language);
std::string VersionText(const Command& command);
std::string ErrorText(const Command& command, const Parsed& parsed, Language language);

// What the shared options make of a command line: whether the program goes on to
// its own work, and otherwise what it writes and the exit status.
struct Outcome {
  bool run = false;
  std::string out;  // for standard output
  std::string err;  // for standard error
  int status = 0;
};
inline constexpr int kUsageStatus = 2;

// --help and --version win over everything after them; a fault, or an operand of
// a command that takes none, gives the error line and status 2.
Outcome Decide(const Command& command, const Parsed& parsed, Language language);

// How the locale chooses the language and the encoding of the messages.
using console::Encode;
using console::EncodingOf;
using console::LanguageOf;

}  // namespace cli
