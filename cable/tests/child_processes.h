// Child processes for the tests of the built program: the program itself and the
// servers it needs (an X server, message buses), each ended with its test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace cable_test {

using Clock = std::chrono::steady_clock;
// Generous: a passing wait ends as soon as its condition holds, and a loaded
// machine under the sanitizers starts the program slowly.
constexpr auto kTimeout = std::chrono::seconds(30);

inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto end = Clock::now() + kTimeout;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A child process that is killed and reaped if the test does not end it.
class Child {
 public:
  // `env_changes` holds NAME=value to set and plain NAME to remove; `stderr_fd`, if
  // given, becomes the child's standard error.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes,
        const std::vector<int>& keep_fds = {}, int stderr_fd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& change : env_changes) {
        const std::string name = change.substr(0, change.find('='));
        replaced |= entry.compare(0, name.size() + 1, name + "=") == 0;
      }
      if (!replaced) env.push_back(entry);
    }
    for (const std::string& change : env_changes) {
      if (change.find('=') != std::string::npos) env.push_back(change);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : keep_fds) posix_spawn_file_actions_adddup2(&actions, fd, fd);  // clears FD_CLOEXEC
    if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
    const int status = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) pid_ = -1;
  }
  // Asked to end first, so that an X server removes its lock file and socket.
  ~Child() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }

  // The exit status once the child has ended by itself, within the timeout.
  std::optional<int> WaitExit() {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return std::nullopt;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// The first line that arrives on `fd`, without its line end; empty if none
// arrives within the timeout.
inline std::string ReadLine(int fd) {
  std::string line;
  pollfd ready{fd, POLLIN, 0};
  char c = 0;
  while (poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())) > 0 &&
         read(fd, &c, 1) == 1 && c != '\n') {
    line += c;
  }
  return line;
}

// An Xvfb on a free display, which it reports through -displayfd.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const char* screen = "800x600x24") {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                             screen, "-nolisten", "tcp"},
                    std::vector<std::string>{}, std::vector<int>{fds[1]});
    close(fds[1]);
    const std::string number = ReadLine(fds[0]);
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  const std::string& name() const { return name_; }

 private:
  std::optional<Child> server_;
  std::string name_;
};

}  // namespace cable_test
