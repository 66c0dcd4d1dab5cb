#include "in_process.h"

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

  struct Restore {
    Console* previous;
    ~Restore() { Activate(previous); }
  } restore{Activate(&console)};
  try {
    body();
  } catch (const RunEnded& ended) {
    return ended.end;
  }
  console.Flush();
  return std::nullopt;
}

}  // namespace console
