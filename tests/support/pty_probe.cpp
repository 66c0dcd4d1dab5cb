// A small program for the harness's own tests: it does what its arguments say,
// one action each, in order, and reports on standard output.
//
//   print:TEXT    write TEXT (\e \r \n \a \\ and \xHH are understood)
//   stderr:TEXT   the same to standard error
//   goto:R,C      move the cursor (CUP)
//   bell          write BEL
//   lines:N       write "line 1" to "line N", one per line
//   raw           raw mode on standard input (settings saved the first time)
//   restore       the saved settings back
//   tstp          on SIGTSTP: restore, stop, and take raw mode again when continued
//   key           read one byte, report "key=HH"
//   cpr           ask ESC [ 6 n, report "cpr=ROW;COL" or "cpr=none", and
//                 " ahead=HH..." for bytes that came before the answer
//   region:T,B    set the scrolling region (DECSTBM)
//   hide, show    the cursor hidden or shown (DECTCEM)
//   shape:N       the cursor shape (DECSCUSR N)
//   streams       report "stdin=tty|pipe|file stdout=..."
//   devtty        report whether /dev/tty opens: "devtty=yes|no"
//   size          report the window size "size=ROWSxCOLS"
//   env:NAME      report "NAME=value" or "NAME unset"
//   cat           copy standard input to standard output until its end
//   sleep:MS      sleep
//   wait          wait for a signal
//   exit:N        exit with status N
// Reports end in CR LF, so they read the same in raw mode.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

termios saved;
termios raw_settings;
bool have_saved = false;

void Out(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Report(const std::string& s) { Out(1, s + "\r\n"); }

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'e': out += '\x1b'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 'a': out += '\a'; break;
      case 'x':
        out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
        break;
      default: out += c;
    }
  }
  return out;
}

const char* Kind(int fd) {
  if (isatty(fd)) return "tty";
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) return "pipe";
  return "file";
}

void Raw() {
  if (!have_saved) {
    tcgetattr(0, &saved);
    have_saved = true;
  }
  raw_settings = saved;
  cfmakeraw(&raw_settings);
  tcsetattr(0, TCSANOW, &raw_settings);
}

void OnTstp(int) {
  tcsetattr(0, TCSANOW, &saved);
  const char stopping[] = "stopping\r\n";
  ssize_t ignored = write(1, stopping, sizeof stopping - 1);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  signal(SIGTSTP, OnTstp);
  tcsetattr(0, TCSANOW, &raw_settings);
  const char continued[] = "continued\r\n";
  ignored = write(1, continued, sizeof continued - 1);
  (void)ignored;
}

// Reads one byte, waiting at most `ms`; -1 when none came.
int ReadByte(int ms) {
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return -1;
  unsigned char c;
  return read(0, &c, 1) == 1 ? c : -1;
}

void Cpr() {
  Out(1, "\x1b[6n");
  std::string reply, ahead;
  int c;
  while ((c = ReadByte(2000)) >= 0) {
    if (reply.empty() && c != 0x1b) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(c & 0xff));
      ahead += hex;
      continue;
    }
    reply += static_cast<char>(c);
    if (c == 'R') break;
  }
  int row = 0, col = 0;
  if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &col) == 2) {
    Report("cpr=" + std::to_string(row) + ";" + std::to_string(col) +
           (ahead.empty() ? "" : " ahead=" + ahead));
  } else {
    Report("cpr=none" + (ahead.empty() ? "" : " ahead=" + ahead));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string action = argv[i];
    std::string arg;
    if (auto colon = action.find(':'); colon != std::string::npos) {
      arg = action.substr(colon + 1);
      action.resize(colon);
    }
    int a = 0, b = 0;
    std::sscanf(arg.c_str(), "%d,%d", &a, &b);
    if (action == "print") {
      Out(1, Unescape(arg));
    } else if (action == "stderr") {
      Out(2, Unescape(arg));
    } else if (action == "goto") {
      Out(1, "\x1b[" + std::to_string(a) + ";" + std::to_string(b) + "H");
    } else if (action == "bell") {
      Out(1, "\a");
    } else if (action == "lines") {
      for (int n = 1; n <= a; ++n) Report("line " + std::to_string(n));
    } else if (action == "raw") {
      Raw();
    } else if (action == "restore") {
      if (have_saved) tcsetattr(0, TCSANOW, &saved);
    } else if (action == "tstp") {
      if (!have_saved) {
        tcgetattr(0, &saved);
        raw_settings = saved;
        have_saved = true;
      }
      signal(SIGTSTP, OnTstp);
    } else if (action == "key") {
      unsigned char c;
      if (read(0, &c, 1) == 1) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "key=%02x", c);
        Report(buf);
      } else {
        Report("key=eof");
      }
    } else if (action == "cpr") {
      Cpr();
    } else if (action == "region") {
      Out(1, "\x1b[" + std::to_string(a) + ";" + std::to_string(b) + "r");
    } else if (action == "hide") {
      Out(1, "\x1b[?25l");
    } else if (action == "show") {
      Out(1, "\x1b[?25h");
    } else if (action == "shape") {
      Out(1, "\x1b[" + std::to_string(a) + " q");
    } else if (action == "streams") {
      Report(std::string("stdin=") + Kind(0) + " stdout=" + Kind(1));
    } else if (action == "devtty") {
      int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
      Report(fd >= 0 ? "devtty=yes" : "devtty=no");
      if (fd >= 0) close(fd);
    } else if (action == "size") {
      winsize ws{};
      ioctl(1, TIOCGWINSZ, &ws);
      Report("size=" + std::to_string(ws.ws_row) + "x" + std::to_string(ws.ws_col));
    } else if (action == "env") {
      const char* v = std::getenv(arg.c_str());
      Report(v ? arg + "=" + v : arg + " unset");
    } else if (action == "cat") {
      char buf[65536];
      ssize_t n;
      while ((n = read(0, buf, sizeof buf)) > 0) Out(1, std::string(buf, static_cast<std::size_t>(n)));
    } else if (action == "sleep") {
      usleep(static_cast<useconds_t>(a) * 1000);
    } else if (action == "wait") {
      while (true) pause();
    } else if (action == "exit") {
      return a;
    } else {
      std::fprintf(stderr, "pty_probe: unknown action %s\n", argv[i]);
      return 126;
    }
  }
  return 0;
}
