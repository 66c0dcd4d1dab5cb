// The progress of a long run: after about a second, one line on standard error
// when standard error is a terminal (the cases done, the total where it is
// known, the time so far), rewritten in place and erased at the end; nothing
// otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "messages.h"

namespace studies {

class Progress {
 public:
  // `total` 0: not known (a table).
  Progress(const console::Calculator& calculator, const Messages& messages, std::uint64_t total);
  ~Progress();  // erases the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more case done. Cheap: the clock is read once in a while.
  void Done() {
    if (++done_ % kEvery == 0 && terminal_) Show();
  }

 private:
  static constexpr std::uint64_t kEvery = 256;
  void Show();

  const console::Calculator& calculator_;
  const Messages& messages_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  bool terminal_;
  std::chrono::steady_clock::time_point start_, next_;
};

}  // namespace studies
