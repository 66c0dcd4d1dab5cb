// Start-up and the ends of a run: fatal errors, the break, the normal end.
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <unistd.h>

#include "console"
#include "runtime.h"
#include "terminal.h"

namespace console {
namespace detail {

Runtime& State() {
  static Runtime runtime;
  return runtime;
}

namespace {

int ScreenFd(const Runtime& s) { return s.screen_output ? STDOUT_FILENO : s.console_fd; }

// What the signal handlers need to give the screen back or set it up again.
terminal::ScreenState StateOfScreen(const Runtime& s) {
  terminal::ScreenState state;
  state.fd = ScreenFd(s);
  Position p = s.screen->position();
  state.line = p.line;
  state.column = p.column > s.screen->width() ? s.screen->width() : p.column;
  state.height = s.screen->height();
  state.function_key_line = s.editor.function_key_line();
  state.linux_console = s.linux_console;
  if (s.screen->cursor_shown())
    state.cursor = s.screen->cursor_shape() == CursorShape::Block ? terminal::ScreenState::Cursor::Block
                                                                  : terminal::ScreenState::Cursor::Underline;
  return state;
}

void Publish(const Runtime& s) {
  if (s.screen) terminal::PublishScreenState(StateOfScreen(s));
}

}  // namespace

void Flush() {
  auto& s = State();
  if (s.screen && !s.screen->pending().empty()) {
    terminal::WriteAll(ScreenFd(s), s.screen->pending());
    s.screen->pending().clear();
  }
  Publish(s);
  if (s.stream && !s.stream->pending().empty()) {
    terminal::WriteAll(STDOUT_FILENO, s.stream->pending());
    s.stream->pending().clear();
  }
}

void FlushIfLarge() {
  auto& s = State();
  constexpr std::size_t kLarge = 1 << 16;
  if ((s.stream && s.stream->pending().size() >= kLarge) ||
      (s.screen && s.screen->pending().size() >= kLarge))
    Flush();
}

namespace {

// Writes a text where the output stands: on the screen or into the stream.
void WriteMessage(std::string_view text) {
  auto& s = State();
  if (s.screen_output)
    s.screen->PutText(text);
  else if (s.stream)
    s.stream->PutText(text);
  else
    terminal::WriteAll(STDOUT_FILENO, text);
}

void MessageLineEnd() {
  auto& s = State();
  if (s.screen_output)
    s.screen->NewLine();
  else if (s.stream)
    s.stream->NewLine();
  else
    terminal::WriteAll(STDOUT_FILENO, "\n");
}

void Pause() {
  struct timespec pause {0, 200'000'000};
  ::nanosleep(&pause, nullptr);
}

// Takes every byte that is already there or arrives within a moment: the rest of
// a special key's sequence must not stay behind.
void DrainKeys(int fd) {
  char buffer[256];
  while (terminal::ReadSome(fd, buffer, sizeof buffer, 30) > 0) {
  }
  terminal::DiscardTypedAhead(fd);
}

void ReturnPrompt() {
  auto& s = State();
  MessageLineEnd();
  WriteMessage("Press any key to return to system");
  Flush();
  Pause();
  s.keys.Clear();
  terminal::DiscardTypedAhead(s.console_fd);
  char key;
  terminal::ReadSome(STDIN_FILENO, &key, 1, -1);
  DrainKeys(STDIN_FILENO);
  MessageLineEnd();
}

}  // namespace

void EndRun(int status, bool return_prompt) {
  auto& s = State();
  if (return_prompt && s.keyboard_input && s.screen_output) ReturnPrompt();
  Flush();
  if (s.screen) {
    terminal::ScreenState state = StateOfScreen(s);
    terminal::WriteAll(ScreenFd(s), terminal::RestoreSequence(state));
    state.fd = -1;
    terminal::PublishScreenState(state);
  }
  terminal::LeaveRawMode();
  std::_Exit(status);
}

}  // namespace detail

namespace {

using detail::State;

// The source files whose steps can fault, numbered for the code position.
constexpr const char* kNumberedFiles[] = {
    "console/input.cpp",     // 0001: standard input ended
    "induced/induced.cpp",   // 0002: the induced-voltage chain
    "loadcalc/loadcalc.cpp", // 0003: the load mode
    "sccalc/sccalc.cpp",     // 0004: the short-circuit mode
};

int FileNumber(const char* file) {
  std::size_t length = std::strlen(file);
  for (std::size_t i = 0; i < std::size(kNumberedFiles); ++i) {
    std::size_t n = std::strlen(kNumberedFiles[i]);
    if (length >= n && std::strcmp(file + length - n, kNumberedFiles[i]) == 0 &&
        (length == n || file[length - n - 1] == '/'))
      return static_cast<int>(i + 1);
  }
  return 0;
}

void AppendHex4(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

std::string_view MessageText(int code) {
  switch (code) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 62: return "Input past end of file";
    default: return "Unprintable error";
  }
}

Encoding LocaleEncoding() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && (std::strcmp(codeset, "CP866") == 0 || std::strcmp(codeset, "IBM866") == 0))
    return Encoding::Cp866;
  return Encoding::Utf8;
}

