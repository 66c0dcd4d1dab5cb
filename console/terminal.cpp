/*
 * Puts a terminal into raw mode and back, and restores it when a signal ends or stops the program.
 * EnterRawMode saves the settings and installs the handlers; PublishScreenState leaves the
 * handlers a copy of the screen's state in globals. On a signal, GiveTerminalBack writes the
 * restoring sequence and resets the settings, and TakeTerminalAgain does the reverse after a
 * continue. The same two formatters serve RestoreSequence and SetUpSequence, so ordinary callers
 * get the same bytes as the handlers write.
 */
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace console::terminal {
namespace {

// State the signal handlers read. Written only outside the handlers, each field
// whole; the handlers only format and write.
struct termios g_saved;
// Not negative only while g_saved holds settings to go back to; the handlers test it before they
// use g_saved.
volatile sig_atomic_t g_raw_fd = -1;
volatile sig_atomic_t g_screen_fd = -1;
volatile sig_atomic_t g_line = 1;
volatile sig_atomic_t g_column = 1;
volatile sig_atomic_t g_height = 25;
volatile sig_atomic_t g_function_key_line = 0;
volatile sig_atomic_t g_linux_console = 0;
volatile sig_atomic_t g_cursor = 0;

// Async-signal-safe formatting into a fixed buffer.
struct Buffer {
  // Not zero-terminated: `size` alone marks the end, and whatever does not fit is dropped.
  char data[160];
  std::size_t size = 0;
  void Add(const char* s) {
    while (*s && size < sizeof data) data[size++] = *s++;
  }
  void AddNumber(int n) {
    char digits[12];
    int k = 0;
    if (n < 0) n = 0;
    // Digits come out lowest first and are then copied in reverse; the do loop makes 0 yield one
    // digit.
    do { digits[k++] = static_cast<char>('0' + n % 10); n /= 10; } while (n && k < 12);
    while (k && size < sizeof data) data[size++] = digits[--k];
  }
  void AddCursorPosition(int line, int column) {
    Add("\x1b[");
    AddNumber(line);
    Add(";");
    AddNumber(column);
    Add("H");
  }
};

ScreenState CurrentState() {
  ScreenState s;
  s.fd = g_screen_fd;
  s.line = g_line;
  s.column = g_column;
  s.height = g_height;
  s.function_key_line = g_function_key_line != 0;
  s.linux_console = g_linux_console != 0;
  s.cursor = static_cast<ScreenState::Cursor>(g_cursor);
  return s;
}

void FormatRestore(const ScreenState& s, Buffer& b) {
  if (s.function_key_line) {
    b.AddCursorPosition(s.height, 1);
    b.Add("\x1b[2K");
  }
  b.Add("\x1b[r");  // resets the scrolling region and homes the cursor
  b.AddCursorPosition(s.line, s.column);
  b.Add(s.linux_console ? "\x1b[?0c" : "\x1b[0 q");
  b.Add("\x1b[?25h");
}

void FormatSetUp(const ScreenState& s, Buffer& b) {
  if (s.height >= 3) {
    b.Add("\x1b[1;");
    b.AddNumber(s.height - 1);
    b.Add("r");
  }
  b.AddCursorPosition(s.line, s.column);
  // Continued while number entry waits for a key: its cursor is shown again.
  switch (s.cursor) {
    // Returns at once, to skip the sequence below that shows the cursor.
    case ScreenState::Cursor::Hidden: b.Add("\x1b[?25l"); return;
    case ScreenState::Cursor::Underline: b.Add(s.linux_console ? "\x1b[?2c" : "\x1b[3 q"); break;
    case ScreenState::Cursor::Block: b.Add(s.linux_console ? "\x1b[?4c" : "\x1b[1 q"); break;
  }
  b.Add("\x1b[?25h");
}

void WriteRaw(int fd, const char* data, std::size_t size) {
  // A write may take only part of the bytes, so the loop goes on with the rest. Errors other than
  // an interruption end it silently.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void GiveTerminalBack() {
  // A handler can run between a failed call and the code that reads errno, so the value is put
  // back at the end.
  int saved_errno = errno;
  if (g_screen_fd >= 0) {
    Buffer b;
    FormatRestore(CurrentState(), b);
    WriteRaw(g_screen_fd, b.data, b.size);
  }
  if (g_raw_fd >= 0) ::tcsetattr(g_raw_fd, TCSADRAIN, &g_saved);
  errno = saved_errno;
}

void TakeTerminalAgain();

// The signal is blocked while its handler runs, so the raised one stays pending and takes effect
// when this returns.
void OnEndingSignal(int sig) {
  GiveTerminalBack();
  // End as the signal asks: its default action, now that the terminal is restored.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnStop(int) {
  GiveTerminalBack();
  ::signal(SIGTSTP, SIG_DFL);
  // SIGTSTP is blocked inside its own handler; without unblocking it, the raise would not stop the
  // program here, before the lines that take the terminal again.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  // Continued.
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTSTP, &action, nullptr);
  TakeTerminalAgain();
}

// Also covers a stop by SIGSTOP, which no handler can catch: the terminal is set up again on
// continuing.
void OnContinue(int) { TakeTerminalAgain(); }

struct termios RawSettings(const struct termios& t) {
  struct termios raw = t;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | IXOFF | INLCR | IGNCR);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  // Without ISIG, Ctrl+C arrives as byte 3 instead of raising SIGINT; without ICANON, keys arrive
  // before Enter is pressed.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  // A read waits for at least one byte, with no time limit.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void TakeTerminalAgain() {
  int saved_errno = errno;
  if (g_raw_fd >= 0) {
    struct termios raw = RawSettings(g_saved);
    ::tcsetattr(g_raw_fd, TCSADRAIN, &raw);
  }
  if (g_screen_fd >= 0) {
    Buffer b;
    FormatSetUp(CurrentState(), b);
    WriteRaw(g_screen_fd, b.data, b.size);
  }
  errno = saved_errno;
}

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL})
    ::sigaction(sig, &action, nullptr);
  action.sa_handler = OnStop;
  ::sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  // Set for SIGCONT alone; the other handlers are installed without it, so calls they interrupt
  // can fail with EINTR, which the read and write loops retry.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGCONT, &action, nullptr);
}

}  // namespace

