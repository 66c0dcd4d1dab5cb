// The console run-time as one object: an output, an input and an ending, chosen
// once when the Console is built. The free functions of the chief header, console,
// act on the active Console.
//
//   output   the Screen (standard output is the terminal) or the Stream, with where
//            its bytes go (the terminal, standard output, memory, nowhere);
//   input    the keyboard (key decoder and line editor) or a byte stream (standard
//            input, or a text in memory);
//   ending   what an end of the run does: in the programs the return prompt, the
//            terminal given back and the process ended; in-process the end recorded
//            and thrown as RunEnded, to be caught where the run was started.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "code_place.h"
#include "errors.h"
#include "keys.h"
#include "line_editor.h"
#include "number_format.h"
#include "platform.h"
#include "screen.h"

namespace console {

class Console;

// Where the bytes of an output go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Why the bytes could not all be written, for the end of the run to report: the
  // first such failure, or empty. A reader that chose to stop is none.
  virtual std::string Failure() const { return {}; }
};

// Where stream input comes from. Read as the platform reads: the count, 0 at the
// end, platform::kWokenBySignal when a recorded signal woke the wait.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual long Read(char* buffer, std::size_t capacity) = 0;
  // A file: reading waits for no one, and what was read ahead can be given back.
  virtual bool Seekable() const { return false; }
  // Puts the last `count` bytes read back, for the next reader.
  virtual void GiveBack(std::size_t /*count*/) {}
};

// How a run ended.
enum class EndKind { Normal, Break, Fatal };

// What reading the input came to. The input only reads; the Console edits the
// entry with the keys and acts on the rest.
struct InputEvent {
  enum class Kind {
    Key,     // a key (a stream's line end is Enter)
    Line,    // a whole entry line at once, as it stands: no key of it edits
    End,     // the end of the input; `where` is the place of its fault
    Signal,  // a stop, continue or resize was recorded: acted on, then read on
    Idle,    // nothing more without waiting for bytes: the output goes out first
  };
  Kind kind = Kind::Idle;
  Key key{};
  std::string_view line;  // Line: valid until the next read
  CodePlace where{0, 0};
};

// The way a run reads number entries and the single-key answer. Without `wait`
// a read gives Idle where it would wait for bytes; with it, it may wait once.
class Input {
 public:
  virtual ~Input() = default;
  // The next key of an entry. With `whole_line`, at the entry's start, a stream may
  // give a line that needs no editing as it stands.
  virtual InputEvent NextInEntry(bool whole_line, bool wait) = 0;
  // At an entry's start, without a wait: a line that needs no editing (printable
  // ASCII), when it lies whole in what was read. False leaves the entry to
  // NextInEntry. What a batch spends most of its time on.
  virtual bool TakeWholeLine(std::string_view& /*line*/) { return false; }
  // The answer to the closing question: one key.
  virtual InputEvent NextAnswer(bool wait) = 0;
  // Keys typed on the terminal: entries are echoed on its screen, also when it is
  // not the output, and the cursor is shown while the keys are awaited.
  virtual bool typed() const { return false; }
  // A file, which waits for no one: only a long batch's output goes out before a read.
  virtual bool file() const { return false; }
  // A break: the keys typed ahead are dropped.
  virtual void DiscardTypedAhead() {}
  // The return prompt's key: waits for one, and drops what follows it.
  virtual void AwaitAnyKey() {}
  // The run ends: what it did not use is left to the next reader, where it can be.
  virtual void Leave(EndKind /*kind*/) {}
  // Asks the terminal where its cursor stands; nothing when it does not answer.
  virtual std::optional<Position> FindCursor() { return std::nullopt; }
  // The cursor style that the terminal named among the keys read (its answer to the
  // question at the start, come late), once; false when it named none.
  virtual bool TakeCursorStyle(int& /*style*/) { return false; }
};

// Asks the terminal where its cursor stands, waiting a moment for the answer. Keys
// typed before and after the answer go to `keys` (when the keyboard is the input).
// With `start_style`, the terminal is also asked for its cursor style, which is
// stored there when it answers.
std::optional<Position> QueryCursor(KeyDecoder* keys, int* start_style = nullptr);

struct RunEnd {
  EndKind kind = EndKind::Normal;
  int status = 0;                    // the exit status
  ErrorCode code = ErrorCode::None;  // Fatal: the error
  CodePlace place{0, 0};             // Fatal: where it was raised
};

// Thrown by RecordingEnding: the end of an in-process run.
struct RunEnded {
  RunEnd end;
};

class Ending {
 public:
  virtual ~Ending() = default;
  // What is left to do once the end's own text is written. Never returns.
  [[noreturn]] virtual void Finish(Console& console, const RunEnd& end) = 0;
};

// In the programs: the return prompt after a break or a fatal error when both
// standard streams are the console, the terminal given back, the process ended.
class ProgramEnding final : public Ending {
 public:
  [[noreturn]] void Finish(Console& console, const RunEnd& end) override;
};

