// StartProgram: the program's Console, built from what the system gives.
#include <chrono>
#include <cstdlib>
#include <optional>

#include "console"
#include "runtime.h"

namespace console {
namespace {

using platform::Channel;

class ChannelSink final : public ByteSink {
 public:
  explicit ChannelSink(Channel channel) : channel_(channel) {}
  void Write(std::string_view bytes) override {
    if (platform::Write(channel_, bytes) == platform::WriteOutcome::Failed && failure_.empty())
      failure_ = platform::LastWriteFailure();
  }
  std::string Failure() const override { return failure_; }

 private:
  Channel channel_;
  std::string failure_;
};

class ChannelSource final : public ByteSource {
 public:
  // `wake_on_signal`: a recorded signal ends the wait, for the screen to be acted on.
  ChannelSource(Channel channel, bool wake_on_signal)
      : channel_(channel), wake_on_signal_(wake_on_signal), seekable_(platform::IsSeekable(channel)) {}
  long Read(char* buffer, std::size_t capacity) override {
    return platform::Read(channel_, buffer, capacity, -1, wake_on_signal_);
  }
  bool Seekable() const override { return seekable_; }
  void GiveBack(std::size_t count) override { platform::GiveBack(channel_, count); }

 private:
  Channel channel_;
  bool wake_on_signal_;
  bool seekable_;
};

// NO87: a value that is not empty after its leading blanks is written first.
void WriteNo87(bool screen_output) {
  const char* value = std::getenv("NO87");
  if (!value) return;
  while (*value == ' ') ++value;
  if (!*value) return;
  std::string text(value);
  text += screen_output ? std::string_view("\r\n") : platform::StreamLineEnd();
  platform::Write(Channel::Output, text);
}

}  // namespace

std::optional<Position> QueryCursor(KeyDecoder* keys, int* start_style) {
  using Clock = std::chrono::steady_clock;
  constexpr long kWaitMs = 400;
  // The answer would go to another terminal's reader, or stop a job in the
  // background: no question then.
  if (!platform::ConsoleAnswers()) return std::nullopt;
  platform::ListenForAnswer(true);
  struct Quiet {
    ~Quiet() { platform::ListenForAnswer(false); }
  } quiet;
  // The style first: its answer, where the terminal gives one, comes before the
  // position's, which bounds the wait.
  if (start_style)
    platform::Write(Channel::Console,
                    std::string(escapes::kRequestCursorStyle) + std::string(escapes::kRequestCursorPosition));
  else
    platform::Write(Channel::Console, escapes::kRequestCursorPosition);
  std::string got;
  auto take_style = [&] {
    if (!start_style) return;
    CursorStyleReport style = FindCursorStyleReport(got);
    if (!style.found) return;
    *start_style = style.style;
    got.erase(style.begin, style.end - style.begin);
  };
  const Clock::time_point start = Clock::now();
  const platform::WindowSize size = platform::ConsoleSize();
  for (;;) {
    CursorReport report = FindCursorReport(got);
    // An answer that names no cell of the screen is no answer: dropped, and the
    // wait goes on for one that does.
    if (report.found && report.line >= 1 && (report.line > size.lines || report.column > size.columns)) {
      got.erase(report.begin, report.end - report.begin);
      continue;
    }
    if (report.found) {
      take_style();
      report = FindCursorReport(got);
      if (keys) {
        keys->Feed(std::string_view(got).substr(0, report.begin));
        keys->Feed(std::string_view(got).substr(report.end));
      }
      if (report.line < 1) return std::nullopt;
      return Position{report.line, report.column};
    }
    long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (elapsed >= kWaitMs) break;
    char buffer[256];
    long n = platform::Read(Channel::Console, buffer, sizeof buffer, static_cast<int>(kWaitMs - elapsed));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  take_style();
  if (keys) keys->Feed(got);
  return std::nullopt;
}

void StartProgram(std::string_view module_name) {
  // Once only; and an in-process run brings its own Console, which the dialogue's
  // StartProgram leaves in place.
  static std::optional<Console> program;
  if (program || AnyConsoleActive()) return;
  // Before anything is opened: a closed standard stream would be taken by the
  // first descriptor opened, the terminal's own perhaps.
  platform::FillClosedStandardStreams();

  // A job started in the background that reads the keys waits, stopped, until it
  // is in the foreground, as the terminal would stop it at its first read; one that
  // only writes to the terminal writes there as any program does, a plain stream.
  // A line terminal (TERM=dumb) is read and written as a stream: its own line
  // editing and echo, no escape sequence at all.
  const bool dumb = platform::IsDumbTerminal();
  const bool keyboard_input =
      !dumb && platform::IsConsole(Channel::Input) && platform::TakeForeground(Channel::Input);
  const bool screen_output =
      !dumb && platform::IsConsole(Channel::Output) && platform::InForeground(Channel::Output);
  const Encoding encoding = platform::LocaleEncoding();
  const bool linux_console = platform::IsLinuxConsole();
  const bool edit_characters = platform::EditsCharacters();
  KeyDecoder keys(encoding);
  platform::IgnoreBrokenPipe();

  // The console: only when one of the two standard streams is it.
  // Keys from the terminal and the output elsewhere: the terminal's output processing
  // stays, for whatever else writes to it (`| tee log`).
  const bool echo_only = keyboard_input && !screen_output;
  // The terminal's settings are switched only when its keys are read: with the
  // input from elsewhere, Ctrl+C and Ctrl+\ stop the program as any other.
  const bool console = (keyboard_input || screen_output) && platform::OpenConsole(echo_only, keyboard_input);
  WriteNo87(screen_output);

  Console::Parts parts;
  parts.module_name = module_name;
  if (console) {
    platform::WindowSize size = platform::ConsoleSize();
    // Without an answer: column 1 of the bottom line.
    // The Linux console takes ESC P for its palette: never asked for the style.
    int start_style = -1;
    Position start = QueryCursor(keyboard_input ? &keys : nullptr, linux_console ? nullptr : &start_style)
                         .value_or(Position{size.lines, 1});
    // Only the entries' echo on a terminal that other programs write: its lines
    // are counted from where it starts, and never run out.
    constexpr int kEchoLines = 1 << 20;
    Screen screen = echo_only ? Screen(size.columns, kEchoLines, {1, 1},
                                       {encoding, linux_console, true, start_style, edit_characters})
                              : Screen(size.columns, size.lines, start,
                                       {encoding, linux_console, false, start_style, edit_characters});
    screen.SetUp();
    const Channel channel = screen_output ? Channel::Output : Channel::Console;
    platform::PublishScreen(channel, screen.State());
    parts.screen.emplace(TerminalScreen{std::move(screen), channel});
  }
  if (!screen_output || !console) {
    parts.stream.emplace(encoding, platform::StreamLineEnd());
    parts.stream_sink = std::make_unique<ChannelSink>(Channel::Output);
  }
  if (keyboard_input && console)
    parts.input = MakeKeyboardInput(std::move(keys));
  else
    parts.input = MakeStreamInput(encoding, std::make_unique<ChannelSource>(Channel::Input, console));
  parts.ending = std::make_unique<ProgramEnding>();
  parts.return_prompt = keyboard_input && screen_output;
  parts.shown_through_pipe = echo_only && console && platform::OutputIsPipe();
  parts.terminal_echoes_entries =
      dumb && platform::IsConsole(Channel::Input) && platform::IsConsole(Channel::Output);

  program.emplace(std::move(parts));
  SetExtendedControlWord();  // for the whole run: the formulas' steps rely on it
  Activate(&*program);
}

}  // namespace console
