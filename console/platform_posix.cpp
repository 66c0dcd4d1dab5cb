// The console's system layer on POSIX: termios, the window size, signals, block
// reads and writes. Thin on purpose: it only translates.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files.h"
#include "platform.h"

namespace console::platform {
namespace {

// State the signal handlers read. Written only outside the handlers, each field
// whole; the handlers only format and write.
struct termios g_saved;
bool g_keep_output_processing = false;
int g_console_fd = -1;
bool g_screen_is_console = false;      // questions to the screen are answered on the console
bool g_console_settings_ours = false;  // the console's settings are switched for the keys
// The recorded signals, and the pipe whose byte wakes a wait for input.
volatile sig_atomic_t g_stop_asked = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_resized = 0;
int g_wake_read = -1;
int g_wake_write = -1;
volatile sig_atomic_t g_raw_fd = -1;
volatile sig_atomic_t g_screen_fd = -1;
volatile sig_atomic_t g_line = 1;
volatile sig_atomic_t g_column = 1;
volatile sig_atomic_t g_height = 25;
volatile sig_atomic_t g_function_key_line = 0;
volatile sig_atomic_t g_linux_console = 0;
volatile sig_atomic_t g_cursor = 0;
volatile sig_atomic_t g_relative = 0;
volatile sig_atomic_t g_end_line = 1;
volatile sig_atomic_t g_end_column = 1;
volatile sig_atomic_t g_end_mid_line = 0;
volatile sig_atomic_t g_start_style = -1;
volatile sig_atomic_t g_shape_changed = 0;
// A screen write is under way: a signal may cut it inside a sequence.
volatile sig_atomic_t g_writing = 0;
// The screen's terminal opened once more, non-blocking, for the handlers alone: a
// terminal that stopped reading must not hold up the end. Per channel; -2: not
// opened yet.
int g_output_nonblocking = -2;
int g_console_nonblocking = -2;
volatile sig_atomic_t g_screen_nonblocking_fd = -1;

int Fd(Channel channel) {
  switch (channel) {
    case Channel::Input: return STDIN_FILENO;
    case Channel::Output: return STDOUT_FILENO;
    case Channel::Console: return g_console_fd;
  }
  return -1;
}

escapes::TerminalState PublishedState() {
  escapes::TerminalState s;
  s.line = g_line;
  s.column = g_column;
  s.height = g_height;
  s.function_key_line = g_function_key_line != 0;
  s.linux_console = g_linux_console != 0;
  s.cursor = static_cast<escapes::Cursor>(g_cursor);
  s.relative = g_relative != 0;
  s.end_line = g_end_line;
  s.end_column = g_end_column;
  s.end_mid_line = g_end_mid_line != 0;
  s.start_style = g_start_style;
  s.shape_changed = g_shape_changed != 0;
  return s;
}

// What the terminal can take now, without waiting for it.
void WriteWithoutWaiting(int fd, const char* data, std::size_t size) {
  const int nonblocking = g_screen_nonblocking_fd;
  if (nonblocking >= 0) {
    while (size > 0) {
      ssize_t n = ::write(nonblocking, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return;
  }
  // No descriptor of its own: only when the terminal says it has room.
  struct pollfd p {
    fd, POLLOUT, 0
  };
  if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
    [[maybe_unused]] ssize_t n = ::write(fd, data, size);
  }
}

void GiveTerminalBack() {
  int saved_errno = errno;
  if (g_screen_fd >= 0) {
    escapes::FixedBuffer b;
    // A write cut short may have stopped inside a sequence: CAN ends it.
    if (g_writing) b.append("\x18", 1);
    escapes::AppendRestore(b, PublishedState(), true);
    WriteWithoutWaiting(g_screen_fd, b.data, b.size);
  }
  // Now, not once the output has drained: a terminal that stopped reading never drains.
  if (g_raw_fd >= 0) ::tcsetattr(g_raw_fd, TCSANOW, &g_saved);
  errno = saved_errno;
}

void OnEndingSignal(int sig) {
  GiveTerminalBack();
  // End as the signal asks: its default action, now that the terminal is restored.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Stop, continue and resize touch nothing but a flag and the wake-up pipe: the
// runtime does the terminal's work where its output is whole.
void Record(volatile sig_atomic_t& flag) {
  int saved_errno = errno;
  flag = 1;
  if (g_wake_write >= 0) {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(g_wake_write, &byte, 1);  // a full pipe wakes already
  }
  errno = saved_errno;
}

void OnStop(int) { Record(g_stop_asked); }
void OnContinue(int) { Record(g_continued); }
void OnResize(int) { Record(g_resized); }

struct termios RawSettings(const struct termios& t) {
  struct termios raw = t;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | IXOFF | INLCR | IGNCR);
  if (!g_keep_output_processing) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void InstallRecorder(int sig, void (*handler)(int)) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
}

// Every signal whose default action ends the process; the real-time ones are
// added where they are used.
constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,
    SIGPROF,   SIGVTALRM, SIGSEGV, SIGBUS,  SIGFPE,  SIGABRT, SIGILL,  SIGSYS,  SIGTRAP,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// A signal ignored when the program started stays ignored (`nohup`, a job started
// with `&` by a shell without job control).
bool IgnoredAtStart(int sig) {
  struct sigaction before {};
  return ::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
}

template <class Each>
void ForEachEndingSignal(Each each) {
  for (int sig : kEndingSignals) each(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
}

void InstallHandlers() {
  int wake[2];
  if (g_wake_read < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_wake_read = wake[0];
    g_wake_write = wake[1];
  }
  static bool installed = false;
  if (!installed) {
    installed = true;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnEndingSignal;
    ForEachEndingSignal([&](int sig) {
      if (!IgnoredAtStart(sig)) ::sigaction(sig, &action, nullptr);
    });
  }
  InstallRecorder(SIGTSTP, OnStop);
  InstallRecorder(SIGCONT, OnContinue);
  InstallRecorder(SIGWINCH, OnResize);
}

void DrainWakeUps() {
  char bytes[64];
  while (g_wake_read >= 0 && ::read(g_wake_read, bytes, sizeof bytes) > 0) {}
}

}  // namespace

void FillClosedStandardStreams() {
  // One call for the three: a closed descriptor answers POLLNVAL, and nothing waits.
  pollfd fds[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  if (::poll(fds, 3, 0) < 0) return;
  // In order: the lowest free descriptor is the one that is closed.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!(fds[fd].revents & POLLNVAL)) continue;
    int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

namespace {

bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

// A descriptor that reads and writes the terminal that `fd` is: the process's own
// terminal when it is that one, `fd` itself when open for both, or the terminal
// opened by its name. -1 when `fd` is no terminal.
int TerminalOf(int fd) {
  if (!::isatty(fd)) return -1;
  int own = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (own >= 0 && SameTerminal(own, fd)) return own;
  if (own >= 0) ::close(own);
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) return fd;
  const char* name = ::ttyname(fd);
  int named = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  return named >= 0 ? named : fd;
}

}  // namespace

bool IsConsole(Channel channel) { return ::isatty(Fd(channel)) == 1; }

Encoding LocaleEncoding() {
  // The name setlocale would take. Loading a locale costs a tenth of a short run's
  // time, so it is loaded only when its name can be the code page's.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name && *name) break;
  }
  if (!name || !std::strstr(name, "866")) return Encoding::Utf8;
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && (std::strcmp(codeset, "CP866") == 0 || std::strcmp(codeset, "IBM866") == 0))
    return Encoding::Cp866;
  return Encoding::Utf8;
}

bool IsDumbTerminal() {
  const char* term = std::getenv("TERM");
  return term && std::strcmp(term, "dumb") == 0;
}

bool IsLinuxConsole() {
  const char* term = std::getenv("TERM");
  return term && std::strcmp(term, "linux") == 0;
}

bool EditsCharacters() {
  // The VT100 and the VT52 came before the character editing of the VT102.
  const char* term = std::getenv("TERM");
  return !term || (std::strncmp(term, "vt100", 5) != 0 && std::strncmp(term, "vt52", 4) != 0);
}

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

bool OpenConsole(bool keep_output_processing, bool read_keys) {
  g_keep_output_processing = keep_output_processing;
  const int of = read_keys ? STDIN_FILENO : STDOUT_FILENO;
  int fd = TerminalOf(of);
  g_console_fd = fd;
  g_screen_is_console = fd >= 0 && (!::isatty(STDOUT_FILENO) || SameTerminal(fd, STDOUT_FILENO));
  InstallHandlers();
  if (fd < 0) return false;
  g_console_settings_ours = read_keys;
  if (read_keys && ::tcgetattr(fd, &g_saved) == 0) {
    struct termios raw = RawSettings(g_saved);
    if (::tcsetattr(fd, TCSADRAIN, &raw) == 0) g_raw_fd = fd;
  }
  return true;
}

bool InForeground(Channel channel) {
  const pid_t group = ::tcgetpgrp(Fd(channel));
  return group < 0 || group == ::getpgrp();
}

bool TakeForeground(Channel channel) {
  // A stop that is ignored, or a job that no shell can continue (the kernel drops
  // its stop), returns at once: a bounded number of tries tells it apart.
  for (int tries = 0; tries < 100; ++tries) {
    if (InForeground(channel)) return true;
    if (IgnoredAtStart(SIGTTIN)) return false;
    ::kill(0, SIGTTIN);
  }
  return InForeground(channel);
}

bool ConsoleAnswers() { return g_console_fd >= 0 && g_screen_is_console && InForeground(Channel::Console); }

void ListenForAnswer(bool on) {
  if (g_console_settings_ours || g_console_fd < 0) return;
  if (on) {
    if (::tcgetattr(g_console_fd, &g_saved) != 0) return;
    struct termios quiet = g_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    if (::tcsetattr(g_console_fd, TCSANOW, &quiet) == 0) g_raw_fd = g_console_fd;
  } else if (g_raw_fd >= 0) {
    ::tcsetattr(g_raw_fd, TCSANOW, &g_saved);
    g_raw_fd = -1;
  }
}

void CloseConsole() {
  if (g_raw_fd >= 0) ::tcsetattr(g_raw_fd, TCSADRAIN, &g_saved);
  g_raw_fd = -1;
}

WindowSize ConsoleSize() {
  struct winsize ws {};
  const int fd = ::isatty(STDOUT_FILENO) ? STDOUT_FILENO : g_console_fd;
  if (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    return {ws.ws_col, ws.ws_row};
  return {80, 25};
}

namespace {
int g_write_error = 0;  // errno of the last write that failed
}  // namespace

WriteOutcome Write(Channel channel, std::string_view bytes) {
  if (WriteAll(Fd(channel), bytes)) return WriteOutcome::Written;
  if (errno == EPIPE) return WriteOutcome::ReaderGone;
  g_write_error = errno;
  return WriteOutcome::Failed;
}

std::string LastWriteFailure() { return ErrorText(g_write_error); }

void WriteError(std::string_view text) { WriteAll(STDERR_FILENO, text); }

long Read(Channel channel, char* buffer, std::size_t capacity, int timeout_ms, bool wake_on_signal) {
  int fd = Fd(channel);
  wake_on_signal = wake_on_signal && g_wake_read >= 0;
  for (;;) {
    if (wake_on_signal && EventsPending()) return kWokenBySignal;
    if (timeout_ms >= 0 || wake_on_signal) {
      struct pollfd p[2] = {{fd, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
      int ready = ::poll(p, wake_on_signal ? 2 : 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return -1;
      if (wake_on_signal && !(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
        // A wake-up whose signal was taken already (it came as the flags were read).
        if (!EventsPending()) DrainWakeUps();
        continue;
      }
    }
    ssize_t n = ::read(fd, buffer, capacity);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Non-blocking and empty for now: wait for bytes, never spin.
      struct pollfd p {
        fd, POLLIN, 0
      };
      int ready = ::poll(&p, 1, timeout_ms);
      if (ready == 0) return -1;
      continue;
    }
    return n < 0 ? 0 : static_cast<long>(n);
  }
}

bool IsSeekable(Channel channel) {
  struct stat st;
  int fd = Fd(channel);
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

void GiveBack(Channel channel, std::size_t count) {
  if (count > 0) ::lseek(Fd(channel), -static_cast<off_t>(count), SEEK_CUR);
}

bool EventsPending() { return g_stop_asked || g_continued || g_resized; }

unsigned TakeEvents() {
  // The pipe first: a signal after this leaves its byte for the next wait.
  DrainWakeUps();
  unsigned events = 0;
  if (g_stop_asked) {
    g_stop_asked = 0;
    events |= kStopAsked;
  }
  if (g_continued) {
    g_continued = 0;
    events |= kContinued;
  }
  if (g_resized) {
    g_resized = 0;
    events |= kResized;
  }
  return events;
}

void StopHere() {
  if (g_raw_fd >= 0) ::tcsetattr(g_raw_fd, TCSADRAIN, &g_saved);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  // Continued.
  InstallRecorder(SIGTSTP, OnStop);
  RetakeConsole();
}

void RetakeConsole() {
  if (g_raw_fd < 0) return;
  struct termios raw = RawSettings(g_saved);
  ::tcsetattr(g_raw_fd, TCSADRAIN, &raw);
}

bool OutputIsPipe() {
  struct stat st {};
  return ::fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

void DiscardTypedAhead(Channel channel) {
  int fd = Fd(channel);
  if (fd >= 0) ::tcflush(fd, TCIFLUSH);
}

namespace {

// The terminal that `fd` is, opened once more with a file description of its own,
// so that being non-blocking changes nothing for the other programs that share it.
int OpenNonBlocking(int fd) {
  if (fd < 0 || !::isatty(fd)) return -1;
  char path[32] = "/proc/self/fd/";
  escapes::FixedBuffer digits;
  escapes::AppendDecimal(digits, fd);
  std::memcpy(path + std::strlen(path), digits.data, digits.size);
  int nonblocking = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (nonblocking < 0) {
    const char* name = ::ttyname(fd);
    nonblocking = name ? ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  }
  return nonblocking;
}

}  // namespace

void PublishScreen(Channel channel, const escapes::TerminalState& state) {
  int& nonblocking = channel == Channel::Console ? g_console_nonblocking : g_output_nonblocking;
  if (nonblocking == -2) nonblocking = OpenNonBlocking(Fd(channel));
  g_screen_nonblocking_fd = -1;  // never one that belongs to another descriptor
  g_screen_fd = Fd(channel);
  g_screen_nonblocking_fd = nonblocking;
  g_line = state.line;
  g_column = state.column;
  g_height = state.height;
  g_function_key_line = state.function_key_line;
  g_linux_console = state.linux_console;
  g_cursor = static_cast<sig_atomic_t>(state.cursor);
  g_relative = state.relative;
  g_end_line = state.end_line;
  g_end_column = state.end_column;
  g_end_mid_line = state.end_mid_line;
  g_start_style = state.start_style;
  g_shape_changed = state.shape_changed;
}

// No signal is held off while the bytes go out: a terminal that stops reading
// (Ctrl+S, a stalled link) would hold the ending signals too. The state the bytes
// leave is published first, and a handler that cuts the write short ends any
// sequence it cut.
void WriteScreen(Channel channel, std::string_view bytes, const escapes::TerminalState& state) {
  PublishScreen(channel, state);
  g_writing = 1;
  Write(channel, bytes);
  g_writing = 0;
}

void WithdrawScreen() { g_screen_fd = -1; }

void Pause() {
  struct timespec pause {
    0, 200'000'000
  };
  ::nanosleep(&pause, nullptr);
}

}  // namespace console::platform
