// The escape sequences the console sends to the terminal, in one place.
//
//   CUP      cursor position          ESC [ line ; column H
//   EL       erase line               ESC [ 2 K
//   DECSTBM  scrolling region         ESC [ top ; bottom r      (ESC [ r resets it)
//   DECTCEM  cursor shown / hidden    ESC [ ? 25 h  /  ESC [ ? 25 l
//   DECSCUSR cursor shape             ESC [ n SP q  (0 default, 1 block, 3 underline)
//   Linux console cursor shape        ESC [ ? n c   (0 default, 2 underline, 4 lower half)
//   DSR      cursor position report   ESC [ 6 n, answered by ESC [ line ; column R
//   DECRQSS  cursor style asked       ESC P $ q SP q ST, answered by ESC P 1 $ r n SP q ST
//            (ST, the string terminator: ESC and a backslash)
//   CUU CUD  cursor up / down n       ESC [ n A  /  ESC [ n B   (n left out for 1)
//   CUF CUB  cursor right / left n    ESC [ n C  /  ESC [ n D
//   ED       erase below              ESC [ J
//   ICH DCH  insert / delete n chars  ESC [ n @  /  ESC [ n P   (the rest of the line
//            moves right, where the last ones are lost / left, with blanks at the end)
//   CR, BS, LF                        column 1; one column left; one line down
//
// The formatters append to any sink with append(const char*, size_t): a std::string
// for the buffered screen, or FixedBuffer, which the signal handlers use because it
// neither allocates nor calls anything that is not async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console::escapes {

inline constexpr std::string_view kEraseLine = "\x1b[2K";
inline constexpr std::string_view kResetScrollingRegion = "\x1b[r";  // also homes the cursor
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kRequestCursorPosition = "\x1b[6n";
inline constexpr std::string_view kRequestCursorStyle = "\x1bP$q q\x1b\\";
inline constexpr std::string_view kEraseBelow = "\x1b[J";

inline constexpr std::string_view kCursorDefault = "\x1b[0 q";
inline constexpr std::string_view kCursorBlock = "\x1b[1 q";
inline constexpr std::string_view kCursorUnderline = "\x1b[3 q";
inline constexpr std::string_view kLinuxCursorDefault = "\x1b[?0c";
inline constexpr std::string_view kLinuxCursorUnderline = "\x1b[?2c";
inline constexpr std::string_view kLinuxCursorBlock = "\x1b[?4c";

// How the program shows the terminal's cursor.
enum class Cursor : std::uint8_t { Hidden, Underline, Block };

// The shape sequence of a shown cursor; Hidden gives the terminal's own default shape.
constexpr std::string_view ShapeSequence(Cursor cursor, bool linux_console) {
  switch (cursor) {
    case Cursor::Underline: return linux_console ? kLinuxCursorUnderline : kCursorUnderline;
    case Cursor::Block: return linux_console ? kLinuxCursorBlock : kCursorBlock;
    case Cursor::Hidden: break;
  }
  return linux_console ? kLinuxCursorDefault : kCursorDefault;
}

// A buffer that fills up to its size and then drops the rest.
struct FixedBuffer {
  char data[160];
  std::size_t size = 0;
  void append(const char* s, std::size_t n) {
    while (n-- > 0 && size < sizeof data) data[size++] = *s++;
  }
};

template <class Sink>
void Append(Sink& out, std::string_view s) {
  out.append(s.data(), s.size());
}

// A number in decimal digits; below 0 gives 0.
template <class Sink>
void AppendDecimal(Sink& out, int n) {
  char digits[12];
  int k = 0;
  if (n < 0) n = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  char ordered[12];
  for (int i = 0; i < k; ++i) ordered[i] = digits[k - 1 - i];
  out.append(ordered, static_cast<std::size_t>(k));
}

template <class Sink>
void AppendCursorPosition(Sink& out, int line, int column) {
  Append(out, "\x1b[");
  AppendDecimal(out, line);
  Append(out, ";");
  AppendDecimal(out, column);
  Append(out, "H");
}

