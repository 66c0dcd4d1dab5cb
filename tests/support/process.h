// Running a program under test through pipes and files, and the exit status that
// both this and the pseudo-terminal session report.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using Millis = std::chrono::milliseconds;

// Generous by default: a passing wait returns as soon as its condition holds, so
// only a failing test pays the full time, and a loaded machine under the
// sanitizers does not fail a correct program.
inline constexpr Millis kDefaultTimeout{10000};

// How a child ended, or that it had not ended when the wait gave up.
struct ExitStatus {
  enum class Kind { kExited, kSignaled, kRunning };
  Kind kind = Kind::kRunning;
  int code = 0;    // exit status, when kind == kExited
  int signal = 0;  // terminating signal, when kind == kSignaled
  bool core_dumped = false;

  static ExitStatus Exited(int code) { return {Kind::kExited, code, 0, false}; }
  static ExitStatus Signaled(int sig) { return {Kind::kSignaled, 0, sig, false}; }
  static ExitStatus FromWait(int wstatus);

  bool exited() const { return kind == Kind::kExited; }
  bool signaled() const { return kind == Kind::kSignaled; }
  bool running() const { return kind == Kind::kRunning; }

  // "exit 255", "signal 15 (Terminated)", "still running".
  std::string Describe() const;

  // Compares what a test asserts: kind with code or signal (not core_dumped).
  friend bool operator==(const ExitStatus& a, const ExitStatus& b) {
    return a.kind == b.kind && a.code == b.code && a.signal == b.signal;
  }
};
std::ostream& operator<<(std::ostream& os, const ExitStatus& s);
inline void PrintTo(const ExitStatus& s, std::ostream* os) { *os << s; }

// The environment a child gets: the test's own environment, then `unset`
// removed, then `set` applied (set wins over unset).
struct Environment {
  std::map<std::string, std::string> set{};
  std::vector<std::string> unset{};
};

// Where a child's standard input comes from in RunPiped.
struct PipedInput {
  std::string bytes{};                // written to a pipe, which is then closed
  std::optional<std::string> file{};  // or: opened read-only as the standard input
};

struct PipedOptions {
  std::vector<std::string> argv{};  // argv[0] is searched in PATH unless it holds '/'
  Environment env{};
  PipedInput input{};
  // Standard output into this file (created or truncated) instead of the capture.
  std::optional<std::string> stdout_file{};
  // A new session without a controlling terminal, so that opening /dev/tty fails:
  // the program must get by with its redirected streams alone.
  bool detach = true;
  Millis timeout = kDefaultTimeout;
};

struct PipedResult {
  std::string out;  // standard output bytes (empty when stdout_file is used)
  std::string err;  // standard error bytes
  ExitStatus status;
  bool timed_out = false;  // the child was killed with SIGKILL after the timeout
  std::string error;       // non-empty when the program could not be started
};
std::ostream& operator<<(std::ostream& os, const PipedResult& r);

// Runs the program to its end: stdin fed from bytes or a file, stdout and stderr
// captured, killed when the timeout passes. Never throws for the child's faults.
PipedResult RunPiped(const PipedOptions& options);

// Every program that RunPiped starts from now on is run through `prefix` first (an
// emulator such as Wine, given the program's file). With `crlf_line_ends`, its
// output must end its lines with CR LF, the convention of its platform: RunPiped
// fails the running test at a bare LF, and hands the output on (in its capture or in
// the stdout_file) with LF line ends, so that the same expectations hold byte for
// byte apart from the line ends.
void SetProgramRunner(std::vector<std::string> prefix, bool crlf_line_ends);

// Shorthand: the program with the given standard input bytes.
PipedResult RunPiped(std::vector<std::string> argv, std::string input, Environment env = {});

// Bytes shown with C escapes, for failure messages ("a\r\n\x07").
std::string Escaped(std::string_view bytes);

namespace detail {

// Everything the child needs, built before fork so that the child only calls
// async-signal-safe functions between fork and exec.
struct ExecPlan {
  std::string path;               // resolved program file
  std::vector<std::string> argv;  // owned strings
  std::vector<std::string> envp;  // "NAME=value"
  std::vector<char*> argv_ptrs;   // null-terminated views of the above
  std::vector<char*> envp_ptrs;
  std::string error;  // non-empty: cannot be started
};
ExecPlan MakeExecPlan(const std::vector<std::string>& argv, const Environment& env);

// Closes every descriptor from `first` up; used in the child before exec.
void CloseFrom(int first);

// Sets or clears O_NONBLOCK.
void SetNonBlocking(int fd, bool on);

// Opens a pidfd for the child, or -1 where the kernel refuses.
int OpenPidFd(int pid);

}  // namespace detail
}  // namespace testsupport
