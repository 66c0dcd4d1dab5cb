/*
 * Builds and rewrites a one-line counter on standard error, paced by a steady clock, so that a
 * change of the system time disturbs neither the redraws nor the elapsed seconds.
 */
#include "progress.h"

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

namespace studies {

Progress::Progress(const console::Calculator& calculator, const Messages& messages, std::uint64_t total)
    : calculator_(calculator),
      messages_(messages),
      total_(total),
      terminal_(::isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()),
      next_(start_ + std::chrono::seconds(1)) {}

Progress::~Progress() { messages_.EndPartial(); }

void Progress::Show() {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return;
  // Counted from now rather than from the old deadline, so a slow case is not followed by a burst
  // of redraws.
  next_ = now + std::chrono::milliseconds(250);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
  // Appended piece by piece: GCC 12 for Windows warns falsely on a chain of +.
  std::string line = "\r";
  line.append(calculator_.program).append(": ");
  line += messages_.Say("cases done: ", "рассчитано вариантов: ");
  line += std::to_string(done_);
  if (total_ > 0) line += messages_.Say(" of ", " из ") + std::to_string(total_);
  // The escape clears whatever follows the cursor.
  line += ", " + std::to_string(seconds) + messages_.Say(" s", " с") + "\x1b[K";
  messages_.WritePartial(line);
}

}  // namespace studies
