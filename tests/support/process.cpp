/*
 * Runs a program to its end with piped input and output, and holds the fork, exec and deadline
 * helpers that go with it. RunPiped puts an optional runner command in front of the arguments and
 * hands over to RunDirect, which plans the exec, forks, and then feeds input and collects output
 * in one poll loop until the child is reaped and its pipes have ended, or the deadline passes.
 * Exec failures come back over a separate close-on-exec pipe. The runner is one setting shared by
 * the whole process, so it has to be set before the runs it should affect.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "child_setup.h"

extern char** environ;

namespace testsupport {

// Decodes the status word filled in by waitpid. The signal macros are valid only after
// WIFSIGNALED, and a word that is neither an exit nor a death by signal gives a default status.
ExitStatus ExitStatus::FromWait(int wstatus) {
  if (WIFEXITED(wstatus)) return Exited(WEXITSTATUS(wstatus));
  if (WIFSIGNALED(wstatus)) {
    ExitStatus s = Signaled(WTERMSIG(wstatus));
    s.core_dumped = WCOREDUMP(wstatus);
    return s;
  }
  return {};
}

std::string ExitStatus::Describe() const {
  switch (kind) {
    case Kind::kExited: return "exit " + std::to_string(code);
    case Kind::kSignaled:
      return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")" +
             (core_dumped ? ", core dumped" : "");
    case Kind::kRunning: break;
  }
  return "still running";
}

std::ostream& operator<<(std::ostream& os, const ExitStatus& s) { return os << s.Describe(); }

// Makes bytes printable inside double quotes: an ESC byte becomes \x1b, and a backslash is doubled
// so that it cannot be mistaken for an escape.
std::string Escaped(std::string_view bytes) {
  std::string out;
  // Unsigned matters: as a signed char, the bytes of UTF-8 letters would be negative and fall
  // under the c < 0x20 test.
  for (unsigned char c : bytes) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);  // UTF-8 passes through readable
        }
    }
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const PipedResult& r) {
  os << r.status;
  if (r.timed_out) os << " (killed after the timeout)";
  if (!r.error.empty()) os << " (not started: " << r.error << ")";
  return os << "\n  stdout: \"" << Escaped(r.out) << "\"\n  stderr: \"" << Escaped(r.err) << "\"";
}

namespace detail {

// Does all the work that allocates memory or searches directories before the fork, so that the
// child only has to call execve. A non-empty error means that the plan must not be executed.
ExecPlan MakeExecPlan(const std::vector<std::string>& argv, const Environment& env) {
  ExecPlan plan;
  if (argv.empty() || argv[0].empty()) {
    plan.error = "no program given";
    return plan;
  }
  plan.argv = argv;

  // Names that will be set are dropped from the inherited environment too, so each appears once:
  // with LANG set to C, the inherited LANG entry is skipped and LANG=C appended. A name both unset
  // and set ends up set.
  std::set<std::string> drop(env.unset.begin(), env.unset.end());
  for (const auto& [name, value] : env.set) drop.insert(name);
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string name(entry.substr(0, entry.find('=')));
    if (!drop.count(name)) plan.envp.emplace_back(entry);
  }
  for (const auto& [name, value] : env.set) plan.envp.push_back(name + "=" + value);

  const std::string& program = argv[0];
  // A name with a slash is used as a path and skips the PATH search, as in a shell.
  if (program.find('/') != std::string::npos) {
    plan.path = program;
  } else {
    std::string path_list;
    // The child's own PATH, when given, decides where its program is found, ahead of that of the
    // test process.
    if (auto it = env.set.find("PATH"); it != env.set.end()) {
      path_list = it->second;
    } else if (const char* p = std::getenv("PATH")) {
      path_list = p;
    } else {
      path_list = "/usr/bin:/bin";
    }
    std::stringstream dirs(path_list);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      // An empty entry stands for the current directory, so "/a::/b" tries /a, then ".", then /b.
      std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) {
        plan.path = candidate;
        break;
      }
    }
    if (plan.path.empty()) {
      plan.error = "'" + program + "' not found in PATH";
      return plan;
    }
  }
  if (access(plan.path.c_str(), X_OK) != 0) {
    plan.error = "'" + plan.path + "' is not executable: " + std::strerror(errno);
    return plan;
  }

  // The pointers are taken only when both string lists are complete, since a growing vector moves
  // its strings and would leave them dangling. They point into this plan's own strings, and execve
  // needs the closing null in each array.
  for (auto& s : plan.argv) plan.argv_ptrs.push_back(s.data());
  plan.argv_ptrs.push_back(nullptr);
  for (auto& s : plan.envp) plan.envp_ptrs.push_back(s.data());
  plan.envp_ptrs.push_back(nullptr);
  return plan;
}

void CloseFrom(int first) {
#ifdef SYS_close_range
  // Closes everything from first upwards in one call; if the kernel refuses it, the loop below
  // does the same one descriptor at a time.
  if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
  long max = sysconf(_SC_OPEN_MAX);
  // Bounds the loop when the limit is unknown (-1) or huge; a limit of 1024 is used as it is.
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = first; fd < max; ++fd) close(fd);
}

void SetNonBlocking(int fd, bool on) {
  // Reads the flags first so that the others, such as O_APPEND, survive the change.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Gives a descriptor that poll reports as readable when the process ends. With -1, callers fall
// back to asking waitpid at short intervals.
int OpenPidFd(int pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

void IgnoreSigpipeOnce() {
  // A child that exits without reading its input must not end the test process.
  static const bool done = [] {
    // Writing to a pipe without a reader now fails with EPIPE, which the write loops handle. The
    // setting would pass through exec, so ArrangeChildFds undoes it in the child.
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

void ArrangeChildFds(const int (&sources)[3], int report_fd, int extra_fd) {
  // Move every descriptor out of the way first: a source may itself be 0 to 4.
  int high[3];
  // F_DUPFD gives the lowest free descriptor from 10 up. Without this step, sources {1, 0, 2}
  // would go wrong: copying 1 onto 0 destroys the source meant for 1.
  for (int i = 0; i < 3; ++i) high[i] = fcntl(sources[i], F_DUPFD, 10);
  int report = report_fd >= 0 ? fcntl(report_fd, F_DUPFD, 10) : -1;
  int extra = extra_fd >= 0 ? fcntl(extra_fd, F_DUPFD, 10) : -1;
  // dup2 also clears close-on-exec, which the pipes were opened with, so 0, 1 and 2 stay open in
  // the program.
  for (int i = 0; i < 3; ++i) dup2(high[i], i);
  int next = 3;
  if (report >= 0) {
    dup2(report, 3);
    // A successful exec closes descriptor 3, and that end of file is how the parent learns of the
    // success.
    fcntl(3, F_SETFD, FD_CLOEXEC);
    next = 4;
  }
  if (extra >= 0) {
    // Without a report pipe, 3 may still be some inherited descriptor, and CloseFrom(5) would not
    // reach it.
    if (report < 0) close(3);
    dup2(extra, 4);  // dup2 leaves close-on-exec off
    next = 5;
  }
  // This also closes the high copies and the parent's pipe ends. A child holding the write end of
  // its own input pipe would never see the end of its input.
  CloseFrom(next);
  // Ignored signals and the mask survive exec; the program must start clean.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    // The kernel does not let these two signals be changed.
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
}

[[noreturn]] void ExecOrReport(const ExecPlan& plan, int report_fd) {
  execve(plan.path.c_str(), plan.argv_ptrs.data(), plan.envp_ptrs.data());
  // execve returns only on failure, and errno is saved at once because write may change it.
  int err = errno;
  if (report_fd >= 0) {
    ssize_t ignored = write(report_fd, &err, sizeof err);
    (void)ignored;
  }
  // Unlike exit, _exit runs no atexit handlers and flushes no stdio buffers, which after fork are
  // copies of the test process's own.
  _exit(127);
}

// Blocks until the write end is closed everywhere, so the caller must close its own copy first. An
// end of file without data means that no failure was reported; a full int is the errno of the
// failed exec.
std::string ReadExecFailure(int read_fd) {
  int err = 0;
  ssize_t n;
  do {
    n = read(read_fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof err)) return std::string("exec failed: ") + std::strerror(err);
  return {};
}

// The steady clock keeps the deadline in place when the system time is changed.
Deadline::Deadline(Millis timeout) : end_(std::chrono::steady_clock::now() + timeout) {}

int Deadline::PollTimeout(int cap_ms) const {
  auto left = std::chrono::duration_cast<Millis>(end_ - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  // Round up so a wait does not spin on the last fraction of a millisecond.
  int ms = static_cast<int>(std::min<long long>(left + 1, 1 << 30));
  // With 250.4 ms left the count is cut to 250 and raised to 251; a cap of 100 then gives 100. A
  // negative cap means no cap.
  return cap_ms >= 0 ? std::min(ms, cap_ms) : ms;
}

bool Deadline::Passed() const { return std::chrono::steady_clock::now() >= end_; }

}  // namespace detail

namespace {

using detail::Deadline;

// The -1 defaults let the cleanup run over pipes that were never opened.
struct Pipe {
  int r = -1, w = -1;
  bool Open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    r = fds[0];
    w = fds[1];
    return true;
  }
};

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

namespace {

PipedResult RunDirect(const PipedOptions& options);

// With an empty prefix programs run directly; otherwise the prefix comes before each program's own
// arguments.
struct ProgramRunner {
  std::vector<std::string> prefix;
  bool crlf_line_ends = false;
};
ProgramRunner& Runner() {
  static ProgramRunner runner;
  return runner;
}

// Checks that every LF of `bytes` ends a CR LF pair and gives them back with LF line
// ends. A bare LF fails the running test: it is not the platform's line end.
std::string WithLfLineEnds(std::string_view bytes, std::string_view where) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
      ADD_FAILURE() << where << ": a line end without CR at byte " << i << ": "
                    << Escaped(bytes.substr(i >= 40 ? i - 40 : 0, 60));
    // Only the CR directly before an LF is dropped: "a\r\r\n" becomes "a\r\n", and a lone CR
    // stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

}  // namespace

// Holds for each later RunPiped call in this process; an empty prefix goes back to direct runs.
void SetProgramRunner(std::vector<std::string> prefix, bool crlf_line_ends) {
  Runner() = {std::move(prefix), crlf_line_ends};
}

PipedResult RunPiped(const PipedOptions& options) {
  const ProgramRunner& runner = Runner();
  if (runner.prefix.empty()) return RunDirect(options);
  PipedOptions through = options;
  through.argv = runner.prefix;
  through.argv.insert(through.argv.end(), options.argv.begin(), options.argv.end());
  PipedResult r = RunDirect(through);
  if (!runner.crlf_line_ends) return r;
  // Only standard output, captured or in a file, is converted; r.err keeps the bytes the program
  // wrote.
  r.out = WithLfLineEnds(r.out, "standard output");
  if (options.stdout_file) {
    std::string bytes;
    if (std::FILE* f = std::fopen(options.stdout_file->c_str(), "rb")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
      std::fclose(f);
    }
    // The file is rewritten in place, so a test that reads it afterwards finds LF line ends.
    // Binary mode keeps the bytes from being translated on the way.
    bytes = WithLfLineEnds(bytes, *options.stdout_file);
    if (std::FILE* f = std::fopen(options.stdout_file->c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  return r;
}

namespace {

// Starts the child and serves its three streams together, since finishing one before the next
// could block both sides on a full pipe. The deadline starts only after the exec result is known.
PipedResult RunDirect(const PipedOptions& options) {
  detail::IgnoreSigpipeOnce();
  PipedResult result;
  detail::ExecPlan plan = detail::MakeExecPlan(options.argv, options.env);
  if (!plan.error.empty()) {
    result.error = plan.error;
    return result;
  }

  int child_in = -1, child_out = -1;
  Pipe in, out, err, report;
  auto fail = [&](const std::string& what) {
    // The text is built before the descriptors are closed, because close may change errno.
    result.error = what + ": " + std::strerror(errno);
    for (int* fd :
         {&child_in, &child_out, &in.r, &in.w, &out.r, &out.w, &err.r, &err.w, &report.r, &report.w})
      CloseFd(*fd);
    return result;
  };
  if (options.input.file) {
    child_in = open(options.input.file->c_str(), O_RDONLY | O_CLOEXEC);
    if (child_in < 0) return fail("cannot open " + *options.input.file);
  } else {
    if (!in.Open()) return fail("pipe");
    child_in = in.r;
    // Ownership moves to child_in; leaving the number in both places would close it twice in the
    // cleanup.
    in.r = -1;
  }
  if (options.stdout_file) {
    child_out = open(options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (child_out < 0) return fail("cannot create " + *options.stdout_file);
  } else {
    if (!out.Open()) return fail("pipe");
    child_out = out.w;
    out.w = -1;
  }
  if (!err.Open() || !report.Open()) return fail("pipe");

  pid_t pid = fork();
  if (pid < 0) return fail("fork");
  if (pid == 0) {
    if (options.detach) setsid();
    detail::ArrangeChildFds({child_in, child_out, err.w}, report.w);
    detail::ExecOrReport(plan, 3);
  }

  // The parent gives up the child's ends: its copies of the output ends would keep the reads from
  // ever seeing the end, and its copy of report.w would block ReadExecFailure.
  CloseFd(child_in);
  CloseFd(child_out);
  CloseFd(err.w);
  CloseFd(report.w);
  std::string exec_error = detail::ReadExecFailure(report.r);
  CloseFd(report.r);

  const int pidfd = detail::OpenPidFd(pid);
  std::size_t written = 0;
  if (in.w >= 0) {
    detail::SetNonBlocking(in.w, true);
    if (options.input.bytes.empty()) CloseFd(in.w);
  }
  if (out.r >= 0) detail::SetNonBlocking(out.r, true);
  detail::SetNonBlocking(err.r, true);

  Deadline deadline(options.timeout);
  bool reaped = false;
  int wstatus = 0;
  auto try_reap = [&] {
    if (reaped) return;
    pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) reaped = true;
  };

  char buf[65536];
  while (true) {
    try_reap();
    // An exit alone is not enough, since output may still be waiting in the pipes. With
    // stdout_file, out.r is -1 from the start and counts as ended.
    if (reaped && out.r < 0 && err.r < 0) break;
    if (deadline.Passed()) break;

    pollfd fds[4];
    int n = 0;
    int i_in = -1, i_out = -1, i_err = -1;
    if (in.w >= 0) {
      i_in = n;
      fds[n++] = {in.w, POLLOUT, 0};
    }
    if (out.r >= 0) {
      i_out = n;
      fds[n++] = {out.r, POLLIN, 0};
    }
    if (err.r >= 0) {
      i_err = n;
      fds[n++] = {err.r, POLLIN, 0};
    }
    // Its only task is to wake the poll; try_reap at the top of the next round collects the
    // status.
    if (pidfd >= 0 && !reaped) fds[n++] = {pidfd, POLLIN, 0};
    // Without a pidfd, look at the child every few milliseconds. Once it has
    // ended, a descendant holding the pipes open gets a short grace only.
    int cap = reaped ? 100 : (pidfd >= 0 ? -1 : 5);
    int ready = poll(fds, static_cast<nfds_t>(n), deadline.PollTimeout(cap));
    if (ready < 0 && errno != EINTR) break;
    // The child is gone and the pipes were silent for the grace of up to 100 ms, so a descendant
    // must be holding them open.
    if (ready == 0 && reaped) break;

    // A closed reader also sets revents; the write then fails with EPIPE and only the input is
    // closed, while output is still collected.
    if (i_in >= 0 && fds[i_in].revents) {
      ssize_t w = write(in.w, options.input.bytes.data() + written, options.input.bytes.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.bytes.size())
        CloseFd(in.w);
    }
    auto drain = [&](int idx, int& fd, std::string& into) {
      // Any event leads to a read, a hang-up included, so the remaining data is taken before read
      // returns 0 and the descriptor is closed.
      if (idx < 0 || !fds[idx].revents) return;
      ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0)
        into.append(buf, static_cast<std::size_t>(r));
      else if (r == 0 || (errno != EAGAIN && errno != EINTR))
        CloseFd(fd);
    };
    drain(i_out, out.r, result.out);
    drain(i_err, err.r, result.err);
  }

  if (!reaped) {
    // A last look, so that a child that ended just as the loop stopped is not reported as timed
    // out.
    try_reap();
    if (!reaped) {
      result.timed_out = true;
      // With detach the child leads its own process group, so its descendants are killed with it;
      // without it, the group would be that of the test process.
      if (options.detach) kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
      reaped = true;
    }
  }
  for (int* fd : {&in.w, &out.r, &err.r}) CloseFd(*fd);
  if (pidfd >= 0) close(pidfd);

  // After a timeout this shows the SIGKILL, so timed_out tells it apart from a program killed by
  // something else.
  result.status = ExitStatus::FromWait(wstatus);
  if (!exec_error.empty()) result.error = exec_error;
  return result;
}

}  // namespace

// Shorthand for a run with input from memory and the remaining options at their defaults; it goes
// through the same runner.
PipedResult RunPiped(std::vector<std::string> argv, std::string input, Environment env) {
  PipedOptions options;
  options.argv = std::move(argv);
  options.input.bytes = std::move(input);
  options.env = std::move(env);
  return RunPiped(options);
}

}  // namespace testsupport
