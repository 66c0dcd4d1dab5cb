// The two inputs: the keyboard through the key decoder, and a byte stream. Both
// edit the entry with the Console's line editor. Compiled as code file 1: the end
// of the input is a fatal error raised here.
#include <algorithm>
#include <cstring>

#include "runtime.h"

namespace console {
namespace {

constexpr std::size_t kBlock = 1 << 16;
// A lone ESC is the Esc key when nothing follows within this time.
constexpr int kEscapeWaitMs = 30;

[[noreturn]] void InputEnded(Console& console, unsigned line) {
  console.FatalError(static_cast<int>(ErrorCode::InputPastEnd), {CALC_CODE_FILE, line});
}

// Feeds one key to the editor. True at Enter; a break ends the run.
bool Apply(Console& console, Key key) {
  LineEditor& editor = console.editor();
  LineEditor::Step step = editor.Feed(key);
  if (step.bell) console.Beep();
  if (step.outcome == LineEditor::Outcome::Break) {
    editor.HideCursor();
    editor.MoveToEnd();
    console.BreakProgram();
  }
  return step.outcome == LineEditor::Outcome::Enter;
}

std::string OneCharacter(Key key) {
  return std::string(1, key.IsChar() ? static_cast<char>(key.code) : '\0');
}

// ---- Keyboard ------------------------------------------------------------

class KeyboardInput final : public Input {
 public:
  KeyboardInput(Console& console, KeyDecoder keys)
      : console_(console), keys_(std::move(keys)), own_screen_(console.output_screen() == nullptr) {}

  std::string_view ReadEntry() override {
    LineEditor& editor = console_.editor();
    editor.Start(console_.screen());
    editing_ = true;
    // The cursor stays shown while a key's echo is written: the echo goes out in one
    // write, and hiding and showing it again for each key would cost more than the
    // echo itself.
    for (;;) {
      Key key;
      if (!keys_.Next(key)) {
        editor.ShowCursor();
        key = Read();
      }
      if (Apply(console_, key)) break;
    }
    editing_ = false;
    editor.HideCursor();
    editor.MoveToEnd();
    return editor.text();
  }

  // The keyboard user saw the entry on the screen and sees its line end too; when
  // the program that takes the output shows it, its copy of the entry and of the
  // line end goes over the echo.
  void EndEntryLine() override {
    if (!own_screen_) return;
    if (console_.shown_through_pipe())
      console_.editor().MoveToStart();
    else
      console_.screen()->NewLine();
  }

  std::optional<Position> FindCursor() override { return QueryCursor(&keys_); }

  std::string ReadKey() override { return OneCharacter(Read()); }

  void DiscardTypedAhead() override {
    keys_.Clear();
    platform::DiscardTypedAhead(platform::Channel::Input);
  }

  void AwaitAnyKey() override {
    keys_.Clear();
    platform::DiscardTypedAhead(platform::Channel::Console);
    char key;
    platform::Read(platform::Channel::Input, &key, 1, -1);
    // Every byte that is already there or arrives within a moment: the rest of a
    // special key's sequence must not stay behind.
    char buffer[256];
    while (platform::Read(platform::Channel::Input, buffer, sizeof buffer, kEscapeWaitMs) > 0) {}
    platform::DiscardTypedAhead(platform::Channel::Input);
  }

 private:
  // The next key; the end of the keyboard's input ends the run.
  Key Read() {
    Key key;
    for (;;) {
      if (keys_.Next(key)) return key;
      char buffer[4096];
      long n;
      if (keys_.Incomplete()) {
        n = platform::Read(platform::Channel::Input, buffer, sizeof buffer, kEscapeWaitMs, true);
        if (n == -1) {
          keys_.Expire();
          continue;
        }
      } else {
        console_.Flush(false);
        n = platform::Read(platform::Channel::Input, buffer, sizeof buffer, -1, true);
      }
      if (n == platform::kWokenBySignal) {
        // A stop, continue or resize, acted on here, where the output is whole.
        console_.HandleSignals();
        if (editing_) console_.editor().ShowCursor();
        continue;
      }
      if (n == 0) InputEnded(console_, __LINE__);
      keys_.Feed({buffer, static_cast<std::size_t>(n)});
    }
  }

  Console& console_;
  KeyDecoder keys_;
  bool own_screen_;       // the screen is not the output: it gets the entry's line end itself
  bool editing_ = false;  // in number entry: the cursor is shown while waiting
};

// ---- Stream --------------------------------------------------------------

// A byte stream, acted on as its bytes arrive: a script that writes one line and
// waits for the next prompt gets it. What a line end or an answer leaves to skip
// (the LF of a CR LF, the rest of the answer's line) is skipped only when the
// next line is read.
class StreamInput final : public Input {
 public:
  StreamInput(Console& console, Encoding encoding, std::unique_ptr<ByteSource> source)
      : console_(console), encoding_(encoding), source_(std::move(source)), buffer_(new char[kBlock]) {}

