// A program driven through pipes that stay open, as a script drives it: write a
// line, wait for the answer (the next prompt, the exit), write the next one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"

namespace testsupport {

struct LivePipeOptions {
  std::vector<std::string> argv{};
  Environment env{};
  // Standard input: a pipe this side writes, or this descriptor (shared with the
  // caller, offset included, as a shell's `< file` around a group shares it).
  int stdin_fd = -1;
  // Standard output: a pipe this side reads, or this descriptor.
  int stdout_fd = -1;
  // O_NONBLOCK on the program's end of each pipe, as a parent such as a script
  // interpreter may leave it.
  bool nonblocking_stdin = false;
  bool nonblocking_stdout = false;
  // The capacity of the output pipe in bytes (0: the system's default).
  int stdout_pipe_size = 0;
};

class LivePipe {
 public:
  explicit LivePipe(LivePipeOptions options);
  ~LivePipe();  // a program still running is killed
  LivePipe(const LivePipe&) = delete;
  LivePipe& operator=(const LivePipe&) = delete;

  // Starts the program in a session of its own, without a terminal. False (with
  // error()) when it cannot be started.
  bool Start();
  const std::string& error() const { return error_; }
  int pid() const { return pid_; }

  // Writes all of `bytes` to the input pipe, reading output meanwhile so that the
  // two cannot block each other. False when the pipe is closed or the time is up.
  bool Write(std::string_view bytes, Millis timeout = kDefaultTimeout);
  // Closes the input pipe: the program sees the end of its input.
  void CloseInput();

  // Reads output until `done(output so far)` holds. False when the output ends or
  // the time passes first.
  bool WaitForOutput(const std::function<bool(const std::string&)>& done, Millis timeout = kDefaultTimeout);
  // Until the output holds `text` `count` times.
  bool WaitForText(std::string_view text, std::size_t count = 1, Millis timeout = kDefaultTimeout);

  // Reads output until the program ends; the status, or kRunning after the timeout.
  ExitStatus WaitForExit(Millis timeout = kDefaultTimeout);

  // Reads up to `max` bytes of output that are there now or arrive within the
  // timeout; for a reader that takes its time.
  std::size_t ReadSome(std::size_t max, Millis timeout = kDefaultTimeout);

  const std::string& output() const { return out_; }

 private:
  // One round: poll the output (and the input when `writing`), read what is there.
  // False when nothing more can come.
  bool Pump(Millis timeout, std::size_t max_read = 1 << 16);

  LivePipeOptions options_;
  std::string error_;
  int pid_ = -1;
  int pidfd_ = -1;
  int in_w_ = -1;   // our end of the input pipe
  int out_r_ = -1;  // our end of the output pipe
  bool reaped_ = false;
  int wstatus_ = 0;
  std::string out_;
};

}  // namespace testsupport