// NO87: a value that is not empty after its leading blanks is written first.
void WriteNo87(bool screen_output) {
  const char* value = std::getenv("NO87");
  if (!value) return;
  while (*value == ' ') ++value;
  if (!*value) return;
  std::string text(value);
  text += screen_output ? "\r\n" : "\n";
  terminal::WriteAll(STDOUT_FILENO, text);
}

// Asks the terminal where its cursor stands. Keys typed before the answer are
// kept for number entry. Without an answer: column 1 of the bottom line.
Position QueryCursor(detail::Runtime& s, int height) {
  Position fallback{height, 1};
  if (s.console_fd < 0) return fallback;
  terminal::WriteAll(s.console_fd, "\x1b[6n");
  std::string got;
  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  constexpr long kWaitMs = 400;
  for (;;) {
    // The answer: ESC [ line ; column R.
    for (std::size_t i = got.find("\x1b["); i != std::string::npos; i = got.find("\x1b[", i + 1)) {
      std::size_t k = i + 2;
      int line = 0, column = 0;
      while (k < got.size() && got[k] >= '0' && got[k] <= '9') line = line * 10 + (got[k++] - '0');
      if (k >= got.size() || got[k] != ';') continue;
      ++k;
      while (k < got.size() && got[k] >= '0' && got[k] <= '9') column = column * 10 + (got[k++] - '0');
      if (k >= got.size() || got[k] != 'R' || line < 1 || column < 1) continue;
      if (s.keyboard_input) {
        s.keys.Feed(std::string_view(got).substr(0, i));
        s.keys.Feed(std::string_view(got).substr(k + 1));
      }
      return {line, column};
    }
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    if (elapsed >= kWaitMs) break;
    char buffer[256];
    long n = terminal::ReadSome(s.console_fd, buffer, sizeof buffer, static_cast<int>(kWaitMs - elapsed));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  if (s.keyboard_input) s.keys.Feed(got);
  return fallback;
}

}  // namespace

void StartProgram(std::string_view module_name) {
  auto& s = State();
  if (s.started) return;
  s.started = true;
  for (std::size_t i = 0; i < 8; ++i) s.module_name[i] = i < module_name.size() ? module_name[i] : ' ';

  s.keyboard_input = ::isatty(STDIN_FILENO) == 1;
  s.screen_output = ::isatty(STDOUT_FILENO) == 1;
  s.encoding = LocaleEncoding();
  s.keys = KeyDecoder(s.encoding);
  const char* term = std::getenv("TERM");
  s.linux_console = term && std::strcmp(term, "linux") == 0;
  ::signal(SIGPIPE, SIG_IGN);

  // The console: only when one of the two standard streams is it.
  if (s.keyboard_input || s.screen_output) {
    s.console_fd = terminal::OpenConsole();
    terminal::EnterRawMode(s.console_fd);
  }
  WriteNo87(s.screen_output);

  if (s.console_fd >= 0) {
    terminal::WindowSize size = terminal::QueryWindowSize(s.console_fd);
    Position start = QueryCursor(s, size.lines);
    Screen::Options options{s.encoding, s.linux_console};
    s.screen.emplace(size.columns, size.lines, start, options);
    terminal::ScreenState state;
    state.fd = s.screen_output ? STDOUT_FILENO : s.console_fd;
    state.line = s.screen->position().line;
    state.column = s.screen->position().column;
    state.height = size.lines;
    state.linux_console = s.linux_console;
    s.screen->pending() += terminal::SetUpSequence(state);
    terminal::PublishScreenState(state);
  }
  if (!s.screen_output) s.stream.emplace(s.encoding);
}

void FatalError(int code, CodePlace where) {
  auto& s = State();
  if (!s.started) StartProgram("");
  std::string message(MessageText(code));
  message += " in module ";
  message.append(s.module_name, 8);
  message += " at address ";
  AppendHex4(message, static_cast<unsigned>(FileNumber(where.file)));
  message += ':';
  AppendHex4(message, where.line & 0xFFFF);
  detail::MessageLineEnd();
  detail::WriteMessage(message);
  detail::MessageLineEnd();
  detail::EndRun(255, true);
}

void BreakProgram() {
  auto& s = State();
  s.keys.Clear();
  if (s.keyboard_input) terminal::DiscardTypedAhead(STDIN_FILENO);
  detail::WriteMessage("*Break*");
  detail::EndRun(0, true);
}

void EndProgram() { detail::EndRun(0, false); }

}  // namespace console