// In-process: the output flushed, the end thrown as RunEnded.
class RecordingEnding final : public Ending {
 public:
  [[noreturn]] void Finish(Console& console, const RunEnd& end) override;
};

// A screen on the terminal: the Screen model and the channel its bytes go to.
struct TerminalScreen {
  Screen screen;
  platform::Channel channel;
};

class Console {
 public:
  struct Parts {
    std::string_view module_name;  // the 8-character field of fatal messages
    // When there is a terminal: the screen the keyboard echoes on and, without a
    // stream, the output.
    std::optional<TerminalScreen> screen;
    // Stream output: the stream and where its bytes go. Neither a screen nor a
    // stream: the output goes nowhere, and what would be printed is not even
    // formed (forming and writing it raise no fault, so no end of a run is lost).
    std::optional<Stream> stream;
    std::unique_ptr<ByteSink> stream_sink;
    std::unique_ptr<Input> input;
    std::unique_ptr<Ending> ending;
    bool return_prompt = false;  // both standard streams are the console
    // Standard output is a pipe to a program that may show the dialogue on the
    // terminal (tee): each entry's echo is left for that program to write over.
    bool shown_through_pipe = false;
    // A line terminal (TERM=dumb) is both standard streams: it shows each typed
    // line and its line end itself, so the stream does not repeat them.
    bool terminal_echoes_entries = false;
  };

  explicit Console(Parts parts);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Replaces the input (an in-process Console gives each run its input afresh).
  void AttachInput(std::unique_ptr<Input> input) { input_ = std::move(input); }

  // Console output. A Text (a _cp866 literal) brings its UTF-8 form along; a
  // plain view is code page 866 alone.
  void PrintText(const Text& text);
  void PrintText(std::string_view text) { PrintText(Text{text, {}}); }
  void PrintTextLine(const Text& text);
  void PrintTextLine(std::string_view text) { PrintTextLine(Text{text, {}}); }
  void PrintNumber(float value);
  void PrintNumberLine(float value);
  void WriteText(const Text& text);
  void WriteText(std::string_view text) { WriteText(Text{text, {}}); }
  void NewLine();
  void Beep();

  // Input.
  float InputNumber(const Text& prompt);
  float InputNumber(std::string_view prompt) { return InputNumber(Text{prompt, {}}); }
  std::string InputKey();

  // The ends of a run.
  [[noreturn]] void FatalError(int code, CodePlace where);
  [[noreturn]] void BreakProgram();
  [[noreturn]] void EndProgram();

  // Writes what is buffered for the screen and the stream; then acts on recorded
  // signals unless the caller does so itself.
  void Flush(bool act_on_signals = true);
  // Flushes when a lot is buffered, so that a long batch keeps little in memory.
  void FlushIfLarge() {
    if ((screen_ && screen_->screen.pending().size() >= kLargeOutput) ||
        (stream_ && stream_->pending().size() >= kLargeOutput)) [[unlikely]]
      FlushLarge();
  }

  // Why the stream output could not all be written; empty when it was.
  std::string OutputFailure() const { return stream_sink_ ? stream_sink_->Failure() : std::string(); }
  // The program's name, as its messages begin: the module name in small letters.
  std::string ProgramName() const;

  // The terminal's screen, or null: what the keyboard's entries are echoed on.
  Screen* screen() { return screen_ ? &screen_->screen : nullptr; }
  // The terminal's screen when it is the output, or null.
  Screen* output_screen() { return stream_ ? nullptr : screen(); }
  Input& input() { return *input_; }
  bool return_prompt() const { return return_prompt_; }
  bool shown_through_pipe() const { return shown_through_pipe_; }

  // Acts on the signals recorded since the last time (stop, continue, resize), now
  // that the output is whole: gives the screen back and stops, takes it again, or
  // lays it out for the new size. Called when a signal wakes a read, and by Flush.
  void HandleSignals();

  // Gives the screen back (cursor, scrolling region, function-key line), and leaves
  // no screen to the signal handlers.
  void RestoreScreen();

  // A Console without a screen made ready for another run, as if just built: what
  // is buffered written, the output at column 1, no entry in progress, the
  // function-key line flag off. The input is the caller's to replace.
  void Restart();

