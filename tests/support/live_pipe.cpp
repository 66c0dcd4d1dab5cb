/*
 * Runs a child program behind pipes and talks to it step by step. Start forks and execs the child,
 * and after that output moves only when a caller waits or writes: the waiting methods and a
 * blocked Write go through Pump, which reaps the child and appends one read to out_. A descriptor
 * of -1 means closed or not ours, and reaped_ guards pid_ from use after the kernel may have given
 * it to another process. Start comes first, and once per object.
 */
#include "live_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_setup.h"

namespace testsupport {

using detail::Deadline;

namespace {

// Setting the descriptor to -1 makes a second close harmless and tells the loops that this end is
// gone.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

LivePipe::LivePipe(LivePipeOptions options) : options_(std::move(options)) {}

// The input closes first, then the child's whole process group is killed; the group has the
// child's pid as its id because the child called setsid. The blocking waitpid leaves no zombie,
// also for a child whose exec failed and that Start did not reap.
LivePipe::~LivePipe() {
  CloseFd(in_w_);
  CloseFd(out_r_);
  if (pid_ > 0 && !reaped_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &wstatus_, 0) < 0 && errno == EINTR) {}
  }
  CloseFd(pidfd_);
}

bool LivePipe::Start() {
  detail::IgnoreSigpipeOnce();
  detail::ExecPlan plan = detail::MakeExecPlan(options_.argv, options_.env);
  if (!plan.error.empty()) {
    error_ = plan.error;
    return false;
  }
  auto fail = [this](const char* what) {
    error_ = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  int child_in = options_.stdin_fd, child_out = options_.stdout_fd;
  int fds[2];
  // A negative descriptor in the options asks for a pipe; one end goes to the child, the other
  // stays in in_w_ or out_r_.
  if (child_in < 0) {
    if (pipe2(fds, O_CLOEXEC) != 0) return fail("pipe");
    child_in = fds[0];
    in_w_ = fds[1];
    if (options_.nonblocking_stdin) detail::SetNonBlocking(child_in, true);
  }
  if (child_out < 0) {
    if (pipe2(fds, O_CLOEXEC) != 0) return fail("pipe");
    out_r_ = fds[0];
    child_out = fds[1];
    if (options_.stdout_pipe_size > 0) fcntl(out_r_, F_SETPIPE_SZ, options_.stdout_pipe_size);
    if (options_.nonblocking_stdout) detail::SetNonBlocking(child_out, true);
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return fail("pipe");

  pid_ = fork();
  if (pid_ < 0) return fail("fork");
  if (pid_ == 0) {
    setsid();
    // Standard error stays that of the test process. ArrangeChildFds moves the report pipe to
    // descriptor 3, hence the 3 in the next call.
    detail::ArrangeChildFds({child_in, child_out, STDERR_FILENO}, report[1]);
    detail::ExecOrReport(plan, 3);
  }
  // Only ends opened here are closed; the caller's descriptors stay open. A copy of the child's
  // output end kept here would hold back the end of the output.
  if (child_in != options_.stdin_fd) close(child_in);
  if (child_out != options_.stdout_fd) close(child_out);
  // This has to precede ReadExecFailure, whose read would otherwise wait on our own write end.
  close(report[1]);
  error_ = detail::ReadExecFailure(report[0]);
  close(report[0]);
  pidfd_ = detail::OpenPidFd(pid_);
  // Each end of a pipe has its own O_NONBLOCK flag, so this leaves the child's ends as the options
  // set them.
  if (in_w_ >= 0) detail::SetNonBlocking(in_w_, true);
  if (out_r_ >= 0) detail::SetNonBlocking(out_r_, true);
  return error_.empty();
}

// Does at most one poll and one read, so callers loop. True does not mean that bytes arrived, only
// that the child or its output pipe had not both ended when the round began.
bool LivePipe::Pump(Millis timeout, std::size_t max_read) {
  if (!reaped_ && waitpid(pid_, &wstatus_, WNOHANG) == pid_) reaped_ = true;
  if (out_r_ < 0 && reaped_) return false;
  pollfd fds[2];
  nfds_t n = 0;
  // The output pipe goes in first, because the code after poll looks for it in fds[0].
  if (out_r_ >= 0) fds[n++] = {out_r_, POLLIN, 0};
  // Without an output pipe to watch, the program's end is what can happen.
  if (pidfd_ >= 0 && !reaped_) fds[n++] = {pidfd_, POLLIN, 0};
  int wait_ms = static_cast<int>(timeout.count());
  // With neither a pidfd nor an output pipe nothing can wake poll, so a wait of 100 ms is cut to 5
  // ms and the next round asks waitpid again.
  if (pidfd_ < 0 && out_r_ < 0 && wait_ms > 5) wait_ms = 5;
  int ready = poll(fds, n, wait_ms);
  if (ready < 0 && errno != EINTR) return false;
  if (out_r_ >= 0 && ready > 0 && fds[0].revents) {
    char buffer[1 << 16];
    std::size_t want = max_read < sizeof buffer ? max_read : sizeof buffer;
    ssize_t got = read(out_r_, buffer, want);
    if (got > 0)
      out_.append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || (errno != EAGAIN && errno != EINTR))
      CloseFd(out_r_);
  }
  return true;
}

bool LivePipe::Write(std::string_view bytes, Millis timeout) {
  Deadline deadline(timeout);
  while (!bytes.empty()) {
    if (in_w_ < 0 || deadline.Passed()) return false;
    ssize_t n = write(in_w_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    // EAGAIN falls through to the poll below; other errors, such as EPIPE once the reader has
    // gone, end the write with part of the bytes possibly sent.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // The pipe is full: let the program go on by taking its output.
    pollfd fds[2] = {{in_w_, POLLOUT, 0}, {out_r_, POLLIN, 0}};
    int ready = poll(fds, out_r_ >= 0 ? 2 : 1, deadline.PollTimeout(50));
    if (ready > 0 && out_r_ >= 0 && fds[1].revents) Pump(Millis{0});
  }
  return true;
}

void LivePipe::CloseInput() { CloseFd(in_w_); }

bool LivePipe::WaitForOutput(const std::function<bool(const std::string&)>& done, Millis timeout) {
  Deadline deadline(timeout);
  for (;;) {
    // The text is tested before the deadline, so output that already suffices succeeds even with a
    // zero timeout.
    if (done(out_)) return true;
    if (deadline.Passed()) return false;
    if (!Pump(Millis{deadline.PollTimeout(100)})) return done(out_);
  }
}

bool LivePipe::WaitForText(std::string_view text, std::size_t count, Millis timeout) {
  return WaitForOutput(
      [&](const std::string& out) {
        std::size_t n = 0;
        // Matches do not overlap: "aa" occurs once in "aaa". The search covers all output since
        // the start, so text from earlier answers counts too.
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size()))
          if (++n >= count) return true;
        return false;
      },
      timeout);
}

ExitStatus LivePipe::WaitForExit(Millis timeout) {
  Deadline deadline(timeout);
  // Waits for the end of the output as well as the exit, so that output() is complete. If a
  // descendant keeps the pipe open, the loop runs to the deadline and the child's status is still
  // returned.
  while (!(reaped_ && out_r_ < 0) && !deadline.Passed()) {
    if (!Pump(Millis{deadline.PollTimeout(100)})) break;
  }
  if (!reaped_ && waitpid(pid_, &wstatus_, WNOHANG) == pid_) reaped_ = true;
  return reaped_ ? ExitStatus::FromWait(wstatus_) : ExitStatus{};
}

std::size_t LivePipe::ReadSome(std::size_t max, Millis timeout) {
  std::size_t before = out_.size();
  Deadline deadline(timeout);
  // Stops at the first bytes to arrive, so the result may be below max; 0 means the output ended
  // or the time ran out.
  while (out_.size() == before && out_r_ >= 0 && !deadline.Passed()) {
    if (!Pump(Millis{deadline.PollTimeout(100)}, max)) break;
  }
  return out_.size() - before;
}

}  // namespace testsupport
