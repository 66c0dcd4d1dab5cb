// The terminal screen as the program writes it, and the byte stream of standard
// output. Both are plain models that append the bytes to send to a buffer; the
// terminal layer writes that buffer in one system call when the program waits.
//
// Escape sequences sent to the terminal:
//   CUP     cursor position          ESC [ line ; column H
//   EL      erase line               ESC [ 2 K
//   DECSTBM scrolling region         ESC [ top ; bottom r      (ESC [ r resets it)
//   DECTCEM cursor shown / hidden    ESC [ ? 25 h  /  ESC [ ? 25 l
//   DECSCUSR cursor shape            ESC [ n SP q  (0 default, 1 block, 3 underline)
//   Linux console cursor shape       ESC [ ? n c   (0 default, 2 underline, 4 lower half)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cp866.h"

namespace console {

struct Position {
  int line;    // 1 to H
  int column;  // 1 to W + 1; W + 1 means the line is full
  friend constexpr bool operator==(Position, Position) = default;
};

enum class CursorShape : std::uint8_t { Underline, Block };

class Screen {
 public:
  struct Options {
    Encoding encoding = Encoding::Utf8;
    bool linux_console = false;  // TERM=linux: its own cursor-shape sequence
  };

  // A screen of `width` x `height` with the output position at `start`. A start on
  // the bottom line moves to line H - 1, and lines 1 to H - 1 scroll up once just
  // before the first character is shown. Writes nothing.
  Screen(int width, int height, Position start, Options options);

  int width() const { return width_; }
  int height() const { return height_; }
  Position position() const { return position_; }
  // How many times lines 1 to H - 1 have scrolled up so far.
  long scrolls() const { return scrolls_; }

  // Character writing: the character goes to the output position and the column
  // advances; at column W + 1 a NewLine comes first. Control codes show their
  // graphic forms.
  void PutChar(std::uint8_t c);
  void PutText(std::string_view text);

  // Column 1 of the next line; on line H - 1, lines 1 to H - 1 scroll up instead.
  void NewLine();

  // The bell: moves nothing.
  void Bell();

  // Moves the output position and the terminal's cursor. `p.column` may be W + 1
  // (the terminal's cursor then stands in column W).
  void MoveTo(Position p);

  // Redraws line H: fields of eight columns numbered 1 to W / 8 when `on`, blanks
  // otherwise. The output position does not move.
  void DrawFunctionKeyLine(bool on);

  void ShowCursor(CursorShape shape);
  void HideCursor();
  // The cursor visible in the terminal's own default shape.
  void RestoreCursor();
  // Whether the program shows the cursor now, and in which shape.
  bool cursor_shown() const { return cursor_shown_; }
  CursorShape cursor_shape() const { return cursor_shape_; }

  // Bytes not yet sent to the terminal. The terminal layer takes and clears them.
  std::string& pending() { return out_; }

 private:
  void EmitCursorPosition(int line, int column);
  void ScrollIfStartedOnBottomLine();

  int width_;
  int height_;
  Position position_;
  Options options_;
  bool scroll_before_first_char_ = false;
  bool cursor_shown_ = false;
  CursorShape cursor_shape_ = CursorShape::Underline;
  long scrolls_ = 0;
  std::string out_;
};

// Standard output as a byte stream: no width limits a line, the line end is LF.
class Stream {
 public:
  explicit Stream(Encoding encoding) : encoding_(encoding) {}

  // The column the next character would take, from 1.
  int column() const { return column_; }

  void PutChar(std::uint8_t c);
  void PutText(std::string_view text);
  void NewLine();
  void Bell();

  std::string& pending() { return out_; }

 private:
  Encoding encoding_;
  int column_ = 1;
  std::string out_;
};

}  // namespace console
