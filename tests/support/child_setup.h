// Internal to the support library: starting a child and bounding every wait.
#pragma once

#include <chrono>
#include <string>

#include "process.h"

namespace testsupport::detail {

// Sets SIGPIPE to ignored in the test process, once.
void IgnoreSigpipeOnce();

// In the child after fork: `sources` become descriptors 0, 1 and 2, `report_fd`
// (if not -1) becomes descriptor 3 with close-on-exec, `extra_fd` (if not -1)
// becomes descriptor 4 and stays open across exec, every other descriptor is
// closed, and the signal mask and dispositions are reset.
void ArrangeChildFds(const int (&sources)[3], int report_fd, int extra_fd = -1);

// In the child: exec the plan; on failure write errno to `report_fd` and _exit(127).
[[noreturn]] void ExecOrReport(const ExecPlan& plan, int report_fd);

// In the parent: waits until the child has exec'd (the report pipe closes) and
// returns the failure text if exec failed.
std::string ReadExecFailure(int read_fd);

// A point in time that every loop of the harness waits towards.
class Deadline {
 public:
  explicit Deadline(Millis timeout);
  // Milliseconds for poll(): what is left, at most `cap_ms` when cap_ms >= 0.
  int PollTimeout(int cap_ms = -1) const;
  bool Passed() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

}  // namespace testsupport::detail
