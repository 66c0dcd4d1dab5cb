#include "command_line.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace cli {

namespace {

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

MessageLocale ProcessMessageLocale() {
  Language language = LanguageOf(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                 std::getenv("LANG"));
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return {language, EncodingOf(codeset ? codeset : "")};
}

std::optional<int> HandleArguments(const Command& command, int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  Parsed parsed = Parse(command, args);
  const auto [language, encoding] = ProcessMessageLocale();
  Outcome outcome = Decide(command, parsed, language);
  if (outcome.run) return std::nullopt;
  int status = outcome.status;
  if (!outcome.out.empty() && !WriteAll(STDOUT_FILENO, Encode(outcome.out, encoding))) {
    std::string message = std::string(command.program) + ": " + std::strerror(errno) + "\n";
    WriteAll(STDERR_FILENO, message);
    status = kUsageStatus;
  }
  if (!outcome.err.empty()) WriteAll(STDERR_FILENO, Encode(outcome.err, encoding));
  return status;
}

}  // namespace cli
