// The command line on Windows: the same handling as on POSIX systems, over the
// process's wide command line and standard handles. A console gets the texts in
// UTF-16 through its own calls, so that they read right whatever its code page; a
// pipe or file gets UTF-8 with CR LF line ends. The language is the locale
// variables' when one is set, or else that of the user's interface.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "files.h"
#include "programs.h"
#include "utf16.h"

namespace cli {

namespace {

bool WriteText(int fd, std::string_view text) {
  return console::platform::TextOutput(fd).Write(console::WithCrLf(text));
}

// The arguments after the program's name, in UTF-8, from the wide command line:
// any name comes through whatever the ANSI code page.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    std::wstring_view w(wide[i]);
    args.push_back(console::Utf8Of(std::u16string(w.begin(), w.end())));
  }
  ::LocalFree(wide);
  return args;
}

}  // namespace

MessageLocale ProcessMessageLocale() {
  return {console::platform::UserMessages().language, console::Encoding::Utf8};
}

CommandLine ReadCommandLine(const Command& command, int argc, char** argv) {
  CommandLine line;
  if (argc <= 1) return line;
  const std::vector<std::string> utf8 = Utf8Arguments(argc, argv);
  std::vector<std::string_view> args(utf8.begin(), utf8.end());
  Parsed parsed = Parse(command, args);
  line.locale = ProcessMessageLocale();
  Outcome outcome = Decide(command, parsed, line.locale.language);
  if (outcome.run) {
    line.study = StudyRequestOf(parsed);
    return line;
  }
  int status = outcome.status;
  if (!outcome.out.empty() && !WriteText(1, outcome.out)) {
    WriteText(2, std::string(command.program) + ": cannot write the standard output\n");
    status = kUsageStatus;
  }
  if (!outcome.err.empty()) WriteText(2, outcome.err);
  line.status = status;
  return line;
}

}  // namespace cli
