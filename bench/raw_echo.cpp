// The reference for key-to-echo latency: a raw-mode program that writes back each
// byte it reads, as soon as it reads it.
#include <termios.h>
#include <unistd.h>

int main() {
  termios saved{};
  const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    if (write(STDOUT_FILENO, buffer, static_cast<size_t>(n)) < 0) break;
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
