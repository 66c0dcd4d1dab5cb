// The terminal screen as the program writes it, and the byte stream of standard
// output. Both are plain models that append the bytes to send to a buffer; the
// terminal layer writes that buffer in one system call when the program waits.
//
// The sequences are in escapes.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "control_codes.h"
#include "cp866.h"
#include "escapes.h"

namespace console {

struct Position {
  int line;    // 1 to H
  int column;  // 1 to W + 1; W + 1 means the line is full
  friend constexpr bool operator==(Position, Position) = default;
};

using escapes::Cursor;

// Where the dialogue's text goes, the screen or the stream: the fit rule of the
// console needs the column and the width of a line.
class TextOutput {
 public:
  virtual ~TextOutput() = default;
  virtual int column() const = 0;
  virtual int line_width() const = 0;
  virtual void PutText(std::string_view text) = 0;
  // A text known when the program was built: where its UTF-8 form is what goes
  // out, it is written as it stands.
  virtual void PutKnownText(const Text& text) { PutText(text.cp866); }
  virtual void NewLine() = 0;
  virtual void Bell() = 0;
  // A typed entry line, after it was read: the screen shows it already (the editor
  // echoed it); the stream gets it after its prompt.
  virtual void PutEntry(std::string_view line) = 0;
};

class Screen final : public TextOutput {
 public:
  struct Options {
    Encoding encoding = Encoding::Utf8;
    bool linux_console = false;  // TERM=linux: its own cursor-shape sequence
    // The dialogue reaches the terminal through another program (`| tee log`) and
    // this screen only echoes the entries where the terminal's cursor is: relative
    // moves only, no scrolling region and no function-key line. Its line numbers
    // count from wherever it started.
    bool relative = false;
    // The cursor style the terminal named at the start (DECSCUSR 0 to 6), or -1.
    int start_style = -1;
    // The terminal deletes and inserts characters in a line (DCH, ICH).
    bool edit_characters = true;
  };

  // A screen of `width` x `height` with the output position at `start`. A start on
  // the bottom line moves to line H - 1, and lines 1 to H - 1 scroll up once just
  // before the first character is shown. Writes nothing.
  Screen(int width, int height, Position start, Options options);

  int width() const { return width_; }
  int height() const { return height_; }
  Position position() const { return position_; }
  int column() const override { return position_.column; }
  int line_width() const override { return width_; }
  // How many times lines 1 to H - 1 have scrolled up so far.
  long scrolls() const { return scrolls_; }

  // Character writing: the character goes to the output position and the column
  // advances; at column W + 1 a NewLine comes first. Control codes show their
  // graphic forms.
  void PutChar(std::uint8_t c);
  void PutText(std::string_view text) override;

  // Column 1 of the next line; on line H - 1, lines 1 to H - 1 scroll up instead.
  void NewLine() override;

  // The bell: moves nothing.
  void Bell() override;
  void PutEntry(std::string_view) override {}

  // Moves the output position and the terminal's cursor. `p.column` may be W + 1
  // (the terminal's cursor then stands in column W). Sends the shortest move, and
  // none when the terminal's cursor stands there already.
  void MoveTo(Position p);

  // Redraws line H: fields of eight columns numbered 1 to 10 (as far as W allows)
  // when `on`, blanks otherwise. The output position does not move.
  void DrawFunctionKeyLine(bool on);

  // Erases from the output position to the end of the screen.
  void EraseBelow();

  // At the output position, which stays: deletes `n` characters, the rest of the
  // line moving left and blanks coming in at its end; or inserts `n` blanks, the
  // rest moving right and its last characters lost. The position must be a cell
  // (column 1 to W) that the terminal's cursor stands on.
  void DeleteChars(int n);
  void InsertBlanks(int n);

  // `shape` is Underline or Block. Each sends only what changes.
  void ShowCursor(Cursor shape);
  void HideCursor();
  // Whether the program shows the cursor now, and in which shape.
  Cursor cursor() const { return cursor_; }
  bool linux_console() const { return options_.linux_console; }
  // Whether a shape has ever been sent.
  bool shape_changed() const { return shape_changed_; }
  int start_style() const { return options_.start_style; }
  // The terminal named its cursor style late: restored at the end all the same.
  void SetStartStyle(int style) { options_.start_style = style; }
  bool relative() const { return options_.relative; }
  // Whether DeleteChars and InsertBlanks may be used: the terminal has them, and
  // the screen's lines are its own (not another program's).
  bool edits_characters() const { return options_.edit_characters && !options_.relative; }

