// Runs console code inside the process, for tests and for computing many cases in
// one process: the dialogue's own functions, with input from a text, output into a
// string (or nowhere) and an end that is recorded instead of ending the process.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "cp866.h"
#include "runtime.h"

namespace console {

struct InProcessOptions {
  std::string_view module_name = "";  // the 8-character field of fatal messages
  std::string_view input = "";        // stream input: the bytes a batch would give
  // Stream output appended here. Null: the output goes nowhere and is not even
  // formed; the run's steps, stores and faults are the same.
  std::string* output = nullptr;
  Encoding encoding = Encoding::Utf8;  // of the input and the output bytes
};

// A Console for in-process runs, built once and used for run after run (the cases
// of a table): each run starts as on a Console just built, with the whole input
// again, the output at column 1 and nothing of the run before. The input text and
// the output string must outlive it. Not reentrant across threads: the active
// Console is process-wide.
class InProcessConsole {
 public:
  explicit InProcessConsole(const InProcessOptions& options);
  InProcessConsole(const InProcessConsole&) = delete;
  InProcessConsole& operator=(const InProcessConsole&) = delete;
  ~InProcessConsole();

  // Runs `body` with this Console active: stream input and stream output as in a
  // batch, and a recording ending. Returns how the run ended (FatalError,
  // BreakProgram, EndProgram; the end's text is in the output, as in a batch), or
  // nothing when `body` returned. Everything written is in the output when this
  // returns. The Console active before is active again afterwards, and the
  // caller's x87 control word is back.
  template <typename Body>
  std::optional<RunEnd> Run(Body&& body) {
    Scope scope(*this);
    try {
      body();
    } catch (const RunEnded& ended) {
      return ended.end;
    }
    console_.Flush();
    return std::nullopt;
  }

 private:
  class Source;
  // A run's surroundings: the Console restarted and active, the control word of
  // extended evaluation set, both given back when the run is left.
  class Scope {
   public:
    explicit Scope(InProcessConsole& context);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    Console* previous_;
    std::uint16_t control_word_;
  };

  void AttachInput();

  std::string_view input_;
  Encoding encoding_;
  Console console_;
  Source* source_ = nullptr;  // owned by the Console's input
};

// Runs `body` once on an InProcessConsole of its own.
std::optional<RunEnd> RunInProcess(const InProcessOptions& options, const std::function<void()>& body);

// Which of some program-wide single quantities a run stores. Made before the run,
// it marks each with a not-a-number, which no Store gives (a not-a-number is a
// fault there); Take, after the run, tells which are no longer marked and gives
// the others their earlier values back (so does the end of the watch, untaken).
// For quantities that the run sets by Store alone.
template <std::size_t N>
class StoreWatch {
 public:
  explicit StoreWatch(const std::array<float*, N>& quantities) : quantities_(quantities) {
    for (std::size_t i = 0; i < N; ++i) {
      before_[i] = *quantities_[i];
      *quantities_[i] = std::numeric_limits<float>::quiet_NaN();
    }
  }
  StoreWatch(const StoreWatch&) = delete;
  StoreWatch& operator=(const StoreWatch&) = delete;
  ~StoreWatch() {
    if (!taken_) Take();
  }

  std::array<bool, N> Take() {
    std::array<bool, N> stored;
    for (std::size_t i = 0; i < N; ++i) {
      stored[i] = !std::isnan(*quantities_[i]);
      if (!stored[i]) *quantities_[i] = before_[i];
    }
    taken_ = true;
    return stored;
  }

 private:
  std::array<float*, N> quantities_;
  std::array<float, N> before_;
  bool taken_ = false;
};

}  // namespace console
