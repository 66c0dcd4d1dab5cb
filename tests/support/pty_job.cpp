// Starts a program as a shell starts a job: in its own process group, which
// becomes the terminal's foreground group, with this process as the session
// leader above it. Unlike a session leader's own group, the job's group is not
// orphaned, so the terminal's stop signals act on it.
//
//   pty_job [--background] <program file> <argv[0]> [<argv[1]> ...]
//
// With --background the job's group does not get the terminal: it runs as after
// `program &`, the leader's group in the foreground.
//
// Descriptor 4, when open, receives the program's pid as decimal text. The
// program's stops are mirrored (this process stops itself, so whoever waits for
// it sees the stop) and its end is passed on: the same exit status, or the same
// signal.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool background = argc > 1 && std::strcmp(argv[1], "--background") == 0;
  if (background) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: pty_job <program file> <argv...>\n");
    return 127;
  }
  // The leader sets the foreground group from the background, on whichever standard
  // descriptor is the terminal (standard input may be a pipe or a file).
  signal(SIGTTOU, SIG_IGN);
  const int tty = isatty(STDIN_FILENO) ? STDIN_FILENO : isatty(STDOUT_FILENO) ? STDOUT_FILENO : STDERR_FILENO;

  pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    setpgid(0, 0);
    if (!background) tcsetpgrp(tty, getpid());
    signal(SIGTTOU, SIG_DFL);
    close(4);
    execv(argv[1], argv + 2);
    std::fprintf(stderr, "pty_job: cannot run %s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  // Both sides set the group, so neither order of running loses it.
  setpgid(child, child);
  if (!background) tcsetpgrp(tty, child);
  dprintf(4, "%d\n", static_cast<int>(child));
  close(4);

  while (true) {
    int status = 0;
    pid_t r = waitpid(child, &status, WUNTRACED);
    if (r < 0) {
      if (errno == EINTR) continue;
      return 127;
    }
    if (WIFSTOPPED(status)) {
      // Stop as well; the terminal is left exactly as the program left it.
      raise(SIGSTOP);
      continue;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
      int sig = WTERMSIG(status);
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      signal(sig, SIG_DFL);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, sig);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      raise(sig);
      return 128 + sig;
    }
  }
}