  std::string_view ReadEntry() override {
    SkipPending();
    // With stream output nothing is shown while the line is read: a line of
    // printable characters that is all in the buffer is the entry as it stands.
    std::string_view line;
    if (!console_.output_screen() && TakePrintableLine(line)) return line;
    LineEditor& editor = console_.editor();
    // Shown on the screen as if typed; with stream output nothing is shown.
    editor.Start(console_.output_screen());
    bool line_begun = false;
    for (;;) {
      Key key;
      Item item = Next(key);
      if (item == Item::End) {
        // A last line without a line end still counts, also when its bytes left it
        // empty ("1", backspace); only no line at all is the end of the input.
        if (!line_begun) InputEnded(console_, __LINE__);
        break;
      }
      line_begun = true;
      if (item == Item::LineEnd) key = Key::Char('\r');
      if (Apply(console_, key)) break;
    }
    editor.MoveToEnd();
    return editor.text();
  }

  std::optional<Position> FindCursor() override { return QueryCursor(nullptr); }

  // The first character of the next line; the rest of that line and its line end
  // are skipped when the next line is read. An empty line answers with CR, which
  // is not "0".
  std::string ReadKey() override {
    SkipPending();
    Key key;
    Item item = Next(key);
    if (item == Item::End) InputEnded(console_, __LINE__);
    if (item == Item::LineEnd) return std::string(1, '\r');
    skip_line_ = true;
    return OneCharacter(key);
  }

  // From a file, the next reader goes on where this run stopped: at the start of
  // the line after the last one used, or right after a break.
  void Leave(EndKind kind) override {
    if (!source_->Seekable()) return;
    if (kind != EndKind::Break) SkipPending();
    source_->GiveBack(end_ - pos_);
    pos_ = end_;
  }

 private:
  enum class Item { Key, LineEnd, End };

  static constexpr std::size_t kBlock = 1 << 16;
  static constexpr std::size_t kLongestLine = 255;

  std::size_t Available() const { return end_ - pos_; }

  // Makes at least `want` bytes available when the source has them. False when
  // fewer are left.
  bool Fill(std::size_t want) {
    while (Available() < want && !ended_) {
      // Whoever answers the prompts may wait for them; a file waits for no one,
      // and only a long batch's output goes out.
      if (source_->Seekable())
        console_.FlushIfLarge();
      else
        console_.Flush();
      if (pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, Available());
        end_ -= pos_;
        pos_ = 0;
      }
      long n = source_->Read(buffer_.get() + end_, kBlock - end_);
      if (n <= 0)
        ended_ = true;
      else
        end_ += static_cast<std::size_t>(n);
    }
    return Available() >= want;
  }

  // What the last line end or answer left to skip, now that more is read.
  void SkipPending() {
    while (skip_line_) {
      if (!Fill(1)) return;
      char b = buffer_[pos_++];
      if (b == '\r' || b == '\n') {
        skip_line_ = false;
        skip_lf_ = b == '\r';
      }
    }
    if (skip_lf_) {
      if (!Fill(1)) return;
      if (buffer_[pos_] == '\n') ++pos_;
      skip_lf_ = false;
    }
  }

  // A whole line of printable ASCII characters (no more than an entry holds),
  // already in the buffer, with its line end. `line` lies in the buffer.
  bool TakePrintableLine(std::string_view& line) {
    const char* begin = buffer_.get() + pos_;
    const std::size_t n = std::min(Available(), kLongestLine + 1);
    std::size_t i = 0;
    while (i < n && static_cast<unsigned char>(begin[i] - 0x20) < 0x5F) ++i;
    if (i == n || (begin[i] != '\r' && begin[i] != '\n')) return false;
    line = std::string_view(begin, i);
    pos_ += i + 1;
    skip_lf_ = begin[i] == '\r';
    return true;
  }

  // One character of the input as a key. CR, LF and CR LF are each one line end.
  Item Next(Key& key) {
    SkipPending();
    if (!Fill(1)) return Item::End;
    auto b = static_cast<unsigned char>(buffer_[pos_]);
    if (b == '\r' || b == '\n') {
      ++pos_;
      skip_lf_ = b == '\r';
      return Item::LineEnd;
    }
    if (b < 0x80 || encoding_ == Encoding::Cp866) {
      ++pos_;
      key = Key::Char(b);
      return Item::Key;
    }
    // A UTF-8 character: one key, decoded as the keyboard decodes it, as soon as
    // its own bytes are in.
    for (;;) {
      std::string_view rest(buffer_.get() + pos_, Available());
      std::size_t used = DecodeTypedCharacter(rest, ended_, encoding_, key);
      if (used > 0) {
        pos_ += used;
        return Item::Key;
      }
      Fill(Available() + 1);
    }
  }

  Console& console_;
  Encoding encoding_;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<char[]> buffer_;  // read in blocks
  std::size_t pos_ = 0;             // the next byte
  std::size_t end_ = 0;             // the end of what was read
  bool ended_ = false;
  bool skip_lf_ = false;    // an LF right after the last CR belongs to that line end
  bool skip_line_ = false;  // the answer's line goes on to its line end
};

}  // namespace

std::unique_ptr<Input> MakeKeyboardInput(Console& console, KeyDecoder decoder) {
  return std::make_unique<KeyboardInput>(console, std::move(decoder));
}

std::unique_ptr<Input> MakeStreamInput(Console& console, Encoding encoding,
                                       std::unique_ptr<ByteSource> source) {
  return std::make_unique<StreamInput>(console, encoding, std::move(source));
}

}  // namespace console
