// Runs one command once and prints what it cost:
//
//   bench_measure IN OUT COMMAND [ARGS...]
//
// COMMAND gets IN as its standard input and OUT as its standard output (both
// opened before the clock starts). Printed on one line: wall time in
// microseconds, user and system CPU time in microseconds, peak resident set in
// KiB and the exit status. The clock runs from just before fork to the return of
// wait4, so it covers exec, dynamic loading, the run and the exit.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

long Micros(const timeval& t) { return t.tv_sec * 1'000'000L + t.tv_usec; }

long Since(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1'000'000L + (now.tv_nsec - start.tv_nsec) / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: bench_measure IN OUT COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) {
    std::perror("bench_measure: open");
    return 2;
  }
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) {
    std::perror("bench_measure: fork");
    return 2;
  }
  if (child == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    execvp(argv[3], argv + 3);
    std::perror("bench_measure: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("bench_measure: wait4");
    return 2;
  }
  long wall = Since(start);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%ld %ld %ld %ld %d\n", wall, Micros(usage.ru_utime), Micros(usage.ru_stime), usage.ru_maxrss,
              code);
  return 0;
}