// A relative move of `n` cells: 'A' up, 'B' down, 'C' right, 'D' left; and with
// the same form, 'P' and '@' delete and insert `n` characters at the cursor.
template <class Sink>
void AppendCursorMove(Sink& out, char direction, int n) {
  Append(out, "\x1b[");
  if (n != 1) AppendDecimal(out, n);
  out.append(&direction, 1);
}

template <class Sink>
void AppendScrollingRegion(Sink& out, int top, int bottom) {
  Append(out, "\x1b[");
  AppendDecimal(out, top);
  Append(out, ";");
  AppendDecimal(out, bottom);
  Append(out, "r");
}

// What giving the screen back and setting it up again need to know. The runtime keeps
// a copy up to date for the signal handlers after each flush.
struct TerminalState {
  int line = 1;  // where the terminal's cursor stands
  int column = 1;
  int height = 25;
  bool function_key_line = false;
  bool linux_console = false;
  Cursor cursor = Cursor::Hidden;
  // Where the text written so far ends (after the entry being edited), the column
  // at most W, and whether anything stands before it on its line: the end of the
  // run leaves the cursor there, on a fresh line.
  int end_line = 1;
  int end_column = 1;
  bool end_mid_line = false;
  // The cursor style (DECSCUSR 0 to 6) the terminal had at the start, when it said
  // so, else -1; and whether the program has changed the cursor's shape.
  int start_style = -1;
  bool shape_changed = false;
  // The screen's output reaches the terminal through another program: the program
  // only echoes with relative moves and sets no region, so there is no place to
  // restore, only the cursor's looks.
  bool relative = false;
};

// The cursor's shape as it was at the start: the style the terminal named then, or
// its default when the program changed the shape without knowing it.
template <class Sink>
void AppendShapeBack(Sink& out, const TerminalState& s) {
  if (s.start_style >= 0 && !s.linux_console) {
    Append(out, "\x1b[");
    AppendDecimal(out, s.start_style);
    Append(out, " q");
  } else if (s.shape_changed) {
    Append(out, ShapeSequence(Cursor::Hidden, s.linux_console));
  }
}

// Gives the screen back: the function-key line blanked, no scrolling region, the
// cursor where it stood, visible in the terminal's own shape. At the end of the run
// (`at_end`) the cursor goes to the end of what was written instead, and to a fresh
// line after it, where the shell's prompt begins.
template <class Sink>
void AppendRestore(Sink& out, const TerminalState& s, bool at_end = false) {
  if (s.relative) {
    AppendShapeBack(out, s);
    Append(out, kShowCursor);
    return;
  }
  if (s.function_key_line) {
    AppendCursorPosition(out, s.height, 1);
    Append(out, kEraseLine);
  }
  if (at_end) {
    int line = s.end_line;
    if (s.end_mid_line) {
      // The line end still inside the scrolling region: on its bottom line the
      // region scrolls, and the line below it keeps what it shows.
      AppendCursorPosition(out, s.end_line, s.end_column);
      Append(out, "\r\n");
      if (line < (s.height >= 3 ? s.height - 1 : s.height)) ++line;
    }
    Append(out, kResetScrollingRegion);
    AppendCursorPosition(out, line, s.end_mid_line ? 1 : s.end_column);
  } else {
    Append(out, kResetScrollingRegion);
    AppendCursorPosition(out, s.line, s.column);
  }
  AppendShapeBack(out, s);
  Append(out, kShowCursor);
}

// Sets the screen up again: the scrolling region 1..H-1, the cursor put back where it
// stood, hidden or shown as the program showed it (continued while number entry
// waits for a key, its cursor is shown again).
template <class Sink>
void AppendSetUp(Sink& out, const TerminalState& s) {
  if (!s.relative) {
    if (s.height >= 3) AppendScrollingRegion(out, 1, s.height - 1);
    AppendCursorPosition(out, s.line, s.column);
  }
  if (s.cursor == Cursor::Hidden) {
    Append(out, kHideCursor);
    return;
  }
  Append(out, ShapeSequence(s.cursor, s.linux_console));
  Append(out, kShowCursor);
}

}  // namespace console::escapes
