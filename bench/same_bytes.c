/* The reference for one pass of loadcalc: a static C program that writes the
 * bytes loadcalc writes for that pass, all at once, and exits. */
#include <unistd.h>

static const unsigned char kBytes[] = {
#include "pass_bytes.inc"
};

int main(void) {
  const unsigned char* p = kBytes;
  size_t left = sizeof kBytes;
  while (left > 0) {
    ssize_t n = write(STDOUT_FILENO, p, left);
    if (n <= 0) return 1;
    p += n;
    left -= (size_t)n;
  }
  return 0;
}
