// The screen's moves and cursor changes, rendered by a terminal emulator.
#include "screen.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <string_view>

namespace console {
namespace {

// A terminal of W x H with lines 1 to H - 1 as its scrolling region.
class Terminal {
 public:
  Terminal(int width, int height) : vt_(vterm_new(height, width)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    Write("\x1b[1;" + std::to_string(height - 1) + "r");
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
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
  constexpr int kWidth = 12, kHeight = 6;
  for (bool relative : {false, true}) {
    for (int from_line = 1; from_line < kHeight; ++from_line) {
      for (int from_column = 1; from_column <= kWidth + 1; ++from_column) {
        for (int line = 1; line < kHeight; ++line) {
          for (int column = 1; column <= kWidth; ++column) {
            SCOPED_TRACE(::testing::Message() << (relative ? "relative " : "") << "from (" << from_line << ", "
                                              << from_column << ") to (" << line << ", " << column << ")");
            Terminal term(kWidth, kHeight);
            Screen screen(kWidth, kHeight, {from_line, 1}, {Encoding::Utf8, false, relative});
            term.Write("\x1b[" + std::to_string(from_line) + ";1H");
            screen.PutText(std::string(static_cast<std::size_t>(from_column - 1), 'a'));
            term.Write(screen.pending());
            screen.pending().clear();

            screen.MoveTo({line, column});
            const std::string move = screen.pending();
            screen.PutChar('X');
            term.Write(screen.pending());
            ASSERT_EQ(term.At(line, column), U'X') << "the bytes: " << ::testing::PrintToString(move);
            std::string absolute = "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "H";
            if (!relative) {
              EXPECT_LE(move.size(), absolute.size()) << ::testing::PrintToString(move);
            } else {
              EXPECT_EQ(move.find('H'), std::string::npos) << ::testing::PrintToString(move);
            }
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
  screen.MoveTo({5, 7});
  EXPECT_EQ(screen.pending(), "\x1b[5;7H");
  screen.pending().clear();
  screen.MoveTo({5, 8});
  EXPECT_EQ(screen.pending(), "\x1b[C");
}

TEST(ScreenCursor, SendsVisibilityAndShapeOnlyWhenTheyChange) {
  Screen screen(80, 25, {1, 1}, {});
  auto sent = [&] {
    std::string bytes = screen.pending();
    screen.pending().clear();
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
  screen.ShowCursor(Cursor::Block);
  EXPECT_EQ(sent(), "\x1b[?25h");
  // Taken back from outside: the terminal's own shape may be anything now.
  screen.Retake(80, 25, {1, 1});
  screen.ShowCursor(Cursor::Block);
  EXPECT_EQ(sent(), "\x1b[1 q\x1b[?25h");
}

}  // namespace
}  // namespace console
