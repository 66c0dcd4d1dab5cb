// How many bytes one keystroke of number entry sends to the terminal, against how
// many characters it changes on the screen; and how long a key takes to come back
// as its echo.
//
//   bench_keystroke [--show] PROGRAM
//   bench_keystroke --latency ROUNDS PROGRAM REFERENCE
//
// Runs PROGRAM in a pseudo-terminal of 80 x 25 rendered by a terminal emulator,
// types a 200-character entry at the first prompt, then single keys in the middle
// and at the end of it, then the same in the middle of a 40-character entry, which
// stays on the prompt's line. For each key it prints one line: a name, the bytes the
// program wrote in answer to the key and the screen cells whose character changed.
//
// With --latency, PROGRAM and REFERENCE (a raw-mode echo program) run side by side,
// each in its own pseudo-terminal; a key is typed into one, then the other, ROUNDS
// times each, and the time from the key's write to the first byte of its echo is
// taken. Prints "latency <median us of PROGRAM> <median us of REFERENCE>".
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 25;
constexpr int kColumns = 80;

struct Terminal {
  int master = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
};

// The emulator's answers (the cursor position report) go back to the program.
void Answer(const char* bytes, size_t length, void* user) {
  auto* t = static_cast<Terminal*>(user);
  while (length > 0) {
    ssize_t n = write(t->master, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// With --show, the bytes of each measured key go to standard error, escaped.
bool show = false;
std::string last;

void Show(const char* name) {
  std::fprintf(stderr, "%s:", name);
  for (unsigned char c : last) {
    if (c == 0x1b)
      std::fputs(" ESC", stderr);
    else if (c < 0x20 || c >= 0x7f)
      std::fprintf(stderr, " \\x%02x", c);
    else
      std::fprintf(stderr, "%c", c);
  }
  std::fputc('\n', stderr);
}

// Reads what the program writes until it has been quiet for `quiet_ms`; returns
// the number of bytes.
long Settle(Terminal& t, int quiet_ms = 150) {
  last.clear();
  long total = 0;
  char buffer[4096];
  for (;;) {
    pollfd p{t.master, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0) return total;
    ssize_t n = read(t.master, buffer, sizeof buffer);
    if (n <= 0) return total;
    vterm_input_write(t.vt, buffer, static_cast<size_t>(n));
    last.append(buffer, static_cast<size_t>(n));
    total += n;
  }
}

void Send(Terminal& t, const std::string& keys) { Answer(keys.data(), keys.size(), &t); }

std::vector<uint32_t> Cells(Terminal& t) {
  std::vector<uint32_t> cells;
  cells.reserve(kLines * kColumns);
  for (int row = 0; row < kLines; ++row)
    for (int col = 0; col < kColumns; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(t.screen, VTermPos{row, col}, &cell);
      cells.push_back(cell.chars[0]);
    }
  return cells;
}

int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// One measured key: the bytes it brings and the characters it changes.
void Measure(Terminal& t, const char* name, const std::string& key) {
  std::vector<uint32_t> before = Cells(t);
  Send(t, key);
  long bytes = Settle(t);
  int cells = Changed(before, Cells(t));
  std::printf("%s %ld %d\n", name, bytes, cells);
  if (show) Show(name);
}

// Starts `program` in a new pseudo-terminal of 80 x 25; -1 when it cannot.
pid_t StartInTerminal(const char* program, Terminal& t) {
  winsize size{};
  size.ws_row = kLines;
  size.ws_col = kColumns;
  pid_t child = forkpty(&t.master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("bench_keystroke: forkpty");
    return -1;
  }
  if (child == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(program, program, static_cast<char*>(nullptr));
    std::perror("bench_keystroke: exec");
    _exit(127);
  }
  return child;
}

void Stop(pid_t child) {
  int status = 0;
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

// Microseconds from the write of `key` to the first byte that comes back; the rest
// of the answer is read and dropped. Negative when nothing came within a second.
long RoundTrip(Terminal& t, const std::string& key) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Send(t, key);
  pollfd p{t.master, POLLIN, 0};
  if (poll(&p, 1, 1000) <= 0) return -1;
  const long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  char buffer[4096];
  while (poll(&p, 1, 1) > 0 && read(t.master, buffer, sizeof buffer) > 0) {}
  return us;
}

long Median(std::vector<long> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Keys typed one at a time into PROGRAM (at its first prompt: a digit, then
// Backspace, so the entry never fills) and into REFERENCE, alternately.
int Latency(int rounds, const char* program, const char* reference) {
  Terminal a, b;
  pid_t pa = StartInTerminal(program, a);
  pid_t pb = StartInTerminal(reference, b);
  if (pa < 0 || pb < 0) return 2;
  // The emulators answer the program's cursor position request.
  for (Terminal* t : {&a, &b}) {
    t->vt = vterm_new(kLines, kColumns);
    vterm_set_utf8(t->vt, 1);
    vterm_output_set_callback(t->vt, Answer, t);
  }
  Settle(a, 600);
  Settle(b, 300);
  std::vector<long> ta, tb;
  for (int i = 0; i < rounds; ++i) {
    const std::string key = i % 2 == 0 ? "1" : "\x7f";
    long x = RoundTrip(a, key), y = RoundTrip(b, key);
    if (x < 0 || y < 0) {
      std::fputs("bench_keystroke: a key got no echo\n", stderr);
      Stop(pa);
      Stop(pb);
      return 1;
    }
    ta.push_back(x);
    tb.push_back(y);
  }
  std::printf("latency %ld %ld\n", Median(ta), Median(tb));
  Stop(pa);
  Stop(pb);
  vterm_free(a.vt);
  vterm_free(b.vt);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--latency") == 0)
    return Latency(std::atoi(argv[2]), argv[3], argv[4]);
  show = argc == 3 && std::strcmp(argv[1], "--show") == 0;
  if (argc != 2 + (show ? 1 : 0)) {
    std::fputs(
        "usage: bench_keystroke [--show] PROGRAM\n"
        "       bench_keystroke --latency ROUNDS PROGRAM REFERENCE\n",
        stderr);
    return 2;
  }
  const char* program = argv[argc - 1];
  Terminal t;
  pid_t child = StartInTerminal(program, t);
  if (child < 0) return 2;
  t.vt = vterm_new(kLines, kColumns);
  vterm_set_utf8(t.vt, 1);
  vterm_output_set_callback(t.vt, Answer, &t);
  t.screen = vterm_obtain_screen(t.vt);
  vterm_screen_reset(t.screen, 1);

  Settle(t, 600);  // start-up and the first prompt
  std::string entry;
  for (int i = 0; i < 200; ++i) entry += static_cast<char>('0' + i % 10);
  Send(t, entry);
  Settle(t);
  std::string left100;
  for (int i = 0; i < 100; ++i) left100 += "\x1b[D";
  Send(t, left100);
  Settle(t);

  // Overwrite mode, cursor before character 100 (a "0"): replace it.
  Measure(t, "overwrite-middle", "x");
  Measure(t, "left-middle", "\x1b[D");
  Measure(t, "right-middle", "\x1b[C");
  Send(t, "\x1b[2~");  // Insert: insert mode on
  Settle(t);
  Measure(t, "insert-middle", "y");
  Measure(t, "backspace-middle", "\x7f");
  Measure(t, "delete-middle", "\x1b[3~");
  Send(t, "\x1b[F");  // End: insert mode off
  Settle(t);
  Measure(t, "type-end", "z");
  Measure(t, "backspace-end", "\x7f");

  // A 40-character entry, on the prompt's line: Ctrl+U erases the long one first.
  Send(t, "\x15");
  Settle(t);
  Send(t, entry.substr(0, 40));
  Settle(t);
  Send(t, left100.substr(0, 20 * 3));
  Settle(t);
  Measure(t, "backspace-line", "\x7f");
  Measure(t, "delete-line", "\x1b[3~");
  Send(t, "\x1b[2~");
  Settle(t);
  Measure(t, "insert-line", "y");

  // Ctrl+C ends the entry with "*Break*"; any key then leaves the return prompt.
  Send(t, "\x03");
  Settle(t, 400);
  Send(t, "q");
  Settle(t, 400);
  int status = 0;
  for (int i = 0; i < 20 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(50'000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
  vterm_free(t.vt);
  return 0;
}
