/*
 * Runs a body of console code against a text and a string instead of a terminal. The constructor
 * builds the Console from its parts and attaches the input. Each run then goes through a Scope,
 * which restarts the Console, renews a used input and makes the Console active until the Scope
 * ends. Input text and output string are only referred to, so both must outlive the runs.
 */
#include "in_process.h"

#include "extended.h"

namespace console {
namespace {

class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string* out) : out_(out) {}
  void Write(std::string_view bytes) override { out_->append(bytes); }

 private:
  std::string* out_;
};

Console::Parts PartsOf(const InProcessOptions& options) {
  Console::Parts parts;
  parts.module_name = options.module_name;
  // With no output string, both the stream and its sink stay unset.
  if (options.output) {
    parts.stream.emplace(options.encoding);
    parts.stream_sink = std::make_unique<StringSink>(options.output);
  }
  parts.ending = std::make_unique<RecordingEnding>();
  return parts;
}

}  // namespace

// The input text; a run that read from it leaves the next one a fresh input.
class InProcessConsole::Source final : public ByteSource {
 public:
  explicit Source(std::string_view text) : text_(text) {}
  long Read(char* buffer, std::size_t capacity) override {
    // Set even when no bytes are left, because the stream input remembers an end it has met and
    // must then be replaced too. With capacity 4, "abcdef" gives 4, 2, then 0, the end.
    read_ = true;
    std::size_t n = std::min(capacity, text_.size());
    text_.copy(buffer, n);
    text_.remove_prefix(n);
    return static_cast<long>(n);
  }
  bool read() const { return read_; }

 private:
  std::string_view text_;
  bool read_ = false;
};

InProcessConsole::InProcessConsole(const InProcessOptions& options)
    : input_(options.input), encoding_(options.encoding), console_(PartsOf(options)) {
  AttachInput();
}

InProcessConsole::~InProcessConsole() = default;

void InProcessConsole::AttachInput() {
  auto source = std::make_unique<Source>(input_);
  // Taken before the move; valid until the next AttachInput replaces the input that owns the
  // source.
  source_ = source.get();
  console_.AttachInput(MakeStreamInput(encoding_, std::move(source)));
}

// The formulas' steps rely on the control word of extended evaluation; the caller
// gets its own back.
InProcessConsole::Scope::Scope(InProcessConsole& context) {
  context.console_.Restart();
  // An unread source means the stream input's buffer is still empty, so it is kept and no new 64
  // KiB block is allocated.
  if (context.source_->read()) context.AttachInput();
  previous_ = Activate(&context.console_);
  control_word_ = SetExtendedControlWord();
}

InProcessConsole::Scope::~Scope() {
  // Giving back the earlier Console, not null, lets runs nest.
  Activate(previous_);
  RestoreControlWord(control_word_);
}

std::optional<RunEnd> RunInProcess(const InProcessOptions& options, const std::function<void()>& body) {
  InProcessConsole console(options);
  return console.Run(body);
}

}  // namespace console