 private:
  escapes::TerminalState ScreenState() const;
  void PublishScreen() const;
  // Reads one entry line, edited; valid until the next read. A break or the end of
  // the input ends the run.
  std::string_view ReadEntry();
  // The entry read after its prompt, edited, and echoed where the output wants it.
  std::string_view ReadAndEcho(std::string_view prompt);
  // What the input needs before it waits for bytes, and after a signal woke it.
  void BeforeWait(bool in_entry);
  void AfterSignal(bool in_entry);
  // Feeds one key to the editor: true at Enter; a break ends the run.
  bool Apply(Key key);
  // A cursor style answer that came late among the keys: the style to give back.
  void TakeLateCursorStyle();
  void Fit(std::size_t length);
  // A number item formed at the stream's end that does not fit on the line: moved
  // past a line end. And a number for the screen or nowhere.
  void MoveNumberItem(char* item, std::size_t length);
  void PrintNumberElsewhere(float value);
  void PrintTextElsewhere(const Text& text);
  static constexpr std::size_t kLargeOutput = 1 << 16;
  void FlushLarge();
  [[noreturn]] void End(const RunEnd& end);
  // After a stop: the screen set up again where the cursor is found, the prompt and
  // the entry written again on a fresh line.
  void TakeScreenAgain();
  // After a resize: the new size, the entry laid out again where it stands.
  void TakeNewSize();

  char module_name_[8];
  std::optional<TerminalScreen> screen_;
  std::optional<Stream> stream_;
  std::unique_ptr<ByteSink> stream_sink_;
  TextOutput* output_;  // the screen, the stream or nowhere
  // A stream is always the output: called as a Stream, its steps are inlined.
  template <class Op>
  decltype(auto) OnOutput(Op op) {
    return stream_ ? op(*stream_) : op(*output_);
  }
  bool discarding_;    // the output goes nowhere
  LineEditor editor_;  // number entry; keeps the function-key line flag
  std::unique_ptr<Input> input_;
  std::unique_ptr<Ending> ending_;
  bool return_prompt_;
  bool shown_through_pipe_;
  bool terminal_echoes_entries_;
  // Stream output and no screen: an entry taken whole is echoed into the stream as
  // it stands, with no editor started for it.
  bool whole_entries_;
  std::string_view prompt_;  // the prompt of the entry being read, or empty
  bool in_entry_ = false;
  bool handling_signals_ = false;
};

// The output that every result line takes, inline for the free functions.

// An item that does not fit in the columns left starts a new line; at column 1 it
// is written where it stands, however long. Signed: a stream column can lie past
// W + 1, and then no item fits.
inline bool StartsNewLine(int column, int line_width, std::size_t length) {
  return column != 1 && static_cast<long long>(length) > line_width - column + 1;
}

inline void Console::Fit(std::size_t length) {
  OnOutput([length](auto& out) {
    if (StartsNewLine(out.column(), out.line_width(), length)) out.NewLine();
  });
}

inline void Console::PrintText(const Text& text) {
  if (!stream_) return PrintTextElsewhere(text);
  if (text.cp866.empty()) return;
  Stream& out = *stream_;
  if (StartsNewLine(out.column(), Stream::kWidth, text.cp866.size())) out.NewLine();
  out.PutKnownText(text);
}

inline void Console::PrintTextLine(const Text& text) {
  if (stream_ && !text.cp866.empty()) {
    Stream& out = *stream_;
    if (StartsNewLine(out.column(), Stream::kWidth, text.cp866.size())) out.NewLine();
    return out.PutKnownTextLine(text);
  }
  PrintText(text);
  NewLine();
}

inline void Console::PrintNumber(float value) {
  if (!stream_) return PrintNumberElsewhere(value);
  // Formed where it goes, and moved past a line end when it does not fit.
  Stream& out = *stream_;
  char* item = out.Room(kMaxNumberText + 1);
  std::size_t length = FormatNumberTo(value, item);
  item[length++] = ' ';
  if (StartsNewLine(out.column(), Stream::kWidth, length)) [[unlikely]]
    return MoveNumberItem(item, length);
  out.TakeAscii(length);
  FlushIfLarge();
}

inline void Console::PrintNumberLine(float value) {
  PrintNumber(value);
  NewLine();
}

inline void Console::WriteText(const Text& text) {
  OnOutput([&text](auto& out) { out.PutKnownText(text); });
}

inline void Console::NewLine() {
  OnOutput([](auto& out) { out.NewLine(); });
}

inline void Console::Beep() {
  OnOutput([](auto& out) { out.Bell(); });
}

// The inputs.
std::unique_ptr<Input> MakeKeyboardInput(KeyDecoder decoder);
std::unique_ptr<Input> MakeStreamInput(Encoding encoding, std::unique_ptr<ByteSource> source);

// The active Console, on which the free functions act. StartProgram makes the
// program's Console active; RunInProcess makes its own active for the run. Using
// the free functions without one is a fault of the program: it is told on standard
// error, and the process aborts.
namespace detail {
extern Console* g_active;
[[noreturn, gnu::cold]] void NoActiveConsole();
}  // namespace detail
inline Console& ActiveConsole() {
  if (!detail::g_active) [[unlikely]]
    detail::NoActiveConsole();
  return *detail::g_active;
}
bool AnyConsoleActive();
// Makes `console` active (null: none) and returns the one that was.
Console* Activate(Console* console);

}  // namespace console
