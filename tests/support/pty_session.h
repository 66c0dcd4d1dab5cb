// A program run in a real pseudo-terminal whose output is rendered by a terminal
// emulator (libvterm) of the same size, so a test reads back the screen, the
// cursor and the bell as a user would see them.
//
// Nothing runs in the background: the emulator reads the program's output only
// while a call pumps (Type, Pump, every Wait...). Its replies (the cursor
// position report for ESC [ 6 n, device attributes, ...) go back to the program
// during that pumping, as a real terminal's do. So a test that wants keys to
// arrive before the reply types them before it pumps.
//
//   PtySession s({.argv = {LOADCALC_PATH}});
//   s.Feed("\x1b[25;1H");                 // the cursor on the bottom line at start
//   ASSERT_TRUE(s.Start());
//   ASSERT_TRUE(s.WaitForText("S ="));
//   ASSERT_TRUE(s.Type("10\r"));
//   EXPECT_EQ(s.Line(2), "...");
//   EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
//   EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"

namespace testsupport {

// 1-based, as the screen's lines and columns are counted.
struct CursorPos {
  int row = 1;
  int col = 1;
  friend bool operator==(const CursorPos&, const CursorPos&) = default;
};
std::ostream& operator<<(std::ostream& os, const CursorPos& p);
inline void PrintTo(const CursorPos& p, std::ostream* os) { *os << p; }

// The shape the emulator shows (DECSCUSR), from VTERM_PROP_CURSORSHAPE.
enum class CursorShape { kBlock, kUnderline, kBarLeft };
std::ostream& operator<<(std::ostream& os, CursorShape s);

// The scrolling region set by DECSTBM, 1-based and inclusive.
struct ScrollRegion {
  int top = 1;
  int bottom = 25;
  friend bool operator==(const ScrollRegion&, const ScrollRegion&) = default;
};
std::ostream& operator<<(std::ostream& os, const ScrollRegion& r);
inline void PrintTo(const ScrollRegion& r, std::ostream* os) { *os << r; }

// Where the program's standard input or output goes.
enum class Stream {
  kPty,   // the pseudo-terminal (the default)
  kPipe,  // a pipe: stdin gets `stdin_bytes` and is then closed; stdout is captured
  kFile,  // a file: stdin is read from `stdin_file`; stdout goes to `stdout_file`
};

struct PtyOptions {
  std::vector<std::string> argv{};  // argv[0] is searched in PATH unless it holds '/'
  // Applied over the defaults: TERM=xterm-256color, LANG=C.UTF-8, and LC_ALL,
  // LC_CTYPE, LC_MESSAGES, LANGUAGE, NO87, COLUMNS and LINES removed, so the
  // test's own environment does not leak in. Put a name in `unset` to remove a
  // default (say TERM), in `set` to change it.
  Environment env{};
  int rows = 25;
  int cols = 80;
  Stream stdin_mode = Stream::kPty;
  std::string stdin_bytes{};  // for Stream::kPipe
  std::string stdin_file{};   // for Stream::kFile
  Stream stdout_mode = Stream::kPty;
  std::string stdout_file{};  // for Stream::kFile; Stream::kPipe is read by Stdout()
  // Start the program as a shell starts a job: in its own process group, the
  // terminal's foreground group, below a small session leader. Needed where the
  // program stops itself on SIGTSTP: the kernel discards terminal stop signals
  // for a session leader's orphaned group. The exit status and stops of the
  // program are passed on, and Signal() reaches the program itself.
  bool job_control = false;
  // With job_control: the job stays in the background, the leader's own group
  // keeping the terminal, as after `program &` in a shell.
  bool background = false;
  // The pseudo-terminal's settings before the program starts: the kernel's
  // defaults with IUTF8, as a UTF-8 terminal emulator sets them; change them here.
  std::function<void(termios&)> adjust_termios{};
};

class PtySession {
 public:
  // Opens the pseudo-terminal and the emulator; the program starts with Start().
  explicit PtySession(PtyOptions options);
  explicit PtySession(std::vector<std::string> argv);
  // Kills the program (SIGKILL to its process group), reaps it, closes the terminal.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Writes bytes straight into the emulator, as if earlier output had left them
  // on the screen; before Start() this places the cursor the program finds.
  void Feed(std::string_view bytes);

  // Starts the program; fails (with the reason) when it cannot be started.
  ::testing::AssertionResult Start();

  // --- Input -----------------------------------------------------------------

  // Writes bytes to the terminal as keys. It pumps output only while the
  // terminal cannot take them all at once, so keys typed back to back reach the
  // program before any reply to what it asked in between. Fails when the program
  // has ended or does not take the keys within the timeout.
  ::testing::AssertionResult Type(std::string_view bytes, Millis timeout = kDefaultTimeout);

  // A slow link: the emulator's replies are held back (keys still go through) until
  // ReleaseReplies sends them all, as late as the test makes them.
  void HoldReplies() { holding_replies_ = true; }
  void ReleaseReplies();
  // The replies held back so far.
  const std::string& HeldReplies() const { return held_replies_; }

  // --- Pumping and waiting -----------------------------------------------------

