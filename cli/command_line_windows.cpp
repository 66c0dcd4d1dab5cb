// The command line on Windows: the same handling as on POSIX systems, over the
// process's standard handles. The texts are UTF-8, as all stream output of the
// programs on Windows; the language is the locale variables' when one is set, or
// else that of the user's interface.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "programs.h"

namespace cli {

namespace {

bool WriteAll(DWORD which, const std::string& text) {
  HANDLE h = ::GetStdHandle(which);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    if (!::WriteFile(h, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) || n == 0)
      return false;
    done += n;
  }
  return true;
}

// With CR LF line ends, the platform's convention.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

Language UserLanguage() {
  const char* language = std::getenv("LANGUAGE");
  const char* lc_all = std::getenv("LC_ALL");
  const char* lc_messages = std::getenv("LC_MESSAGES");
  const char* lang = std::getenv("LANG");
  if (language || lc_all || lc_messages || lang) return LanguageOf(language, lc_all, lc_messages, lang);
  return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Language::kRussian
                                                                     : Language::kEnglish;
}

}  // namespace

MessageLocale ProcessMessageLocale() { return {UserLanguage(), console::Encoding::Utf8}; }

CommandLine ReadCommandLine(const Command& command, int argc, char** argv) {
  CommandLine line;
  if (argc <= 1) return line;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  Parsed parsed = Parse(command, args);
  line.locale = ProcessMessageLocale();
  Outcome outcome = Decide(command, parsed, line.locale.language);
  if (outcome.run) {
    line.study = StudyRequestOf(parsed);
    return line;
  }
  int status = outcome.status;
  if (!outcome.out.empty() && !WriteAll(STD_OUTPUT_HANDLE, WithCrLf(outcome.out))) {
    WriteAll(STD_ERROR_HANDLE, std::string(command.program) + ": cannot write the standard output\r\n");
    status = kUsageStatus;
  }
  if (!outcome.err.empty()) WriteAll(STD_ERROR_HANDLE, WithCrLf(outcome.err));
  line.status = status;
  return line;
}

}  // namespace cli
