// The screen model rendered by a terminal emulator (its moves, its cursor, its text),
// the stream's bytes, and the escape formatters shared with the signal handlers.
#include "screen.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <string_view>

#include "cp866.h"
#include "escapes.h"
#include "virtual_terminal.h"

namespace console {
namespace {

// A terminal of W x H with lines 1 to H - 1 as its scrolling region.
class Terminal {
 public:
  // vterm_new takes rows before columns, the reverse of this constructor. The region is set last
  // because the reset would undo it.
  Terminal(int width, int height) : vt_(vterm_new(height, width)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    Write("\x1b[1;" + std::to_string(height - 1) + "r");
  }
  // The screen belongs to vt_ and is freed with it. A copy would free the same terminal twice,
  // hence the deleted copy operations.
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  // Lines and columns count from 1 here and from 0 in libvterm. Only the cell's first code point
  // is returned, which is enough for the single letters written below.
  char32_t At(int line, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{line - 1, column - 1}, &cell);
    return cell.chars[0];
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// From every place the output can stand, the full line's end included (the terminal's
// cursor in column W with the wrap pending), to every cell of the region: the move
// reaches the cell, costs no more than an absolute one, and a relative screen sends
// no absolute position.
TEST(ScreenMoves, EveryMoveReachesItsCellAsCheaplyAsAnAbsoluteOne) {
  // The size is small because every pair is tried: 5 x 13 starting places by 5 x 12 targets in two
  // modes makes 7800 fresh terminals.
  constexpr int kWidth = 12, kHeight = 6;
  for (bool relative : {false, true}) {
    for (int from_line = 1; from_line < kHeight; ++from_line) {
      for (int from_column = 1; from_column <= kWidth + 1; ++from_column) {
        for (int line = 1; line < kHeight; ++line) {
          for (int column = 1; column <= kWidth; ++column) {
            SCOPED_TRACE(::testing::Message()
                         << (relative ? "relative " : "") << "from (" << from_line << ", " << from_column
                         << ") to (" << line << ", " << column << ")");
            Terminal term(kWidth, kHeight);
            // The screen is told that it starts in column 1 of from_line, and the terminal is put
            // there by hand, so the two agree before any text. Then from_column - 1 letters bring
            // both to the starting place: 12 letters leave the output position at 13 while the
            // terminal's cursor stays in column 12.
            Screen screen(kWidth, kHeight, {from_line, 1}, {Encoding::Utf8, false, relative});
            term.Write("\x1b[" + std::to_string(from_line) + ";1H");
            screen.PutText(std::string(static_cast<std::size_t>(from_column - 1), 'a'));
            term.Write(screen.pending());
            // Drops the letters already written, so that the pending bytes are the move alone.
            screen.Clear();

            screen.MoveTo({line, column});
            // Copied before PutChar adds to the pending bytes, since the size and content of the
            // move are checked on their own below.
            const std::string move(screen.pending());
            screen.PutChar('X');
            term.Write(screen.pending());
            ASSERT_EQ(term.At(line, column), U'X') << "the bytes: " << ::testing::PrintToString(move);
            // The yardstick for the cost: ESC[3;12H, for example, is 7 bytes.
            std::string absolute = "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "H";
            if (!relative) {
              EXPECT_LE(move.size(), absolute.size()) << ::testing::PrintToString(move);
            } else {
              // H ends an absolute position, and the move holds no text, so finding none proves
              // that no such sequence was sent.
              EXPECT_EQ(move.find('H'), std::string::npos) << ::testing::PrintToString(move);
            }
            // A from_column of 13 never equals a target column, so a move from the full line's end
            // to column 12 may send bytes.
            if (line == from_line && column == from_column) {
              EXPECT_EQ(move, "") << "the cursor stands there";
            }
          }
        }
      }
    }
  }
}

TEST(ScreenMoves, AfterTheTerminalWasTakenBackTheFirstMoveIsAbsolute) {
  Screen screen(80, 25, {3, 10}, {});
  screen.Retake(100, 30, {5, 7});
  // The target is the very position given to Retake, yet a move is expected: the screen must not
  // trust where the cursor stands until it has placed it once. After that, one column to the right
  // goes as ESC[C, 3 bytes against 6.
  screen.MoveTo({5, 7});
  EXPECT_EQ(screen.pending(), "\x1b[5;7H");
  screen.Clear();
  screen.MoveTo({5, 8});
  EXPECT_EQ(screen.pending(), "\x1b[C");
}

TEST(ScreenCursor, SendsVisibilityAndShapeOnlyWhenTheyChange) {
  Screen screen(80, 25, {1, 1}, {});
  // Returns what was sent since the last call and empties it, so each expectation sees one step.
  // The steps depend on their order: each one starts from the visibility and shape that the
  // earlier ones left.
  auto sent = [&] {
    std::string bytes(screen.pending());
    screen.Clear();
    return bytes;
  };
  screen.ShowCursor(Cursor::Underline);
  EXPECT_EQ(sent(), "\x1b[3 q\x1b[?25h");
  screen.ShowCursor(Cursor::Underline);
  EXPECT_EQ(sent(), "");
  screen.ShowCursor(Cursor::Block);
  EXPECT_EQ(sent(), "\x1b[1 q");
  screen.HideCursor();
  EXPECT_EQ(sent(), "\x1b[?25l");
  screen.HideCursor();
  EXPECT_EQ(sent(), "");
  // The block shape was sent before the cursor was hidden and hiding does not forget it, so only
  // the visibility goes out.
  screen.ShowCursor(Cursor::Block);
  EXPECT_EQ(sent(), "\x1b[?25h");
  // Taken back from outside: the terminal's own shape may be anything now.
  screen.Retake(80, 25, {1, 1});
  screen.ShowCursor(Cursor::Block);
  EXPECT_EQ(sent(), "\x1b[1 q\x1b[?25h");
}

// ---- The model rendered, the stream, the escape formatters ----------------------

using testing_support::Cup;
using testing_support::VirtualTerminal;

// A screen and the terminal that shows its bytes, started where `start` says.
struct Rig {
  // The screen sends nothing about its start, so the terminal's cursor is moved there separately;
  // otherwise relative moves would land elsewhere.
  Rig(int width, int height, Position start, Screen::Options options = {})
      : term(width, height), screen(width, height, start, options) {
    term.Write(Cup(start));
  }
  // Without the Clear, the next Flush would send the same bytes to the terminal again.
  void Flush() {
    term.Write(screen.pending());
    screen.Clear();
  }
  VirtualTerminal term;
  Screen screen;
};

TEST(Screen, TextWrapsAtTheRightMarginAndTheOutputPositionFollows) {
  struct Case {
    const char* name;
    int start_column;
    std::string_view text;
    std::string_view line1, line2;
    Position after;
  };
  const Case cases[] = {
      {"fits", 1, "abc", "abc", "", {1, 4}},
      {"fills the line: the position waits at W + 1", 1, "abcdefghij", "abcdefghij", "", {1, 11}},
      {"one more goes to the next line", 1, "abcdefghijk", "abcdefghij", "k", {2, 2}},
      {"from the middle", 8, "abcdef", "       abc", "def", {2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(10, 6, {1, c.start_column});
    rig.screen.PutText(c.text);
    rig.Flush();
    EXPECT_EQ(rig.term.Line(1), c.line1);
    EXPECT_EQ(rig.term.Line(2), c.line2);
    EXPECT_EQ(rig.screen.position(), c.after);
  }
}

TEST(Screen, PutCharWrapsAsPutText) {
  Rig rig(4, 5, {1, 1});
  // The string_view leaves out the literal's closing zero byte, which a loop over the literal
  // itself would pass to PutChar as a fifth-line-end extra character.
  for (char c : std::string_view("abcde")) rig.screen.PutChar(static_cast<std::uint8_t>(c));
  rig.Flush();
  EXPECT_EQ(rig.term.Line(1), "abcd");
  EXPECT_EQ(rig.term.Line(2), "e");
}

TEST(Screen, NewLineOnTheRegionsBottomScrollsAndKeepsTheBottomLine) {
  Rig rig(20, 5, {1, 1});
  rig.screen.DrawFunctionKeyLine(true);
  for (int i = 1; i <= 6; ++i) {
    rig.screen.PutText(std::string(1, static_cast<char>('0' + i)));
    rig.screen.NewLine();
  }
  rig.Flush();
  // Lines 1 to 4 scroll; line 5 keeps the function keys.
  EXPECT_EQ(rig.term.Line(1), "4");
  EXPECT_EQ(rig.term.Line(3), "6");
  EXPECT_EQ(rig.term.Line(4), "");
  // Key fields start 8 columns apart, so 20 columns have room for two whole ones; a third would
  // run from 17 to 24.
  EXPECT_EQ(rig.term.Line(5), "1       2");
  EXPECT_EQ(rig.screen.position(), (Position{4, 1}));
  EXPECT_EQ(rig.screen.scrolls(), 3);
}

TEST(Screen, StartOnTheBottomLineScrollsOnceBeforeTheFirstCharacter) {
  Rig rig(20, 5, {5, 3});
  rig.term.Write("\x1b[1;1Htop");
  rig.Flush();
  EXPECT_EQ(rig.screen.position(), (Position{4, 3}));
  EXPECT_EQ(rig.screen.scrolls(), 0) << "nothing is written before the first character";
  EXPECT_EQ(rig.term.Line(1), "top");
  rig.screen.PutText("x");
  rig.Flush();
  EXPECT_EQ(rig.screen.scrolls(), 1);
  EXPECT_EQ(rig.term.Line(1), "") << "the region scrolled up once";
  EXPECT_EQ(rig.term.Line(4), "  x");
}

TEST(Screen, ControlCodesShowTheirGraphicForms) {
  Rig rig(20, 5, {1, 1});
  // Codes 7 and 0x0D must be drawn and not reach the terminal as a bell and a carriage return,
  // which would ring or move the cursor. The four characters fill columns 1 to 4, so the position
  // ends at 5.
  rig.screen.PutText(std::string_view("\x01\x07\x7f", 3));
  rig.screen.PutChar(0x0D);
  rig.Flush();
  EXPECT_EQ(rig.term.Line(1), "☺•⌂♪");
  EXPECT_EQ(rig.term.bells, 0);
  EXPECT_EQ(rig.screen.position(), (Position{1, 5}));
}

TEST(Screen, BellRingsAndMovesNothing) {
  Rig rig(20, 5, {2, 4});
  rig.screen.Bell();
  rig.Flush();
  EXPECT_EQ(rig.term.bells, 1);
  EXPECT_EQ(rig.screen.position(), (Position{2, 4}));
}

TEST(Screen, MoveToTheFullColumnPutsTheTerminalsCursorInColumnW) {
  Rig rig(10, 5, {1, 1});
  // Column 11 is W + 1, where output waits after a full line. The terminal has no such column, so
  // the two positions differ on purpose.
  rig.screen.MoveTo({3, 11});
  rig.Flush();
  EXPECT_EQ(rig.term.Cursor(), (Position{3, 10}));
  EXPECT_EQ(rig.screen.position(), (Position{3, 11}));
}

TEST(Screen, FunctionKeyLineFieldsAndTheOutputPositionStays) {
  // With fields 8 columns wide, 88 columns would hold eleven, so it is the limit of ten keys that
  // ends the line here and not the width.
  Rig rig(88, 5, {2, 7});
  rig.screen.DrawFunctionKeyLine(true);
  rig.Flush();
  EXPECT_EQ(rig.term.Line(5), "1       2       3       4       5       6       7       8       9       10")
      << "ten keys at most";
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 7}));
  rig.screen.DrawFunctionKeyLine(false);
  rig.Flush();
  EXPECT_EQ(rig.term.Line(5), "");
  EXPECT_EQ(rig.screen.position(), (Position{2, 7}));
}

TEST(Screen, CursorStateAndShapes) {
  Rig rig(20, 5, {1, 1});
  EXPECT_EQ(rig.screen.cursor(), Cursor::Hidden);
  rig.screen.ShowCursor(Cursor::Block);
  rig.Flush();
  // Both sides are checked: cursor() is what the screen believes, and the fields of term are what
  // the bytes did to the emulator.
  EXPECT_EQ(rig.screen.cursor(), Cursor::Block);
  EXPECT_TRUE(rig.term.cursor_visible);
  EXPECT_EQ(rig.term.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);
  rig.screen.ShowCursor(Cursor::Underline);
  rig.Flush();
  EXPECT_EQ(rig.term.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  rig.screen.HideCursor();
  rig.Flush();
  EXPECT_EQ(rig.screen.cursor(), Cursor::Hidden);
  EXPECT_FALSE(rig.term.cursor_visible);
}

TEST(Screen, LinuxConsoleHasItsOwnShapeSequences) {
  // The second option selects the Linux console, where ESC[?2c gives the underline and ESC[?4c the
  // block in place of the sequences ending in " q".
  Screen screen(80, 25, {1, 1}, {Encoding::Utf8, true});
  screen.ShowCursor(Cursor::Underline);
  EXPECT_EQ(screen.pending(), "\x1b[?2c\x1b[?25h");
  screen.Clear();
  screen.ShowCursor(Cursor::Block);
  EXPECT_EQ(screen.pending(), "\x1b[?4c") << "already visible: only the shape";
}

TEST(Screen, CodePage866WritesTheBytesAsTheyAre) {
  Screen screen(80, 25, {1, 1}, {Encoding::Cp866, false});
  // The text is held in code page 866 already, one byte per letter, so three letters give three
  // bytes; in UTF-8 they would take six.
  screen.PutText("Ток"_cp866);
  EXPECT_EQ(screen.pending(), "\x92\xae\xaa");
}

TEST(Stream, LinesAreNotCutAndEndWithLf) {
  Stream stream(Encoding::Utf8);
  // Starting from column 1, 100 characters lead to column 101 with no wrap, and line_width stays
  // 80 whatever has been written. The line end is a bare LF with no carriage return.
  std::string long_text(100, 'x');
  stream.PutText(long_text);
  EXPECT_EQ(stream.column(), 101) << "a stream column can lie past the width";
  EXPECT_EQ(stream.line_width(), 80);
  stream.NewLine();
  EXPECT_EQ(stream.column(), 1);
  stream.PutChar('y');
  EXPECT_EQ(stream.column(), 2);
  EXPECT_EQ(stream.pending(), long_text + "\ny");
}

TEST(Stream, ControlCodesStayBytesAndTextsAreEncoded) {
  struct Case {
    Encoding encoding;
    std::string_view text;
    std::string_view bytes;
  };
  const Case cases[] = {
      {Encoding::Utf8, "Ток"_cp866, "Ток"},
      {Encoding::Utf8, std::string_view("a\x01\x7f", 3), std::string_view("a\x01\x7f", 3)},
      {Encoding::Cp866, "Ток"_cp866, "\x92\xae\xaa"},
  };
  for (const Case& c : cases) {
    Stream stream(c.encoding);
    stream.PutText(c.text);
    EXPECT_EQ(stream.pending(), c.bytes);
    // The count comes from the source text, where a character is one byte, and not from the
    // encoded bytes: "Ток" ends at column 4 even where it goes out as six UTF-8 bytes.
    EXPECT_EQ(stream.column(), 1 + static_cast<int>(c.text.size())) << "one column per character";
  }
  Stream stream(Encoding::Utf8);
  stream.Bell();
  stream.PutEntry("12");
  EXPECT_EQ(stream.pending(), "\a12") << "the bell, then the entry after its prompt";
}

// The formatters give the same bytes into the screen's string and into the
// fixed buffer of the signal handlers.
TEST(Escapes, RestoreAndSetUpIntoEitherSink) {
  escapes::TerminalState state;
  state.line = 7;
  state.column = 12;
  state.height = 25;
  state.function_key_line = true;
  state.cursor = Cursor::Block;
  state.shape_changed = true;
  std::string restore, set_up;
  escapes::AppendRestore(restore, state);
  escapes::AppendSetUp(set_up, state);
  // The order matters. The function key line is erased first; then the region is reset, which
  // sends the cursor home, so the position has to follow it. The set-up places the cursor after
  // its region for the same reason.
  EXPECT_EQ(restore, "\x1b[25;1H\x1b[2K\x1b[r\x1b[7;12H\x1b[0 q\x1b[?25h");
  EXPECT_EQ(set_up, "\x1b[1;24r\x1b[7;12H\x1b[1 q\x1b[?25h");
  // A signal handler must not allocate memory, so it cannot use a std::string; its buffer has to
  // yield the same bytes.
  escapes::FixedBuffer fixed;
  escapes::AppendRestore(fixed, state);
  EXPECT_EQ(std::string_view(fixed.data, fixed.size), restore);

  state.cursor = Cursor::Hidden;
  state.height = 2;  // too small for a scrolling region
  set_up.clear();
  escapes::AppendSetUp(set_up, state);
  EXPECT_EQ(set_up, "\x1b[7;12H\x1b[?25l");
}

// The cursor's shape given back: the style the terminal named at the start, else
// its default only when the program changed the shape.
TEST(Escapes, TheShapeGivenBack) {
  struct Case {
    int start_style;
    bool changed;
    bool linux_console;
    std::string_view sent;
  };
  // A start_style of 0 or more is sent back whether or not the shape changed, as the case with 4
  // shows. With -1 the changed flag decides: true sends the default, in the Linux console's own
  // form where that applies, and false sends nothing.
  const Case cases[] = {
      {2, true, false, "\x1b[2 q"},  {4, false, false, "\x1b[4 q"}, {0, true, false, "\x1b[0 q"},
      {-1, true, false, "\x1b[0 q"}, {-1, false, false, ""},        {-1, true, true, "\x1b[?0c"},
      {-1, false, true, ""},
  };
  for (const Case& c : cases) {
    escapes::TerminalState state;
    state.start_style = c.start_style;
    state.shape_changed = c.changed;
    state.linux_console = c.linux_console;
    // Keeps the region and position sequences out of the result, so that only the shape and the
    // visibility are left to compare.
    state.relative = true;
    std::string restore;
    escapes::AppendRestore(restore, state);
    EXPECT_EQ(restore, std::string(c.sent) + "\x1b[?25h") << c.start_style << " " << c.changed;
  }
}

// At the end the cursor goes after what was written, and to a fresh line there;
// on the region's bottom line the line end scrolls the region, not the whole screen.
TEST(Escapes, TheEndOnAFreshLine) {
  escapes::TerminalState state;
  state.line = 3;
  state.column = 5;
  state.end_line = 3;
  state.end_column = 9;
  state.end_mid_line = true;
  std::string restore;
  escapes::AppendRestore(restore, state, true);
  // The line end goes out while the region is still set, and the reset follows. As the reset sends
  // the cursor home, the fresh line, 3 + 1 = 4, is then given as an absolute position. The
  // ordinary line and column, 3 and 5, play no part.
  EXPECT_EQ(restore, "\x1b[3;9H\r\n\x1b[r\x1b[4;1H\x1b[?25h");
  // The height is left at its default, under which 24 is the region's bottom line: the line end
  // scrolls and the cursor stays on 24 instead of going to 25.
  state.end_line = 24;
  restore.clear();
  escapes::AppendRestore(restore, state, true);
  EXPECT_EQ(restore, "\x1b[24;9H\r\n\x1b[r\x1b[24;1H\x1b[?25h");
  // The output already stands at the start of a line, so another line end would leave an empty
  // line; only the reset and the position are sent.
  state.end_column = 1;
  state.end_mid_line = false;
  restore.clear();
  escapes::AppendRestore(restore, state, true);
  EXPECT_EQ(restore, "\x1b[r\x1b[24;1H\x1b[?25h");
}

TEST(Escapes, FixedBufferDropsWhatDoesNotFit) {
  escapes::FixedBuffer fixed;
  // Each position takes 10 bytes, so 40 of them make 400, more than the buffer takes. The size
  // must stop exactly at the capacity, and the bytes written first must survive.
  for (int i = 0; i < 40; ++i) escapes::AppendCursorPosition(fixed, 100 + i, 200);
  EXPECT_EQ(fixed.size, sizeof fixed.data);
  EXPECT_EQ(std::string_view(fixed.data, 10), "\x1b[100;200H");
}

}  // namespace
}  // namespace console
