// The Console: console output with its fit rule, number entry over the chosen
// input, and the ends of a run handed to the chosen ending.
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console"
#include "entry_conversion.h"
#include "files.h"
#include "number_format.h"

namespace console {
namespace {

// The output of a Console without a screen or a stream.
class Nowhere final : public TextOutput {
 public:
  int column() const override { return 1; }
  int line_width() const override { return Stream::kWidth; }
  void PutText(std::string_view) override {}
  void PutKnownText(const Text&) override {}
  void NewLine() override {}
  void Bell() override {}
  void PutEntry(std::string_view) override {}
};
Nowhere g_nowhere;

void AppendHex4(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

Console* detail::g_active = nullptr;

void detail::NoActiveConsole() {
  static constexpr char kMessage[] = "console: used before StartProgram\n";
  std::fwrite(kMessage, 1, sizeof kMessage - 1, stderr);
  std::abort();
}

bool AnyConsoleActive() { return detail::g_active != nullptr; }

Console* Activate(Console* console) { return std::exchange(detail::g_active, console); }

Console::Console(Parts parts)
    : screen_(std::move(parts.screen)),
      stream_(std::move(parts.stream)),
      stream_sink_(std::move(parts.stream_sink)),
      input_(std::move(parts.input)),
      ending_(std::move(parts.ending)),
      return_prompt_(parts.return_prompt),
      shown_through_pipe_(parts.shown_through_pipe),
      terminal_echoes_entries_(parts.terminal_echoes_entries && parts.stream) {
  for (std::size_t i = 0; i < 8; ++i)
    module_name_[i] = i < parts.module_name.size() ? parts.module_name[i] : ' ';
  if (stream_)
    output_ = &*stream_;
  else if (screen_)
    output_ = &screen_->screen;
  else
    output_ = &g_nowhere;
  discarding_ = output_ == &g_nowhere;
  whole_entries_ = stream_ && !screen_ && !terminal_echoes_entries_;
}

// ---- Output --------------------------------------------------------------

void Console::MoveNumberItem(char* item, std::size_t length) {
  Stream& out = *stream_;
  char moved[kMaxNumberText + 1];
  std::memcpy(moved, item, length);
  out.NewLine();
  item = out.Room(length);
  std::memcpy(item, moved, length);
  out.TakeAscii(length);
  FlushIfLarge();
}

void Console::PrintTextElsewhere(const Text& text) {
  if (text.cp866.empty() || discarding_) return;
  Fit(text.cp866.size());
  output_->PutKnownText(text);
}

void Console::PrintNumberElsewhere(float value) {
  if (discarding_) return;
  char item[kMaxNumberText + 1];
  std::size_t length = FormatNumberTo(value, item);
  item[length++] = ' ';
  Fit(length);
  // ASCII alone: the item is its own UTF-8 form. The output is the screen or nowhere.
  const std::string_view text(item, length);
  output_->PutKnownText({text, text});
  FlushIfLarge();
}

escapes::TerminalState Console::ScreenState() const {
  const Screen& screen = screen_->screen;
  const Position p = screen.position();
  return screen.State(in_entry_ ? editor_.EndOnScreen().value_or(p) : p, editor_.function_key_line());
}

void Console::PublishScreen() const {
  if (screen_) platform::PublishScreen(screen_->channel, ScreenState());
}

void Console::Flush(bool act_on_signals) {
  if (screen_ && !screen_->screen.pending().empty()) {
    platform::WriteScreen(screen_->channel, screen_->screen.pending(), ScreenState());
    screen_->screen.Clear();
  } else {
    PublishScreen();
  }
  if (stream_ && !stream_->pending().empty()) {
    stream_sink_->Write(stream_->pending());
    stream_->Clear();
  }
  if (act_on_signals && !handling_signals_ && platform::EventsPending()) HandleSignals();
}

// ---- Signals: stop, continue, resize ----------------------------------------

void Console::HandleSignals() {
  if (handling_signals_) return;
  handling_signals_ = true;
  const unsigned events = platform::TakeEvents();
  Flush();
  if (events & platform::kStopAsked) {
    if (screen_) {
      TakeLateCursorStyle();
      screen_->screen.Restore(ScreenState(), false);
      Flush(false);
    }
    platform::StopHere();
    // The SIGCONT that continued the program is part of this stop.
    platform::TakeEvents();
    if (screen_) TakeScreenAgain();
  } else {
    if (events & platform::kContinued) {
      // Continued without a stop of its own (a burst of SIGCONT, or SIGSTOP from
      // outside): the settings again, and the screen set up where it stands.
      platform::RetakeConsole();
      if (screen_) screen_->screen.SetUp();
    }
    if ((events & platform::kResized) && screen_) TakeNewSize();
  }
  Flush();
  handling_signals_ = false;
}

void Console::TakeScreenAgain() {
  Screen& screen = screen_->screen;
  const platform::WindowSize size = platform::ConsoleSize();
  // The shell has written lines meanwhile: where the cursor stands now.
  screen.TakeAgain(size.columns, size.lines, input_->FindCursor());
  if (editor_.function_key_line()) screen.DrawFunctionKeyLine(true);
  if (in_entry_) {
    screen.PutText(prompt_);
    editor_.Redraw();
  }
}

void Console::TakeNewSize() {
  Screen& screen = screen_->screen;
  const platform::WindowSize size = platform::ConsoleSize();
  if (size.columns == screen.width() && (screen.relative() || size.lines == screen.height())) return;
  if (screen.relative()) {
    screen.Retake(size.columns, screen.height(), screen.position());
    return;
  }
  // Where the dialogue is written again from: the prompt's start in an entry, the
  // output position otherwise.
  const Position from = in_entry_ ? editor_.PositionBefore(prompt_.size()) : screen.position();
  screen.TakeNewSize(size.columns, size.lines, from, input_->FindCursor());
  if (in_entry_) {
    screen.PutText(prompt_);
    editor_.Redraw();
  }
  if (editor_.function_key_line()) screen.DrawFunctionKeyLine(true);
}

void Console::FlushLarge() {
  if (screen_ && screen_->screen.pending().size() >= kLargeOutput) Flush();
  // A long batch goes out in whole blocks: a file takes writes that keep its pages
  // whole at half the system's time of ragged ones. The rest waits for the next.
  if (stream_ && stream_->pending().size() >= kLargeOutput) {
    const std::size_t whole = stream_->pending().size() / kLargeOutput * kLargeOutput;
    stream_sink_->Write(stream_->pending().substr(0, whole));
    stream_->Drop(whole);
  }
}

void Console::Restart() {
  Flush(false);
  // Everything was written: the line end that brings the column back is dropped.
  if (stream_) {
    stream_->NewLine();
    stream_->Clear();
  }
  editor_ = LineEditor();
  prompt_ = {};
  in_entry_ = false;
}

void Console::RestoreScreen() {
  if (!screen_) return;
  TakeLateCursorStyle();
  screen_->screen.Restore(ScreenState(), true);
  Flush(false);
  platform::WithdrawScreen();
}

std::string Console::ProgramName() const {
  std::string name(module_name_, 8);
  name.erase(name.find_last_not_of(' ') + 1);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// ---- Number entry --------------------------------------------------------

float Console::InputNumber(const Text& prompt) {
  for (;;) {
    // A line whole in the input is taken before its prompt is written, which only
    // the buffer sees: both go out in one append.
    std::string_view line;
    if (whole_entries_ && input_->TakeWholeLine(line)) {
      stream_->PutPromptAndEntryLine(prompt, line);
    } else {
      WriteText(prompt);
      line = ReadAndEcho(prompt);
    }
    EntryResult result = ConvertEntryInRun(line);
    if (result.fault == EntryFault::None) return result.value;
    if (result.fault == EntryFault::Overflow || result.fault == EntryFault::TypeMismatch) {
      NewLine();
      WriteText(
          ErrorMessage(result.fault == EntryFault::Overflow ? ErrorCode::Overflow : ErrorCode::TypeMismatch));
    }
    NewLine();
    WriteText("Redo from start");
    NewLine();
  }
}

std::string_view Console::ReadAndEcho(std::string_view prompt) {
  if (shown_through_pipe_ && screen_) {
    // Another program shows the stream on the terminal: the echo starts where that
    // program's copy of the prompt leaves the terminal's cursor.
    const int written = stream_->column() - 1, width = screen_->screen.width();
    screen_->screen.SetColumn(written == 0 ? 1 : (written - 1) % width + 2);
  }
  prompt_ = prompt;
  in_entry_ = true;
  const std::string_view line = ReadEntry();
  in_entry_ = false;
  prompt_ = {};
  if (terminal_echoes_entries_) {
    stream_->LineEndedByTerminal();
  } else {
    output_->PutEntry(line);
    // The keyboard user saw the entry on the screen and sees its line end too; when
    // the program that takes the output shows it, its copy of the entry and of the
    // line end goes over the echo.
    if (input_->typed() && screen_ && stream_) {
      if (shown_through_pipe_)
        editor_.MoveToStart();
      else
        screen_->screen.NewLine();
    }
    NewLine();
  }
  return line;
}

std::string_view Console::ReadEntry() {
  const bool typed = input_->typed();
  editor_.Start(typed ? screen() : output_screen());
  // With stream output nothing is shown while the line is read: a line that is all
  // there may be taken as it stands.
  bool whole_line = !output_screen();
  bool line_begun = false;
  for (;;) {
    InputEvent event = input_->NextInEntry(whole_line, false);
    if (event.kind == InputEvent::Kind::Idle) {
      BeforeWait(true);
      event = input_->NextInEntry(whole_line, true);
    }
    switch (event.kind) {
      case InputEvent::Kind::Line: return event.line;
      case InputEvent::Kind::Key:
        whole_line = false;
        line_begun = true;
        if (Apply(event.key)) {
          editor_.HideCursor();
          editor_.MoveToEnd();
          return editor_.text();
        }
        break;
      case InputEvent::Kind::End:
        // A last line without a line end still counts, also when its bytes left it
        // empty ("1", backspace); only no line at all is the end of the input.
        if (!line_begun) FatalError(static_cast<int>(ErrorCode::InputPastEnd), event.where);
        editor_.MoveToEnd();
        return editor_.text();
      case InputEvent::Kind::Signal: AfterSignal(true); break;
      case InputEvent::Kind::Idle: break;
    }
  }
}

bool Console::Apply(Key key) {
  const LineEditor::Step step = editor_.Feed(key);
  if (step.bell) Beep();
  if (step.outcome == LineEditor::Outcome::Break) {
    editor_.HideCursor();
    editor_.MoveToEnd();
    BreakProgram();
  }
  return step.outcome == LineEditor::Outcome::Enter;
}

void Console::TakeLateCursorStyle() {
  int style;
  if (screen_ && input_->TakeCursorStyle(style) && screen_->screen.start_style() < 0 &&
      !screen_->screen.linux_console())
    screen_->screen.SetStartStyle(style);
}

void Console::BeforeWait(bool in_entry) {
  TakeLateCursorStyle();
  if (input_->typed()) {
    // The cursor stays shown while a key's echo is written: the echo goes out in one
    // write, and hiding and showing it again for each key would cost more than the
    // echo itself.
    if (in_entry) editor_.ShowCursor();
    Flush(false);
  } else if (input_->file()) {
    FlushIfLarge();
  } else {
    // Whoever answers the prompts may wait for them.
    Flush();
  }
}

void Console::AfterSignal(bool in_entry) {
  HandleSignals();
  if (in_entry && input_->typed()) editor_.ShowCursor();
}

std::string Console::InputKey() {
  for (;;) {
    InputEvent event = input_->NextAnswer(false);
    if (event.kind == InputEvent::Kind::Idle) {
      BeforeWait(false);
      event = input_->NextAnswer(true);
    }
    if (event.kind == InputEvent::Kind::End)
      FatalError(static_cast<int>(ErrorCode::InputPastEnd), event.where);
    if (event.kind == InputEvent::Kind::Signal) AfterSignal(false);
    if (event.kind != InputEvent::Kind::Key) continue;
    if (terminal_echoes_entries_) stream_->LineEndedByTerminal();  // the answer was a typed line
    return std::string(1, event.key.IsChar() ? static_cast<char>(event.key.code) : '\0');
  }
}

// ---- The ends of a run -----------------------------------------------------

void Console::FatalError(int code, CodePlace where) {
  std::string message(ErrorMessage(code));
  message += " in module ";
  message.append(module_name_, 8);
  message += " at address ";
  AppendHex4(message, where.file & 0xFFFF);
  message += ':';
  AppendHex4(message, where.line & 0xFFFF);
  NewLine();
  output_->PutText(message);
  NewLine();
  End({EndKind::Fatal, 255, static_cast<ErrorCode>(code), where});
}

void Console::BreakProgram() {
  input_->DiscardTypedAhead();
  output_->PutText("*Break*");
  End({EndKind::Break, 0, ErrorCode::None, {0, 0}});
}

void Console::EndProgram() { End({EndKind::Normal, 0, ErrorCode::None, {0, 0}}); }

void Console::End(const RunEnd& end) {
  in_entry_ = false;  // a break ends the entry: the end is after "*Break*"
  input_->Leave(end.kind);
  ending_->Finish(*this, end);
  std::abort();  // an ending returned: never
}

void ProgramEnding::Finish(Console& console, const RunEnd& end) {
  if (end.kind != EndKind::Normal && console.return_prompt()) {
    console.NewLine();
    console.WriteText("Press any key to return to system");
    // The keys typed before the prompt appears are not the answer.
    console.input().DiscardTypedAhead();
    console.Flush();
    platform::Pause();
    console.input().AwaitAnyKey();
    console.NewLine();
  }
  console.Flush();
  console.RestoreScreen();
  platform::CloseConsole();
  // The run went on as if its output had been written; a script learns otherwise.
  if (const std::string failure = console.OutputFailure(); !failure.empty()) {
    const auto [language, encoding] = platform::UserMessages();
    platform::WriteError(Encode(console.ProgramName() +
                                    Say(language, ": standard output: ", ": стандартный вывод: ") + failure +
                                    std::string(platform::StreamLineEnd()),
                                encoding));
    std::_Exit(1);
  }
  std::_Exit(end.status);
}

void RecordingEnding::Finish(Console& console, const RunEnd& end) {
  console.Flush();
  throw RunEnded{end};
}

}  // namespace console
