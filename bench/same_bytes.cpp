// The reference for one pass of loadcalc: a program that writes the bytes loadcalc
// writes for that pass, all at once, and exits.
#include <cstdio>

namespace {

const unsigned char kBytes[] = {
#include "pass_bytes.inc"
};

}  // namespace

int main() {
  std::fwrite(kBytes, 1, sizeof kBytes, stdout);
  return 0;
}
