/*
 * Runs a program on a pseudo-terminal and keeps an emulated screen of what it writes. Start()
 * prepares the terminal and the standard streams and forks; from then on no thread works in the
 * background, so output is read only while a caller is inside a method that runs Step(). Step()
 * hands terminal output to OnOutput(), which feeds it to two libvterm instances; their callbacks
 * update the cursor, bells, scrollback and scrolling region and queue the terminal's answers.
 * Answers and typed keys share one queue, which FlushToMaster() writes. Once the child is reaped,
 * Drain() collects the output still in the kernel before a wait gives its result.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "child_setup.h"

namespace testsupport {

using detail::Deadline;

namespace {

// Encodes one code point, with the length chosen by its size. U+20AC is below 0x10000 and gives
// three bytes: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One cell's text; a blank for an empty cell, nothing for the right half of a
// double-width character.
void AppendCell(std::string& out, const VTermScreenCell& cell) {
  // libvterm puts this value in the column after a double-width character; a blank here would push
  // the rest of the line one place to the right.
  if (cell.chars[0] == static_cast<uint32_t>(-1)) return;
  if (cell.chars[0] == 0) {
    out += ' ';
    return;
  }
  // A cell holds a base character and its combining marks; the list ends at a zero or when the
  // array is full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(out, cell.chars[i]);
}

// Makes a row with written trailing blanks equal to one whose end was never written to. Only the
// space character is cut.
std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Takes the descriptor by reference and leaves -1, the mark for "not open" that Step() and the
// waits test, so a second call does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const CursorPos& p) {
  return os << "(row " << p.row << ", col " << p.col << ")";
}

std::ostream& operator<<(std::ostream& os, CursorShape s) {
  switch (s) {
    case CursorShape::kBlock: return os << "block";
    case CursorShape::kUnderline: return os << "underline";
    case CursorShape::kBarLeft: return os << "bar";
  }
  return os << "?";
}

std::ostream& operator<<(std::ostream& os, const ScrollRegion& r) {
  return os << "lines " << r.top << " to " << r.bottom;
}

// The emulator that renders the screen, and a bare parser over the same bytes
// that follows what the emulator does not tell (the scrolling region).
struct PtySession::VTermParts {
  VTerm* vt = nullptr;
  // Belongs to `vt` and is freed with it, so the destructor leaves it alone.
  VTermScreen* screen = nullptr;
  VTerm* parser = nullptr;
  ~VTermParts() {
    if (vt) vterm_free(vt);
    if (parser) vterm_free(parser);
  }
};

// libvterm takes plain function pointers, so these are static and find their session through the
// `user` pointer that the constructor registers.
struct VTermCallbacks {
  static PtySession& S(void* user) { return *static_cast<PtySession*>(user); }

  // Called with the emulator's answers to queries, such as a cursor position report. They are only
  // queued here, in the order of the queries; while replies are held they wait apart from the keys
  // until ReleaseReplies().
  static void Output(const char* s, size_t len, void* user) {
    PtySession& session = S(user);
    (session.holding_replies_ ? session.held_replies_ : session.to_master_).append(s, len);
  }

  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    PtySession& s = S(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: s.cursor_visible_ = val->boolean; break;
      case VTERM_PROP_CURSORBLINK: s.cursor_blink_ = val->boolean; break;
      case VTERM_PROP_CURSORSHAPE:
        // A shape other than underline or left bar counts as a block.
        s.cursor_shape_ = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::kUnderline
                          : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::kBarLeft
                                                                           : CursorShape::kBlock;
        break;
      default: break;
    }
    return 1;
  }

  static int Bell(void* user) {
    ++S(user).bells_;
    return 1;
  }

  // Receives a line as it scrolls off the top of the screen. It is trimmed as Line() trims, so
  // scrollback and screen rows compare alike.
  static int PushLine(int cols, const VTermScreenCell* cells, void* user) {
    std::string line;
    for (int c = 0; c < cols; ++c) AppendCell(line, cells[c]);
    S(user).scrollback_.push_back(TrimRight(std::move(line)));
    return 1;
  }

  static int Csi(const char* leader, const long args[], int argcount, const char* intermed, char command,
                 void* user) {
    PtySession& s = S(user);
    // A leader or an intermediate byte makes a different command of the same final letter: ESC [ ?
    // 1 r restores a private mode and must not change the region.
    bool plain = (!leader || !*leader) && (!intermed || !*intermed);
    if (plain && command == 'r') {  // DECSTBM
      auto arg = [&](int i, int missing) {
        if (i >= argcount || CSI_ARG_IS_MISSING(args[i]) || CSI_ARG(args[i]) == 0) return missing;
        return static_cast<int>(CSI_ARG(args[i]));
      };
      int top = arg(0, 1);
      // A bottom below the screen is cut to the last row: ESC [ 2 ; 99 r on 24 rows gives 2 to 24.
      int bottom = std::min(arg(1, s.rows_), s.rows_);
      if (top < bottom) s.region_ = {top, bottom};  // terminals ignore an empty region
    } else if ((!leader || !*leader) && intermed && std::strcmp(intermed, "!") == 0 && command == 'p') {
      s.region_ = {1, s.rows_};  // DECSTR, soft reset
    }
    return 0;
  }

  static int Escape(const char* bytes, size_t len, void* user) {
    // The length check keeps out longer sequences that have other bytes around a 'c', such as a
    // character set selection.
    if (len == 1 && bytes[0] == 'c') S(user).region_ = {1, S(user).rows_};  // RIS
    return 0;
  }
};

namespace {

// The entries are positional and must follow the order of libvterm's struct. libvterm keeps the
// pointer, so the table has to outlive the sessions, which static storage ensures.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                       // damage
    nullptr,                       // moverect
    nullptr,                       // movecursor
    &VTermCallbacks::SetTermProp,  // settermprop
    &VTermCallbacks::Bell,         // bell
    nullptr,                       // resize
    &VTermCallbacks::PushLine,     // sb_pushline
    nullptr,                       // sb_popline
};

const VTermParserCallbacks kParserCallbacks = {
    nullptr,                  // text
    nullptr,                  // control
    &VTermCallbacks::Escape,  // escape
    &VTermCallbacks::Csi,     // csi
    nullptr,                  // osc
    nullptr,                  // dcs
    nullptr,                  // resize
};

// Puts the caller's wishes over fixed defaults. A name the caller unsets is also erased from
// `set`, because `set` wins over `unset`: without the erase, unsetting TERM would still give the
// child xterm-256color. A name the caller sets wins even if it is in the default `unset` list.
Environment MergedEnvironment(const Environment& user) {
  Environment env;
  env.set = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
  // The LC_ variables would override LANG, and COLUMNS and LINES could give a program another size
  // than the terminal's.
  env.unset = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE", "NO87", "COLUMNS", "LINES"};
  for (const auto& name : user.unset) {
    env.set.erase(name);
    env.unset.push_back(name);
  }
  for (const auto& [name, value] : user.set) env.set[name] = value;
  return env;
}

}  // namespace

PtySession::PtySession(std::vector<std::string> argv) : PtySession(PtyOptions{.argv = std::move(argv)}) {}

// Builds the emulators but starts no process, so Feed() and the screen queries work before
// Start().
PtySession::PtySession(PtyOptions options)
    : options_(std::move(options)), rows_(options_.rows), cols_(options_.cols), vt_(new VTermParts) {
  region_ = {1, rows_};
  vt_->vt = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_->vt, 1);
  // The callbacks keep `this`, so the session has to stay at one address while the emulators live.
  vterm_output_set_callback(vt_->vt, &VTermCallbacks::Output, this);
  vt_->screen = vterm_obtain_screen(vt_->vt);
  vterm_screen_set_callbacks(vt_->screen, &kScreenCallbacks, this);
  // Gives the alternate screen a buffer of its own, so that leaving it brings the primary screen's
  // contents back.
  vterm_screen_enable_altscreen(vt_->screen, 1);
  // libvterm wants a reset before first use. The callbacks are set before it, so the initial
  // cursor properties reach the session as well.
  vterm_screen_reset(vt_->screen, 1);

  vt_->parser = vterm_new(rows_, cols_);
  // Without UTF-8 mode the byte 0x9B counts as a CSI, and the second byte of U+00DB (C3 9B) would
  // begin a false control sequence.
  vterm_set_utf8(vt_->parser, 1);
  // This needs a second instance: on the first, setting parser callbacks would replace those
  // through which libvterm updates the screen.
  vterm_parser_set_callbacks(vt_->parser, &kParserCallbacks, this);
}

PtySession::~PtySession() {
  // After reaping, the kernel may give the pid to another process, so nothing is signalled then.
  if (child_pid_ > 0 && !reaped_) {
    // Under job control the program has its own process group, which a kill of the leader's group
    // does not reach.
    if (program_pid_ > 0 && program_pid_ != child_pid_) kill(-program_pid_, SIGKILL);
    kill(-child_pid_, SIGKILL);
    kill(child_pid_, SIGKILL);
    int ws;
    // SIGKILL also ends a stopped process, so this blocking wait comes to an end and leaves no
    // zombie.
    while (waitpid(child_pid_, &ws, 0) < 0 && errno == EINTR) {}
  }
  CloseFd(pidfd_);
  CloseFd(stdin_pipe_);
  CloseFd(stdout_pipe_);
  CloseFd(master_);
}

// Draws bytes as if the program had written them. raw_ is left alone, so WaitForRaw() and the byte
// count in Dump() do not include them.
void PtySession::Feed(std::string_view bytes) {
  // Output() appends at the end of to_master_, so cutting back to this length keeps the keys that
  // were already waiting.
  std::size_t pending = to_master_.size();
  vterm_input_write(vt_->vt, bytes.data(), bytes.size());
  vterm_input_write(vt_->parser, bytes.data(), bytes.size());
  vterm_screen_flush_damage(vt_->screen);
  // Replies to fed queries would reach a program that never asked.
  to_master_.resize(pending);
}

::testing::AssertionResult PtySession::Start() {
  // child_pid_ stays set after the program's end, so a session runs one program and cannot be
  // started again.
  if (child_pid_ > 0) return ::testing::AssertionFailure() << "already started";
  detail::IgnoreSigpipeOnce();
  const bool job = options_.job_control;
  std::vector<std::string> argv = options_.argv;
  detail::ExecPlan program = detail::MakeExecPlan(argv, MergedEnvironment(options_.env));
  if (!program.error.empty()) return ::testing::AssertionFailure() << "cannot start: " << program.error;
  detail::ExecPlan plan = program;
  if (job) {
#ifdef CALC_PTY_JOB_PATH
    std::vector<std::string> leader_argv = {CALC_PTY_JOB_PATH};
    if (options_.background) leader_argv.push_back("--background");
    // The leader calls execv(), which does not search PATH, so it gets the resolved file first and
    // then the program's whole argv, argv[0] included.
    leader_argv.push_back(program.path);
    leader_argv.insert(leader_argv.end(), argv.begin(), argv.end());
    plan = detail::MakeExecPlan(leader_argv, MergedEnvironment(options_.env));
    if (!plan.error.empty()) return ::testing::AssertionFailure() << "cannot start: " << plan.error;
#else
    return ::testing::AssertionFailure() << "job control needs the session leader program";
#endif
  }

  auto fail = [&](const std::string& what) {
    return ::testing::AssertionFailure() << what << ": " << std::strerror(errno);
  };

  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal. O_CLOEXEC keeps
  // the master out of the program, where a copy would hold the terminal open after the session
  // closes its own.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return fail("posix_openpt");
  // On a failure from here on master_ stays open; the destructor closes it.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) return fail("grantpt/unlockpt");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname_r");
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return fail(std::string("open ") + name);

  // Size and settings are in place before the fork, so the program finds them from its first
  // instruction.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  ioctl(slave, TIOCSWINSZ, &ws);
  termios t{};
  tcgetattr(slave, &t);
  // Lets the line discipline erase a whole UTF-8 character, not one byte of it. The caller's hook
  // runs after this and can undo it.
  t.c_iflag |= IUTF8;
  if (options_.adjust_termios) options_.adjust_termios(t);
  tcsetattr(slave, TCSANOW, &t);
  // Read back through the master, as TermiosNow() does, so that the two can be compared field by
  // field.
  tcgetattr(master_, &termios_before_);

  // The program's standard streams.
  int child_in = slave, child_out = slave;
  int in_r = -1, out_w = -1;
  // Closes what is meant for the child. The session's own ends (master_, stdin_pipe_,
  // stdout_pipe_) are left to the destructor.
  auto cleanup = [&] {
    close(slave);
    CloseFd(in_r);
    CloseFd(out_w);
  };
  if (options_.stdin_mode == Stream::kPipe) {
    int p[2];
    // Close-on-exec matters for the write end: a copy left in the program would keep it from ever
    // seeing the end of its own input.
    if (pipe2(p, O_CLOEXEC) != 0) {
      cleanup();
      return fail("pipe");
    }
    in_r = p[0];
    stdin_pipe_ = p[1];
    child_in = in_r;
  } else if (options_.stdin_mode == Stream::kFile) {
    in_r = open(options_.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_r < 0) {
      cleanup();
      return fail("cannot open " + options_.stdin_file);
    }
    child_in = in_r;
  }
  if (options_.stdout_mode == Stream::kPipe) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
      cleanup();
      return fail("pipe");
    }
    stdout_pipe_ = p[0];
    out_w = p[1];
    child_out = out_w;
  } else if (options_.stdout_mode == Stream::kFile) {
    out_w = open(options_.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_w < 0) {
      cleanup();
      return fail("cannot create " + options_.stdout_file);
    }
    child_out = out_w;
  }

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    cleanup();
    return fail("pipe");
  }
  int pid_pipe[2] = {-1, -1};
  if (job && pipe2(pid_pipe, O_CLOEXEC) != 0) {
    cleanup();
    return fail("pipe");
  }

  pid_t pid = fork();
  if (pid < 0) {
    cleanup();
    return fail("fork");
  }
  if (pid == 0) {
    // The child leaves the test's session, which TIOCSCTTY requires, and leads a group whose id is
    // its pid; the destructor's kill(-child_pid_) relies on that.
    setsid();
    // Makes the slave side the controlling terminal, so that /dev/tty opens and the interrupt and
    // stop keys turn into signals.
    ioctl(slave, TIOCSCTTY, 0);
    // The leader tells the program's pid on descriptor 4.
    detail::ArrangeChildFds({child_in, child_out, slave}, report[1], job ? pid_pipe[1] : -1);
    detail::ExecOrReport(plan, 3);
  }

  child_pid_ = pid;
  program_pid_ = pid;
  // The slave must be closed here too: while this process held it, the master would not report the
  // end of the terminal. In the same way an open out_w would hide the end of a piped standard
  // output.
  cleanup();
  // Closed before the read below, which could not see end of file while a write end is open here.
  close(report[1]);
  std::string exec_error = detail::ReadExecFailure(report[0]);
  close(report[0]);
  if (pid_pipe[1] >= 0) close(pid_pipe[1]);
  if (!exec_error.empty()) {
    if (pid_pipe[0] >= 0) close(pid_pipe[0]);
    // Reaps the child that failed to run, so that no zombie is left and Status() tells how it
    // ended.
    WaitForExit(Millis{2000});
    return ::testing::AssertionFailure() << "cannot start " << plan.path << ": " << exec_error;
  }
  if (job) {
    // The pid may arrive in pieces, so reading goes on until the leader closes its end: "1234\n"
    // gives 1234. No text gives 0, which means that the leader ended early or the time ran out.
    std::string text;
    Deadline deadline(kDefaultTimeout);
    char buf[32];
    while (!deadline.Passed()) {
      pollfd p{pid_pipe[0], POLLIN, 0};
      if (poll(&p, 1, deadline.PollTimeout()) <= 0) continue;
      ssize_t n = read(pid_pipe[0], buf, sizeof buf);
      if (n > 0)
        text.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        break;
    }
    close(pid_pipe[0]);
    program_pid_ = static_cast<pid_t>(std::atoi(text.c_str()));
    if (program_pid_ <= 0) {
      // Puts a real pid back, since kill() with pid 0 signals the caller's whole process group.
      program_pid_ = pid;
      WaitForExit(Millis{2000});
      return ::testing::AssertionFailure() << "the session leader did not start " << program.path;
    }
  }

  // FlushToMaster() writes until the terminal takes no more; on a blocking descriptor it would
  // hang when the program does not read.
  detail::SetNonBlocking(master_, true);
  if (stdin_pipe_ >= 0) {
    detail::SetNonBlocking(stdin_pipe_, true);
    // With nothing to send, the program sees end of file at once.
    if (options_.stdin_bytes.empty()) CloseFd(stdin_pipe_);
  }
  if (stdout_pipe_ >= 0) detail::SetNonBlocking(stdout_pipe_, true);
  // Stands for the direct child, which under job control is the leader; its end wakes the poll in
  // Step().
  pidfd_ = detail::OpenPidFd(pid);
  return ::testing::AssertionSuccess();
}

// Both emulators get the same bytes in the same order. An escape sequence split between two reads
// is no problem, as each keeps its parser state from call to call.
void PtySession::OnOutput(const char* bytes, std::size_t len) {
  raw_.append(bytes, len);
  vterm_input_write(vt_->vt, bytes, len);
  vterm_input_write(vt_->parser, bytes, len);
  vterm_screen_flush_damage(vt_->screen);
}

void PtySession::ReleaseReplies() {
  holding_replies_ = false;
  // The held answers go behind any keys typed meanwhile, as from a slow terminal. The probe's
  // `cpr` action reports such keys as "ahead".
  to_master_ += held_replies_;
  held_replies_.clear();
  FlushToMaster();
}

void PtySession::FlushToMaster() {
  while (!to_master_.empty() && master_ >= 0) {
    ssize_t n = write(master_, to_master_.data(), to_master_.size());
    if (n > 0) {
      to_master_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // On EAGAIN the terminal's input buffer is full: the rest stays queued, and Step() polls for
      // room.
      if (n < 0 && errno != EAGAIN) to_master_.clear();  // the terminal is gone
      return;
    }
  }
}

// Looks once, without blocking, for a change of the child. Without `want_stop` a stop is not
// collected and stays for WaitForStop() to find.
void PtySession::TryReap(bool want_stop) {
  if (reaped_ || child_pid_ <= 0) return;
  int ws = 0;
  pid_t r = waitpid(child_pid_, &ws, WNOHANG | (want_stop ? WUNTRACED : 0));
  if (r != child_pid_) return;
  if (WIFSTOPPED(ws)) {
    stopped_ = true;
    return;
  }
  reaped_ = true;
  status_ = ExitStatus::FromWait(ws);
  CloseFd(pidfd_);
}

// One round: whatever the program wrote, whatever can be written to it.
// Returns whether any byte moved or the process changed state.
bool PtySession::Step(int timeout_ms, const std::vector<int>& watched) {
  FlushToMaster();
  std::vector<pollfd> fds(4 + watched.size());
  int n = 0, i_master = -1, i_in = -1, i_out = -1, i_pid = -1;
  // A closed terminal would make each poll return at once, so it is left out after its end; the
  // same holds for the pidfd once the child is reaped.
  if (master_ >= 0 && !master_eof_) {
    i_master = n;
    // POLLOUT is asked for only with bytes waiting, since a terminal with room would otherwise
    // wake every poll.
    fds[n++] = {master_, static_cast<short>(POLLIN | (to_master_.empty() ? 0 : POLLOUT)), 0};
  }
  if (stdin_pipe_ >= 0) {
    i_in = n;
    fds[n++] = {stdin_pipe_, POLLOUT, 0};
  }
  if (stdout_pipe_ >= 0) {
    i_out = n;
    fds[n++] = {stdout_pipe_, POLLIN, 0};
  }
  if (pidfd_ >= 0 && !reaped_) {
    i_pid = n;
    fds[n++] = {pidfd_, POLLIN, 0};
  }
  // Without a pidfd the end of the child is looked for every few milliseconds.
  if (!reaped_ && pidfd_ < 0 && child_pid_ > 0) timeout_ms = std::min(timeout_ms, 5);
  // The caller's descriptors come after the session's own. They are not read here; activity on
  // them ends the round so that WaitUntil() checks its predicate again.
  const int own = n;
  for (int fd : watched) fds[n++] = {fd, POLLIN, 0};
  // poll() takes a negative timeout as "for ever", hence the lower bound of zero.
  int ready = poll(fds.data(), static_cast<nfds_t>(n), std::max(timeout_ms, 0));
  bool moved = false;
  char buf[65536];
  if (ready > 0) {
    // Looks at any event, not just POLLIN, because a hang-up is recognised by the read that
    // follows it.
    if (i_master >= 0 && fds[i_master].revents) {
      ssize_t r = read(master_, buf, sizeof buf);
      if (r > 0) {
        OnOutput(buf, static_cast<std::size_t>(r));
        moved = true;
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        master_eof_ = true;  // EIO: every descriptor of the terminal's slave side is closed
        moved = true;
      }
      // The output just handled may have held a query, whose answer is now queued.
      FlushToMaster();
    }
    if (i_in >= 0 && fds[i_in].revents) {
      const std::string& bytes = options_.stdin_bytes;
      ssize_t w = write(stdin_pipe_, bytes.data() + stdin_written_, bytes.size() - stdin_written_);
      if (w > 0) stdin_written_ += static_cast<std::size_t>(w);
      // Closing after the last byte gives the program its end of file. An error such as EPIPE,
      // when the reader is gone, ends the feeding too.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || stdin_written_ == bytes.size())
        CloseFd(stdin_pipe_);
      moved = true;
    }
    if (i_out >= 0 && fds[i_out].revents) {
      ssize_t r = read(stdout_pipe_, buf, sizeof buf);
      if (r > 0)
        stdout_.append(buf, static_cast<std::size_t>(r));
      else if (r == 0 || (errno != EAGAIN && errno != EINTR))
        CloseFd(stdout_pipe_);
      moved = true;
    }
    if (i_pid >= 0 && fds[i_pid].revents) moved = true;
    for (int i = own; i < n; ++i)
      if (fds[i].revents) moved = true;
  }
  bool was_reaped = reaped_;
  // Comes after the reads, but one round may leave output behind, so callers that see reaped_
  // still run Drain().
  TryReap();
  return moved || was_reaped != reaped_;
}

// After the end: read what is left, until the terminal reports its slave side
// closed, or briefly where a descendant still holds it.
void PtySession::Drain() {
  Deadline limit(Millis{2000});
  while ((!master_eof_ || stdout_pipe_ >= 0) && !limit.Passed()) {
    // A quiet 50 ms ends the reading; the two seconds are for a descendant that goes on writing.
    if (!Step(50)) break;
  }
}

// The exit alone does not count, since output may still wait in the kernel. This stays false while
// a descendant holds the terminal or the output pipe.
bool PtySession::Finished() const { return reaped_ && master_eof_ && stdout_pipe_ < 0; }

// Lasts the whole duration while the program runs, and returns early, after a drain, once it has
// ended.
void PtySession::Pump(Millis duration) {
  Deadline deadline(duration);
  while (!deadline.Passed()) {
    if (reaped_) {
      Drain();
      return;
    }
    Step(deadline.PollTimeout());
  }
}

::testing::AssertionResult PtySession::Type(std::string_view bytes, Millis timeout) {
  if (child_pid_ <= 0) return ::testing::AssertionFailure() << "Type() before Start()";
  // A reaped child is not enough to refuse keys: while the slave side is open, a descendant may
  // still read them.
  if (reaped_ && master_eof_)
    return ::testing::AssertionFailure() << "Type() after the program ended (" << status_ << ")\n" << Dump();
  // Goes behind keys and answers not yet written, so the program gets everything in order. Success
  // means that the terminal took the bytes, not that the program has read them.
  to_master_.append(bytes);
  FlushToMaster();
  Deadline deadline(timeout);
  while (!to_master_.empty()) {
    if (deadline.Passed() || master_eof_)
      return ::testing::AssertionFailure()
             << (master_eof_ ? "the terminal closed" : "the program did not read its keys") << " with "
             << to_master_.size() << " bytes unwritten\n"
             << Dump();
    Step(deadline.PollTimeout(50));
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PtySession::WaitUntil(const std::function<bool()>& predicate, Millis timeout,
                                                 std::string_view what, const std::vector<int>& watched) {
  Deadline deadline(timeout);
  while (true) {
    // Checked before the deadline, so a condition that already holds passes even with a zero
    // timeout.
    if (predicate()) return ::testing::AssertionSuccess();
    if (reaped_) {
      Drain();
      // The last output may have come with the exit, so the predicate gets another look after the
      // drain.
      if (predicate()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "the program ended (" << status_ << ") before " << what << "\n"
                                           << Dump();
    }
    if (deadline.Passed())
      return ::testing::AssertionFailure()
             << "timed out after " << timeout.count() << " ms waiting for " << what << "\n"
             << Dump();
    Step(deadline.PollTimeout(), watched);
  }
}

::testing::AssertionResult PtySession::WaitForText(std::string_view text, Millis timeout) {
  // Tests the screen as it stands at each check. Text that was drawn and erased between two checks
  // goes unseen here; WaitForRaw() finds its bytes.
  return WaitUntil([&] { return Contains(text); }, timeout,
                   "the text \"" + std::string(text) + "\" on the screen");
}

::testing::AssertionResult PtySession::WaitForRaw(std::string_view bytes, std::size_t mark, Millis timeout) {
  // Only a match that begins at or after `mark` counts: with a mark of 120, the same bytes at 100
  // are passed over. Taking the length of raw_ before a key is typed limits the search to what
  // follows.
  return WaitUntil([&] { return raw_.find(bytes, std::min(mark, raw_.size())) != std::string::npos; },
                   timeout,
                   "the bytes \"" + Escaped(bytes) + "\" in the output after byte " + std::to_string(mark));
}

::testing::AssertionResult PtySession::WaitForQuiet(Millis quiet, Millis timeout) {
  // Output, input or a change of the process starts a new calm period; a period without them is
  // success. An ended program counts as quiet once it is drained.
  Deadline deadline(timeout);
  while (true) {
    if (reaped_) {
      Drain();
      return ::testing::AssertionSuccess();
    }
    Deadline calm(quiet);
    bool moved = false;
    // Step() can return early with nothing moved, on a signal or in its short rounds without a
    // pidfd, so it is repeated until the calm period is over.
    while (!calm.Passed() && !deadline.Passed() && !reaped_) {
      if (Step(calm.PollTimeout())) {
        moved = true;
        break;
      }
    }
    if (!moved) return ::testing::AssertionSuccess();
    // The total time is held against a round in which something moved; a still round has succeeded
    // before this check.
    if (deadline.Passed())
      return ::testing::AssertionFailure()
             << "output did not stop for " << quiet.count() << " ms within " << timeout.count() << " ms\n"
             << Dump();
  }
}

std::string PtySession::Line(int row) const {
  // Rows count from 1 here and from 0 in libvterm. A row off the screen reads as empty.
  if (row < 1 || row > rows_) return {};
  std::string line;
  VTermScreenCell cell;
  for (int c = 0; c < cols_; ++c) {
    vterm_screen_get_cell(vt_->screen, VTermPos{row - 1, c}, &cell);
    AppendCell(line, cell);
  }
  return TrimRight(std::move(line));
}

// Index 0 of the result is row 1; empty rows are kept, so there are rows_ entries.
std::vector<std::string> PtySession::Screen() const {
  std::vector<std::string> lines;
  for (int r = 1; r <= rows_; ++r) lines.push_back(Line(r));
  return lines;
}

// Searches row by row, so text wrapped over two rows is not found, nor are blanks that the
// trimming took from a row's end.
bool PtySession::Contains(std::string_view text) const {
  for (int r = 1; r <= rows_; ++r)
    if (Line(r).find(text) != std::string::npos) return true;
  return false;
}

CursorPos PtySession::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_->vt), &pos);
  // Counts from 1, as the cursor movement sequences do: the top left corner is row 1, column 1.
  return {pos.row + 1, pos.col + 1};
}

std::string PtySession::Dump() const {
  std::ostringstream os;
  os << "screen " << rows_ << "x" << cols_ << ", cursor " << Cursor()
     << (cursor_visible_ ? " visible " : " hidden ") << cursor_shape_ << ", bells " << bells_
     << ", scrolling region " << region_ << ", " << raw_.size() << " bytes received, program "
     << (reaped_    ? status_.Describe()
         : stopped_ ? "stopped"
                    : "running")
     << "\n";
  int last = rows_;
  while (last > 0 && Line(last).empty()) --last;
  for (int r = 1; r <= last; ++r) os << (r < 10 ? " " : "") << r << "|" << Line(r) << "\n";
  if (last < rows_) os << "(lines " << last + 1 << " to " << rows_ << " empty)\n";
  // The end of the raw output shows control sequences that the rendered rows cannot; 400 bytes
  // keep the message short.
  std::size_t tail = std::min<std::size_t>(raw_.size(), 400);
  os << "last bytes: \"" << Escaped(std::string_view(raw_).substr(raw_.size() - tail)) << "\"";
  return os.str();
}

// Before Start() this sets the size the terminal will be given.
void PtySession::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulators change before the kernel is told, so what the program draws on SIGWINCH meets a
  // screen of the new size.
  vterm_set_size(vt_->vt, rows, cols);
  vterm_set_size(vt_->parser, rows, cols);
  region_ = {1, rows};
  if (master_ >= 0) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the foreground group
  }
}

// Keeps reading while it waits, so a program blocked on a full terminal buffer can go on to its
// end. On a timeout nothing is killed and the result says "still running".
ExitStatus PtySession::WaitForExit(Millis timeout) {
  Deadline deadline(timeout);
  while (!reaped_ && child_pid_ > 0 && !deadline.Passed()) Step(deadline.PollTimeout());
  if (reaped_) Drain();
  return status_;
}

// Leaves the output unread until the end, so a program that writes more than the terminal buffers
// blocks and this wait times out.
ExitStatus PtySession::WaitForExitUnread(Millis timeout) {
  Deadline deadline(timeout);
  while (!reaped_ && child_pid_ > 0 && !deadline.Passed()) {
    pollfd fd{pidfd_, POLLIN, 0};
    // Without a pidfd the poll on no descriptors is just a sleep of at most 5 ms between looks.
    if (pidfd_ >= 0)
      poll(&fd, 1, deadline.PollTimeout());
    else
      poll(nullptr, 0, std::min(deadline.PollTimeout(), 5));
    TryReap();
  }
  if (reaped_) Drain();
  return status_;
}

// Looks for the end without reading output, so the screen may lag behind the status.
ExitStatus PtySession::Status() {
  TryReap();
  return status_;
}

// Signals the program itself, not its group or the leader above it. False means that it had not
// started, was already reaped, or that kill() failed.
bool PtySession::Signal(int sig) {
  if (child_pid_ <= 0 || reaped_) return false;
  bool ok = kill(program_pid_, sig) == 0;
  if (sig == SIGCONT) {
    // The leader stopped itself to mirror the program's stop; unless it is continued too, it does
    // not wait on and cannot pass on the program's end.
    if (child_pid_ != program_pid_) kill(child_pid_, SIGCONT);
    stopped_ = false;
  }
  return ok;
}

::testing::AssertionResult PtySession::WaitForStop(Millis timeout) {
  Deadline deadline(timeout);
  while (true) {
    // stopped_ stays set until Signal(SIGCONT), so a stop seen earlier passes at once. Under job
    // control the stop seen here is the leader's, which follows the program's.
    TryReap(true);
    if (stopped_) return ::testing::AssertionSuccess();
    if (reaped_)
      return ::testing::AssertionFailure() << "the program ended (" << status_ << ") instead of stopping\n"
                                           << Dump();
    if (deadline.Passed())
      return ::testing::AssertionFailure() << "the program did not stop within " << timeout.count() << " ms\n"
                                           << Dump();
    // A stop wakes no descriptor: look every few milliseconds.
    Step(deadline.PollTimeout(5));
  }
}

// Reads the slave's settings through the master, so it works whatever the program has open.
// Without a terminal the result is all zeros.
termios PtySession::TermiosNow() const {
  termios t{};
  if (master_ >= 0) tcgetattr(master_, &t);
  return t;
}

namespace {

struct FlagName {
  tcflag_t bit;
  const char* name;
};

// Writes nothing for equal fields. Otherwise "+" marks a flag that is set now and "-" one that is
// missing: on Linux, c_lflag 0xa expected and 0x2 found leaves 0x8, shown as " -ECHO".
void DescribeFlags(std::ostream& os, const char* field, tcflag_t expected, tcflag_t actual,
                   std::initializer_list<FlagName> names) {
  if (expected == actual) return;
  os << "\n  " << field << ": expected 0x" << std::hex << expected << ", actual 0x" << actual << std::dec;
  tcflag_t diff = expected ^ actual;
  for (const auto& f : names) {
    if (diff & f.bit) {
      os << (actual & f.bit ? " +" : " -") << f.name;
      // Named bits are taken out, so that what remains has no name in the list and is shown in
      // hex.
      diff &= ~f.bit;
    }
  }
  if (diff) os << " (other bits 0x" << std::hex << diff << std::dec << ")";
}

}  // namespace

::testing::AssertionResult SameTermios(const termios& e, const termios& a) {
  std::ostringstream os;
  DescribeFlags(os, "c_iflag", e.c_iflag, a.c_iflag,
                {{IGNBRK, "IGNBRK"},
                 {BRKINT, "BRKINT"},
                 {IGNPAR, "IGNPAR"},
                 {PARMRK, "PARMRK"},
                 {INPCK, "INPCK"},
                 {ISTRIP, "ISTRIP"},
                 {INLCR, "INLCR"},
                 {IGNCR, "IGNCR"},
                 {ICRNL, "ICRNL"},
                 {IXON, "IXON"},
                 {IXANY, "IXANY"},
                 {IXOFF, "IXOFF"},
                 {IMAXBEL, "IMAXBEL"},
                 {IUTF8, "IUTF8"}});
  DescribeFlags(os, "c_oflag", e.c_oflag, a.c_oflag,
                {{OPOST, "OPOST"}, {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"}, {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"}});
  // CSIZE covers two bits, so a change from CS8 to CS7 appears under this one name; the hex values
  // tell the sizes apart.
  DescribeFlags(os, "c_cflag", e.c_cflag, a.c_cflag,
                {{CSIZE, "CSIZE"},
                 {CSTOPB, "CSTOPB"},
                 {CREAD, "CREAD"},
                 {PARENB, "PARENB"},
                 {HUPCL, "HUPCL"},
                 {CLOCAL, "CLOCAL"}});
  DescribeFlags(os, "c_lflag", e.c_lflag, a.c_lflag,
                {{ISIG, "ISIG"},
                 {ICANON, "ICANON"},
                 {ECHO, "ECHO"},
                 {ECHOE, "ECHOE"},
                 {ECHOK, "ECHOK"},
                 {ECHONL, "ECHONL"},
                 {NOFLSH, "NOFLSH"},
                 {TOSTOP, "TOSTOP"},
                 {ECHOCTL, "ECHOCTL"},
                 {ECHOKE, "ECHOKE"},
                 {IEXTEN, "IEXTEN"}});
  // The position in this list is the index in c_cc, in the order of Linux's generic numbering.
  static const char* const kCcNames[] = {"VINTR",    "VQUIT",    "VERASE",  "VKILL",  "VEOF",  "VTIME",
                                         "VMIN",     "VSWTC",    "VSTART",  "VSTOP",  "VSUSP", "VEOL",
                                         "VREPRINT", "VDISCARD", "VWERASE", "VLNEXT", "VEOL2"};
  for (int i = 0; i < NCCS; ++i) {
    if (e.c_cc[i] == a.c_cc[i]) continue;
    // Indexes from 17 on have no name here and are shown as numbers. The temporary string lives
    // until the end of the whole statement, so its c_str() is still valid when written.
    os << "\n  c_cc[" << (i < 17 ? kCcNames[i] : std::to_string(i).c_str()) << "]: expected "
       << static_cast<int>(e.c_cc[i]) << ", actual " << static_cast<int>(a.c_cc[i]);
  }
  if (cfgetispeed(&e) != cfgetispeed(&a) || cfgetospeed(&e) != cfgetospeed(&a)) os << "\n  speeds differ";
  std::string diff = os.str();
  // Each difference adds text, so an empty string means equal settings.
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the terminal settings differ:" << diff;
}

}  // namespace testsupport
