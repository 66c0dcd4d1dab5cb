// The Console: console output with its fit rule, number entry over the chosen
// input, and the ends of a run handed to the chosen ending.
#include "runtime.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "console"
#include "entry_conversion.h"
#include "number_format.h"

namespace console {
namespace {

Console* g_active = nullptr;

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

Console& ActiveConsole() {
  if (!g_active) StartProgram("");
  return *g_active;
}

bool AnyConsoleActive() { return g_active != nullptr; }

Console* Activate(Console* console) { return std::exchange(g_active, console); }

Console::Console(Parts parts)
    : screen_(std::move(parts.screen)),
      stream_(std::move(parts.stream)),
      stream_sink_(std::move(parts.stream_sink)),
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
}

// ---- Output --------------------------------------------------------------

// An item that does not fit in the columns left starts a new line; at column 1 it
// is written where it stands, however long. Signed: a stream column can lie past
// W + 1, and then no item fits.
void Console::Fit(std::size_t length) {
  int column = output_->column();
  if (column != 1 && static_cast<long long>(length) > output_->line_width() - column + 1) NewLine();
}

void Console::PrintText(const Text& text) {
  if (text.cp866.empty() || discarding_) return;
  Fit(text.cp866.size());
  output_->PutKnownText(text);
}

void Console::PrintTextLine(const Text& text) {
  PrintText(text);
  NewLine();
}

void Console::PrintNumber(float value) {
  if (discarding_) return;
  char item[kMaxNumberText + 1];
  std::size_t length = FormatNumberTo(value, item);
  item[length++] = ' ';
  Fit(length);
  // ASCII alone: the item is its own UTF-8 form.
  const std::string_view text(item, length);
  output_->PutKnownText({text, text});
  FlushIfLarge();
}

void Console::PrintNumberLine(float value) {
  PrintNumber(value);
  NewLine();
}

void Console::WriteText(const Text& text) { output_->PutKnownText(text); }

void Console::NewLine() { output_->NewLine(); }

void Console::Beep() { output_->Bell(); }

escapes::TerminalState Console::ScreenState() const {
  const Screen& screen = screen_->screen;
  escapes::TerminalState state;
  Position p = screen.position();
  state.line = p.line;
  state.column = std::min(p.column, screen.width());
  state.height = screen.height();
  Position end = p;
  if (in_entry_) end = editor_.EndOnScreen().value_or(p);
  state.end_line = end.line;
  state.end_column = std::min(end.column, screen.width());
  state.end_mid_line = end.column != 1;
  state.start_style = screen.start_style();
  state.shape_changed = screen.shape_changed();
  state.function_key_line = editor_.function_key_line();
  state.linux_console = screen.linux_console();
  state.cursor = screen.cursor();
  state.relative = screen.relative();
  return state;
}

void Console::PublishScreen() const {
  if (screen_) platform::PublishScreen(screen_->channel, ScreenState());
}

void Console::Flush(bool act_on_signals) {
  if (screen_ && !screen_->screen.pending().empty()) {
    platform::WriteScreen(screen_->channel, screen_->screen.pending(), ScreenState());
    screen_->screen.pending().clear();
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
      std::string bytes;
      escapes::AppendRestore(bytes, ScreenState());
      platform::Write(screen_->channel, bytes);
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
      if (screen_) escapes::AppendSetUp(screen_->screen.pending(), ScreenState());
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
  const std::optional<Position> found = input_->FindCursor();
  screen.Retake(size.columns, size.lines, found.value_or(screen.position()));
  std::string& out = screen.pending();
  if (!screen.relative() && size.lines >= 3) escapes::AppendScrollingRegion(out, 1, size.lines - 1);
  out += escapes::kHideCursor;
  if (!screen.relative()) screen.MoveTo(screen.position());
  // A fresh line for the prompt and the entry.
  if (!found || found->column != 1) screen.NewLine();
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
  const Position before = screen.position();  // where the terminal's cursor stood
  // Where the dialogue is written again from: the prompt's start in an entry, the
  // output position otherwise; found again below by how far the cursor moved.
  Position from = in_entry_ ? editor_.PositionBefore(prompt_.size()) : before;
  Position at = input_->FindCursor().value_or(
      Position{std::min(before.line, size.lines), std::min(before.column, size.columns)});
  from.line += at.line - before.line;
  std::string& out = screen.pending();
  if (at.line >= size.lines && size.lines >= 2) {
    // The cursor on the new bottom line: everything goes up one line, out of the way
    // of the function-key line.
    out += escapes::kResetScrollingRegion;
    escapes::AppendCursorPosition(out, size.lines, 1);
    out += '\n';
    --at.line;
    --from.line;
  }
  if (size.lines >= 3) escapes::AppendScrollingRegion(out, 1, size.lines - 1);
  out += escapes::kHideCursor;
  if (from.line < 1) from = {1, 1};  // the start went off the top: the rest is written again
  if (from.column > size.columns) from = {from.line + 1, 1};
  from.line = std::min(from.line, std::max(size.lines - 1, 1));
  screen.Retake(size.columns, size.lines, from);
  // What stood from there on is laid out for the new width.
  screen.MoveTo(screen.position());
  screen.EraseBelow();
  if (in_entry_) {
    screen.PutText(prompt_);
    editor_.Redraw();
  }
  if (editor_.function_key_line()) screen.DrawFunctionKeyLine(true);
}

void Console::FlushIfLarge() {
  constexpr std::size_t kLarge = 1 << 16;
  if (screen_ && screen_->screen.pending().size() >= kLarge) Flush();
  // A long batch goes out in whole blocks: a file takes writes that keep its pages
  // whole at half the system's time of ragged ones. The rest waits for the next.
  if (stream_ && stream_->pending().size() >= kLarge) {
    const std::size_t whole = stream_->pending().size() / kLarge * kLarge;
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
  std::string bytes;
  escapes::AppendRestore(bytes, ScreenState(), true);
  platform::Write(screen_->channel, bytes);
  platform::WithdrawScreen();
}

// ---- Number entry --------------------------------------------------------

float Console::InputNumber(const Text& prompt) {
  for (;;) {
    WriteText(prompt);
    if (shown_through_pipe_ && screen_) {
      // Another program shows the stream on the terminal: the echo starts where that
      // program's copy of the prompt leaves the terminal's cursor.
      const int written = stream_->column() - 1, width = screen_->screen.width();
      screen_->screen.SetColumn(written == 0 ? 1 : (written - 1) % width + 2);
    }
    prompt_ = prompt;
    in_entry_ = true;
    const std::string_view line = input_->ReadEntry();
    in_entry_ = false;
    prompt_ = {};
    if (terminal_echoes_entries_) {
      stream_->LineEndedByTerminal();
    } else {
      output_->PutEntry(line);
      input_->EndEntryLine();
      NewLine();
    }
    EntryResult result = ConvertEntry(line);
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

std::string Console::InputKey() {
  std::string key = input_->ReadKey();
  if (terminal_echoes_entries_) stream_->LineEndedByTerminal();  // the answer was a typed line
  return key;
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
    console.Flush();
    platform::Pause();
    console.input().AwaitAnyKey();
    console.NewLine();
  }
  console.Flush();
  console.RestoreScreen();
  platform::CloseConsole();
  std::_Exit(end.status);
}

void RecordingEnding::Finish(Console& console, const RunEnd& end) {
  console.Flush();
  throw RunEnded{end};
}

}  // namespace console
