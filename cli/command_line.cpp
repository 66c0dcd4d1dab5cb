/*
 * Turns a POSIX process's arguments into a study request or an exit status. ReadCommandLine
 * parses, then takes the language and encoding from the locale, and Decide settles whether the
 * program runs on. If not, the texts are encoded for the locale and written straight to the
 * standard descriptors.
 */
#include "command_line.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "programs.h"

namespace cli {

using console::platform::WriteAll;

MessageLocale ProcessMessageLocale() {
  Language language = LanguageOf(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                 std::getenv("LANG"));
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  const console::Encoding encoding = EncodingOf(codeset ? codeset : "");
  // Only looked at: the numbers of the programs are their own, in any locale.
  char decimal = '.';
  // RADIXCHAR answers for the LC_NUMERIC in force, so the user's is set for this one query; left
  // set, it would change how strtod and printf treat the decimal point.
  if (std::setlocale(LC_NUMERIC, "")) {
    const char* radix = nl_langinfo(RADIXCHAR);
    if (radix && *radix == ',') decimal = ',';
    std::setlocale(LC_NUMERIC, "C");
  }
  return {language, encoding, decimal};
}

CommandLine ReadCommandLine(const Command& command, int argc, char** argv) {
  CommandLine line;
  if (argc <= 1) return line;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  Parsed parsed = Parse(command, args);
  line.locale = ProcessMessageLocale();
  const auto [language, encoding, decimal] = line.locale;
  (void)decimal;
  Outcome outcome = Decide(command, parsed, language);
  if (outcome.run) {
    line.study = StudyRequestOf(parsed);
    return line;
  }
  int status = outcome.status;
  if (!outcome.out.empty() && !WriteAll(STDOUT_FILENO, Encode(outcome.out, encoding))) {
    // errno is read before the next write can replace it.
    std::string message = std::string(command.program) + ": " + std::strerror(errno) + "\n";
    WriteAll(STDERR_FILENO, message);
    status = kUsageStatus;
  }
  if (!outcome.err.empty()) WriteAll(STDERR_FILENO, Encode(outcome.err, encoding));
  line.status = status;
  return line;
}

}  // namespace cli