  // The terminal was changed behind the program's back (stopped and continued,
  // resized): the cursor stands at `found`, hidden; the window is `width` x `height`.
  // A position on the bottom line moves to line H - 1, as at the start. Nothing is
  // sent; the next move is absolute and the next shown cursor sends its shape. A
  // relative screen takes only the width.
  void Retake(int width, int height, Position found);
  // Relative screens: the terminal's cursor stands in `column` of the line where
  // the output position is (another program wrote the line meanwhile).
  void SetColumn(int column);

  // What giving the terminal back and setting it up again need to know, as the
  // screen stands now: `end` is where the text written so far ends (after an entry
  // being edited), `function_key_line` whether that line is shown.
  escapes::TerminalState State(Position end, bool function_key_line) const;
  escapes::TerminalState State() const { return State(position_, false); }

  // Sets the terminal up for the program: the scrolling region, the cursor where the
  // screen stands, shown or hidden as the program shows it.
  void SetUp() { escapes::AppendSetUp(out_, State()); }
  // Gives the terminal back as `state` says (see escapes::AppendRestore).
  void Restore(const escapes::TerminalState& state, bool at_end) {
    escapes::AppendRestore(out_, state, at_end);
  }
  // After a stop: the window is `width` x `height` and the cursor stands at `found`,
  // or where the screen left it when the terminal did not say. The region and the
  // hidden cursor are set again, and the output goes on at column 1 of a fresh line.
  void TakeAgain(int width, int height, std::optional<Position> found);
  // After a resize to `width` x `height`: the terminal's cursor stands at `found`
  // (when the terminal said so), and what stood from `from` on is erased, to be
  // written again from there: `from` is where that text began before the resize,
  // and moves with the cursor (a start that went off the top becomes line 1).
  void TakeNewSize(int width, int height, Position from, std::optional<Position> found);

  // Bytes not yet sent, for the runtime to write; then Clear.
  std::string_view pending() const { return out_; }
  void Clear() { out_.clear(); }

 private:
  void EmitCursorPosition(int line, int column);
  void ScrollIfStartedOnBottomLine();

  int width_;
  int height_;
  Position position_;
  Options options_;
  bool scroll_before_first_char_ = false;
  bool position_known_ = true;  // the terminal's cursor stands at position_
  Cursor cursor_ = Cursor::Hidden;
  Cursor shape_sent_ = Cursor::Hidden;  // the last shape sent; Hidden: none yet
  long scrolls_ = 0;
  bool shape_changed_ = false;
  std::string out_;
};

// Standard output as a byte stream: no width limits a line, the line end is LF.
// Its lines are laid out for the width the dialogues are written for, whatever
// terminal the program was started from.
class Stream final : public TextOutput {
 public:
  static constexpr int kWidth = 80;

  // `line_end`: what NewLine writes, the platform's convention (LF, or CR LF).
  explicit Stream(Encoding encoding, std::string_view line_end = "\n")
      : encoding_(encoding), line_end_size_(line_end.size() > 1 ? 2 : 1) {
    std::memcpy(line_end_, line_end.data(), line_end_size_);
  }

  // The column the next character would take, from 1; it can lie past kWidth + 1.
  int column() const override { return column_; }
  int line_width() const override { return kWidth; }