  // Processes output (and answers the terminal's replies) for this long.
  void Pump(Millis duration);
  // Pumps until the predicate holds; fails with a dump of the screen on timeout
  // or when the program has ended and no more output can come. The wait also wakes
  // when one of `watched` is readable (a descriptor the predicate reads).
  ::testing::AssertionResult WaitUntil(const std::function<bool()>& predicate,
                                       Millis timeout = kDefaultTimeout,
                                       std::string_view what = "the condition",
                                       const std::vector<int>& watched = {});
  // Pumps until some screen line contains the UTF-8 text.
  ::testing::AssertionResult WaitForText(std::string_view text, Millis timeout = kDefaultTimeout);
  // Pumps until the raw bytes received since `mark` contain `bytes`.
  ::testing::AssertionResult WaitForRaw(std::string_view bytes, std::size_t mark = 0,
                                        Millis timeout = kDefaultTimeout);
  // Pumps until nothing has arrived for `quiet` (e.g. to check that a key
  // produced no more output), at most `timeout`.
  ::testing::AssertionResult WaitForQuiet(Millis quiet = Millis{100}, Millis timeout = kDefaultTimeout);

  // --- The emulated screen ---------------------------------------------------

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  // Screen line `row` (1-based) as UTF-8, trailing blanks trimmed.
  std::string Line(int row) const;
  // All lines, Line(1) first.
  std::vector<std::string> Screen() const;
  // Lines that scrolled off the top of the screen, oldest first.
  const std::vector<std::string>& Scrollback() const { return scrollback_; }
  // Some screen line contains the text.
  bool Contains(std::string_view text) const;
  // Numbered screen lines, cursor and state: for failure messages.
  std::string Dump() const;
  CursorPos Cursor() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool CursorBlink() const { return cursor_blink_; }
  CursorShape Shape() const { return cursor_shape_; }
  // Bells rung (BEL received) so far.
  int Bells() const { return bells_; }
  // The scrolling region last set, from a parse of the same bytes (libvterm does
  // not expose its own); the whole screen unless DECSTBM set one.
  ScrollRegion Region() const { return region_; }
  // Changes the terminal's size: emulator, window size, SIGWINCH to the program.
  void Resize(int rows, int cols);

  // --- Bytes -----------------------------------------------------------------

  // Everything the program wrote to the terminal.
  const std::string& Raw() const { return raw_; }
  // A mark in Raw(), for what arrives after it.
  std::size_t Mark() const { return raw_.size(); }
  std::size_t BytesSince(std::size_t mark) const { return raw_.size() - std::min(mark, raw_.size()); }
  std::string RawSince(std::size_t mark) const { return raw_.substr(std::min(mark, raw_.size())); }
  // What the program wrote to a piped standard output (Stream::kPipe).
  const std::string& Stdout() const { return stdout_; }

  // --- The process -------------------------------------------------------------

  // The program's process id (in job-control mode the program, not its leader).
  pid_t Pid() const { return program_pid_; }
  // Pumps until the program has ended and its output is read; a status whose
  // running() is true means it had not ended within the timeout.
  ExitStatus WaitForExit(Millis timeout = kDefaultTimeout);
  // The same while the terminal's reader stands still: nothing the program writes
  // is read meanwhile (a stalled link, Ctrl+S). Its output is read afterwards.
  ExitStatus WaitForExitUnread(Millis timeout);
  // The status as far as known, without waiting.
  ExitStatus Status();
  // Sends a signal to the program (SIGCONT also to its leader in job-control mode).
  bool Signal(int sig);
  // Pumps until the program is stopped (SIGSTOP, or SIGTSTP in job-control mode).
  ::testing::AssertionResult WaitForStop(Millis timeout = kDefaultTimeout);

  // --- Terminal settings -------------------------------------------------------

  // The settings just before the program started.
  const termios& TermiosBefore() const { return termios_before_; }
  // The settings now (read through the master, which shows the terminal's own);
  // valid after the program ended too, as the master stays open.
  termios TermiosNow() const;
  int MasterFd() const { return master_; }

 private:
  struct VTermParts;
  bool Step(int timeout_ms, const std::vector<int>& watched = {});
  void FlushToMaster();
  void TryReap(bool want_stop = false);
  void Drain();
  bool Finished() const;
  void OnOutput(const char* bytes, std::size_t len);

  PtyOptions options_;
  int rows_, cols_;
  std::unique_ptr<VTermParts> vt_;
  int master_ = -1;
  int stdin_pipe_ = -1;   // our end: bytes to write to the program's stdin
  int stdout_pipe_ = -1;  // our end: the program's stdout
  std::size_t stdin_written_ = 0;
  pid_t child_pid_ = -1;    // the process we forked (the leader in job-control mode)
  pid_t program_pid_ = -1;  // the program itself
  int pidfd_ = -1;
  bool reaped_ = false;
  bool stopped_ = false;
  bool master_eof_ = false;
  ExitStatus status_;
  std::string raw_;
  std::string stdout_;
  std::string to_master_;  // keys and terminal replies not yet written
  bool holding_replies_ = false;
  std::string held_replies_;
  std::vector<std::string> scrollback_;
  bool cursor_visible_ = true;
  bool cursor_blink_ = true;
  CursorShape cursor_shape_ = CursorShape::kBlock;
  int bells_ = 0;
  ScrollRegion region_;
  termios termios_before_{};
  std::string start_error_;

  friend struct VTermCallbacks;
};

// Success when both settings are the same; otherwise names what differs
// (flags, control characters, speeds).
::testing::AssertionResult SameTermios(const termios& expected, const termios& actual);

}  // namespace testsupport
