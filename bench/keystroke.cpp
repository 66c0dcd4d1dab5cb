// How many bytes one keystroke of number entry sends to the terminal, against how
// many characters it changes on the screen.
//
//   bench_keystroke [--show] PROGRAM
//
// Runs PROGRAM in a pseudo-terminal of 80 x 25 rendered by a terminal emulator,
// types a 200-character entry at the first prompt, then single keys in the middle
// and at the end of it. For each key it prints one line: a name, the bytes the
// program wrote in answer to the key and the screen cells whose character changed.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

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
    if (c == 0x1b) std::fputs(" ESC", stderr);
    else if (c < 0x20 || c >= 0x7f) std::fprintf(stderr, " \\x%02x", c);
    else std::fprintf(stderr, "%c", c);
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

void Send(Terminal& t, const std::string& keys) {
  Answer(keys.data(), keys.size(), &t);
}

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

}  // namespace

int main(int argc, char** argv) {
  show = argc == 3 && std::strcmp(argv[1], "--show") == 0;
  if (argc != 2 + (show ? 1 : 0)) {
    std::fputs("usage: bench_keystroke [--show] PROGRAM\n", stderr);
    return 2;
  }
  const char* program = argv[argc - 1];
  Terminal t;
  winsize size{};
  size.ws_row = kLines;
  size.ws_col = kColumns;
  pid_t child = forkpty(&t.master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("bench_keystroke: forkpty");
    return 2;
  }
  if (child == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(program, program, static_cast<char*>(nullptr));
    std::perror("bench_keystroke: exec");
    _exit(127);
  }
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
  Send(t, "\x1b[2~");  // Insert: insert mode on
  Settle(t);
  Measure(t, "insert-middle", "y");
  Measure(t, "backspace-middle", "\x7f");
  Send(t, "\x1b[F");  // End: insert mode off
  Settle(t);
  Measure(t, "type-end", "z");
  Measure(t, "backspace-end", "\x7f");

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