  void PutChar(std::uint8_t c);
  void PutText(std::string_view text) override;
  // The three that every result line takes are inline, for the Console's calls on
  // a Stream it knows to be one.
  void PutKnownText(const Text& text) override {
    // The UTF-8 form of a literal is the stream's encoding of it: the literals hold
    // no control codes, whose stream form would differ from the screen's.
    if (encoding_ != Encoding::Utf8 || text.utf8.empty()) return PutText(text.cp866);
    Append(text.utf8);
    column_ += static_cast<int>(text.cp866.size());
  }
  void NewLine() override { EndLineAt(Reserve(2)); }
  // A text and the line end after it, in one append: a result line's unit.
  void PutKnownTextLine(const Text& text) {
    if (encoding_ != Encoding::Utf8 || text.utf8.empty()) {
      PutKnownText(text);
      return NewLine();
    }
    const std::size_t n = text.utf8.size();
    char* p = Reserve(n + 2);
    Copy(p, text.utf8.data(), n);
    EndLineAt(p + n);
  }
  void Bell() override {
    *Reserve(1) = static_cast<char>(control::kBell);
    ++end_;
  }
  void PutEntry(std::string_view line) override {
    // A typed number is ASCII, in the stream its own encoding: copied as it stands.
    bool ascii = true;
    for (char c : line) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (!ascii && encoding_ != Encoding::Cp866) return PutText(line);
    Append(line);
    column_ += static_cast<int>(line.size());
  }
  // An entry of printable ASCII characters and its line end, in one append.
  void PutEntryLine(std::string_view printable) {
    char* p = Reserve(printable.size() + 2);
    Copy(p, printable.data(), printable.size());
    EndLineAt(p + printable.size());
  }
  // A prompt, the entry taken for it and the line end, in one append.
  void PutPromptAndEntryLine(const Text& prompt, std::string_view printable) {
    if (encoding_ != Encoding::Utf8 || prompt.utf8.empty()) {
      PutKnownText(prompt);
      return PutEntryLine(printable);
    }
    const std::size_t n = prompt.utf8.size();
    char* p = Reserve(n + printable.size() + 2);
    Copy(p, prompt.utf8.data(), n);
    Copy(p + n, printable.data(), printable.size());
    EndLineAt(p + n + printable.size());
  }
  // Room for `count` more bytes, for a caller that forms them in place;
  // TakeAscii then takes the first `count` of them, ASCII characters.
  char* Room(std::size_t count) { return Reserve(count); }
  void TakeAscii(std::size_t count) {
    end_ += count;
    column_ += static_cast<int>(count);
  }
  // The terminal's own echo of a typed line ended the line (a line terminal).
  void LineEndedByTerminal() { column_ = 1; }

  // Bytes not yet sent. The runtime takes them, all or the first `count`.
  std::string_view pending() const { return {bytes_.get(), static_cast<std::size_t>(end_ - bytes_.get())}; }
  void Clear() { end_ = bytes_.get(); }
  void Drop(std::size_t count);

 private:
  // Room for `count` more bytes.
  char* Reserve(std::size_t count) {
    if (static_cast<std::size_t>(limit_ - end_) < count) [[unlikely]]
      Grow(count);
    return end_;
  }
  void Grow(std::size_t count);
  // The line end written at `p`, the end of the bytes (room for two reserved): LF,
  // or CR LF, both bytes copied, one or two taken.
  void EndLineAt(char* p) {
    std::memcpy(p, line_end_, 2);
    end_ = p + line_end_size_;
    column_ = 1;
  }
  // The program's texts are a few dozen bytes each: copied in pieces of 16, the
  // last one overlapping, they cost less than a call of memcpy (3 % of a batch's
  // time, measured).
  // A shorter one (a unit, an entry) in two overlapping pieces of 8, 4 or 1 bytes:
  // memcpy of a length it learns only when called costs a call.
  static void Copy(char* to, const char* from, std::size_t n) {
    if (n < 16) return CopyShort(to, from, n);
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  }
  static void CopyShort(char* to, const char* from, std::size_t n) {
    if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  void Append(std::string_view bytes) {
    if (bytes.empty()) return;
    Copy(Reserve(bytes.size()), bytes.data(), bytes.size());
    end_ += bytes.size();
  }

  Encoding encoding_;
  char line_end_[2] = {};  // LF, or CR LF
  std::size_t line_end_size_;
  int column_ = 1;
  // A batch writes a great many short pieces: a plain buffer takes each with a
  // copy and a check of the room.
  std::unique_ptr<char[]> bytes_;
  char* end_ = nullptr;    // the end of the bytes not yet sent
  char* limit_ = nullptr;  // the end of the buffer
};

}  // namespace console