void WriteAll(int fd, std::string_view bytes) { WriteRaw(fd, bytes.data(), bytes.size()); }

// Returns the number of bytes read, -1 when the time runs out, and 0 at the end of input or on an
// error. A negative timeout skips the poll and waits in read.
long ReadSome(int fd, char* buffer, std::size_t capacity, int timeout_ms) {
  for (;;) {
    if (timeout_ms >= 0) {
      struct pollfd p {fd, POLLIN, 0};
      int ready = ::poll(&p, 1, timeout_ms);
      // The wait starts over with the full timeout after an interruption.
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return -1;
    }
    ssize_t n = ::read(fd, buffer, capacity);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n < 0 ? 0 : static_cast<long>(n);
  }
}

// /dev/tty reaches the controlling terminal even when input and output are redirected. The result
// may instead be standard input or output itself, or -1, which the functions below accept.
int OpenConsole() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (::isatty(STDIN_FILENO)) return STDIN_FILENO;
  if (::isatty(STDOUT_FILENO)) return STDOUT_FILENO;
  return -1;
}

WindowSize QueryWindowSize(int fd) {
  struct winsize ws {};
  // A terminal may answer with a size of zero; that counts as no answer.
  if (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    return {ws.ws_col, ws.ws_row};
  return {80, 25};
}

void EnterRawMode(int fd) {
  InstallHandlers();
  if (fd < 0 || ::tcgetattr(fd, &g_saved) != 0) return;
  struct termios raw = RawSettings(g_saved);
  // Set last, once g_saved is filled and raw mode is on. Entering twice without LeaveRawMode
  // between would save the raw settings as the ones to restore.
  if (::tcsetattr(fd, TCSADRAIN, &raw) == 0) g_raw_fd = fd;
}

void LeaveRawMode() {
  if (g_raw_fd >= 0) ::tcsetattr(g_raw_fd, TCSADRAIN, &g_saved);
  g_raw_fd = -1;
}

void DiscardTypedAhead(int fd) {
  if (fd >= 0) ::tcflush(fd, TCIFLUSH);
}

// Handlers restore the cursor to what was published last, so publish after each change; a negative
// `fd` makes them write nothing.
void PublishScreenState(const ScreenState& state) {
  g_screen_fd = state.fd;
  g_line = state.line;
  g_column = state.column;
  g_height = state.height;
  g_function_key_line = state.function_key_line;
  g_linux_console = state.linux_console;
  g_cursor = static_cast<sig_atomic_t>(state.cursor);
}

std::string RestoreSequence(const ScreenState& state) {
  Buffer b;
  FormatRestore(state, b);
  return {b.data, b.size};
}

std::string SetUpSequence(const ScreenState& state) {
  Buffer b;
  FormatSetUp(state, b);
  return {b.data, b.size};
}

}  // namespace console::terminal
