// Keyboard and stream input: number entry and the single-key answer.
#include <unistd.h>

#include "console"
#include "entry_conversion.h"
#include "runtime.h"
#include "terminal.h"

namespace console {
namespace {

using detail::Runtime;
using detail::State;

constexpr std::size_t kBlock = 1 << 16;
// A lone ESC is the Esc key when nothing follows within this time.
constexpr int kEscapeWaitMs = 30;

// ---- Keyboard ------------------------------------------------------------

// The next key from the console; the end of its input ends the run.
Key ReadKeyboard(Runtime& s) {
  Key key;
  for (;;) {
    if (s.keys.Next(key)) return key;
    char buffer[4096];
    long n;
    if (s.keys.Incomplete()) {
      n = terminal::ReadSome(STDIN_FILENO, buffer, sizeof buffer, kEscapeWaitMs);
      if (n < 0) {
        s.keys.Expire();
        continue;
      }
    } else {
      detail::Flush();
      n = terminal::ReadSome(STDIN_FILENO, buffer, sizeof buffer, -1);
    }
    if (n == 0) FatalError(62);
    s.keys.Feed({buffer, static_cast<std::size_t>(n)});
  }
}

// ---- Stream --------------------------------------------------------------

// Makes at least `want` bytes available when standard input has them. False when
// fewer are left.
bool Fill(Runtime& s, std::size_t want) {
  while (s.input.size() - s.input_pos < want && !s.input_ended) {
    if (s.input_pos > 0) {
      s.input.erase(0, s.input_pos);
      s.input_pos = 0;
    }
    // Whoever answers the prompts may wait for them.
    detail::Flush();
    std::size_t have = s.input.size();
    s.input.resize(have + kBlock);
    long n = terminal::ReadSome(STDIN_FILENO, s.input.data() + have, kBlock, -1);
    s.input.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n <= 0) s.input_ended = true;
  }
  return s.input.size() - s.input_pos >= want;
}

enum class StreamItem { Key, LineEnd, End };

// One character of standard input as a key. CR, LF and CR LF are each one line end.
StreamItem ReadStream(Runtime& s, Key& key) {
  if (!Fill(s, 1)) return StreamItem::End;
  auto b = static_cast<unsigned char>(s.input[s.input_pos++]);
  if (b == '\r') {
    if (Fill(s, 1) && s.input[s.input_pos] == '\n') ++s.input_pos;
    return StreamItem::LineEnd;
  }
  if (b == '\n') return StreamItem::LineEnd;
  if (b < 0x80 || s.encoding == Encoding::Cp866) {
    key = Key::Char(b);
    return StreamItem::Key;
  }
  // A UTF-8 character: one key, decoded as the keyboard decodes it.
  --s.input_pos;
  Fill(s, 4);
  std::string_view rest(s.input.data() + s.input_pos, s.input.size() - s.input_pos);
  s.input_pos += DecodeTypedCharacter(rest, true, s.encoding, key);
  return StreamItem::Key;
}

// ---- Number entry --------------------------------------------------------

// Feeds one key to the editor. True at Enter; a break ends the run.
bool Apply(LineEditor& editor, Key key) {
  LineEditor::Step step = editor.Feed(key);
  if (step.bell) Beep();
  if (step.outcome == LineEditor::Outcome::Break) {
    editor.MoveToEnd();
    BreakProgram();
  }
  return step.outcome == LineEditor::Outcome::Enter;
}

// Reads one entry line with the editor. Returns at Enter; a break or the end of
// the input ends the run.
const std::string& ReadEntry(Runtime& s) {
  LineEditor& editor = s.editor;
  if (s.keyboard_input) {
    editor.Start(&*s.screen);
    for (;;) {
      Key key;
      if (!s.keys.Next(key)) {
        editor.ShowCursor();
        key = ReadKeyboard(s);
        editor.HideCursor();
      }
      if (Apply(editor, key)) break;
    }
  } else {
    // Shown on the screen as if typed; with stream output nothing is shown.
    editor.Start(s.screen_output ? &*s.screen : nullptr);
    bool line_begun = false;
    for (;;) {
      Key key;
      StreamItem item = ReadStream(s, key);
      if (item == StreamItem::End) {
        // A last line without a line end still counts, also when its bytes left it
        // empty ("1", backspace); only no line at all is the end of the input.
        if (!line_begun) FatalError(62);
        break;
      }
      line_begun = true;
      if (item == StreamItem::LineEnd) key = Key::Char('\r');
      if (Apply(editor, key)) break;
    }
  }
  editor.MoveToEnd();
  return editor.text();
}

}  // namespace

float InputNumber(std::string_view prompt) {
  auto& s = State();
  for (;;) {
    WriteText(prompt);
    const std::string& line = ReadEntry(s);
    if (!s.screen_output) {
      // The stream holds each prompt followed by its entry; the keyboard user saw
      // the entry and sees the line end too.
      s.stream->PutText(line);
      if (s.keyboard_input) s.screen->NewLine();
    }
    NewLine();
    EntryResult result = ConvertEntry(line);
    if (result.fault == EntryFault::None) return result.value;
    if (result.fault == EntryFault::Overflow || result.fault == EntryFault::TypeMismatch) {
      NewLine();
      WriteText(result.fault == EntryFault::Overflow ? "Overflow" : "Type mismatch");
    }
    NewLine();
    WriteText("Redo from start");
    NewLine();
  }
}

std::string InputKey() {
  auto& s = State();
  if (s.keyboard_input) {
    Key key = ReadKeyboard(s);
    return std::string(1, key.IsChar() ? static_cast<char>(key.code) : '\0');
  }
  // Stream input: the first character of the next line; the rest of that line and
  // its line end are dropped. An empty line answers with CR, which is not "0".
  Key key;
  StreamItem item = ReadStream(s, key);
  if (item == StreamItem::End) FatalError(62);
  if (item == StreamItem::LineEnd) return std::string(1, '\r');
  std::string answer(1, key.IsChar() ? static_cast<char>(key.code) : '\0');
  Key rest;
  while (ReadStream(s, rest) == StreamItem::Key) {
  }
  return answer;
}

}  // namespace console
