#include "in_process.h"

#include "extended.h"

namespace console {
namespace {

class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string* out) : out_(out) {}
  void Write(std::string_view bytes) override {
    if (out_) out_->append(bytes);
  }

 private:
  std::string* out_;
};

class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  long Read(char* buffer, std::size_t capacity) override {
    std::size_t n = std::min(capacity, text_.size());
    text_.copy(buffer, n);
    text_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view text_;
};

}  // namespace

std::optional<RunEnd> RunInProcess(const InProcessOptions& options, const std::function<void()>& body) {
  Console::Parts parts;
  parts.module_name = options.module_name;
  parts.stream.emplace(options.encoding);
  parts.stream_sink = std::make_unique<StringSink>(options.output);
  parts.ending = std::make_unique<RecordingEnding>();
  Console console(std::move(parts));
  console.AttachInput(MakeStreamInput(console, options.encoding, std::make_unique<TextSource>(options.input)));

  // The formulas' steps rely on the control word of extended evaluation; the
  // caller gets its own back.
  struct Restore {
    Console* previous;
    std::uint16_t control_word;
    ~Restore() {
      Activate(previous);
      RestoreControlWord(control_word);
    }
  } restore{Activate(&console), SetExtendedControlWord()};
  try {
    body();
  } catch (const RunEnded& ended) {
    return ended.end;
  }
  console.Flush();
  return std::nullopt;
}

}  // namespace console
