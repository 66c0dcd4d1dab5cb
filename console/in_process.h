// Runs console code inside the process, for tests and for computing many cases in
// one process: the dialogue's own functions, with input from a text, output into a
// string (or nowhere) and an end that is recorded instead of ending the process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cp866.h"
#include "runtime.h"

namespace console {

struct InProcessOptions {
  std::string_view module_name = "";  // the 8-character field of fatal messages
  std::string_view input = "";        // stream input: the bytes a batch would give
  std::string* output = nullptr;      // stream output appended here; null: discarded
  Encoding encoding = Encoding::Utf8; // of the input and the output bytes
};

// Runs `body` with a Console of its own active: stream input and stream output as
// in a batch, and a recording ending. Returns how the run ended (FatalError,
// BreakProgram, EndProgram; the end's text is in the output, as in a batch), or
// nothing when `body` returned. Everything written is flushed to `output` before
// this returns. The Console active before is active again afterwards, and the
// process goes on. Not reentrant across threads: the active Console is process-wide.
std::optional<RunEnd> RunInProcess(const InProcessOptions& options, const std::function<void()>& body);

}  // namespace console
