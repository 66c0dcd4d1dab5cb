// The screen's bytes read back as commands, for a console that takes calls, not
// escape sequences (the Windows console layer). Only the vocabulary of escapes.h
// and the control bytes the screen sends are known; anything else is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

struct ScreenCommand {
  enum class Kind : std::uint8_t {
    Text,      // `text`: UTF-16 characters, written from the cursor on
    CursorTo,  // line `a`, column `b`, from 1
    CursorUp,  // `a` lines
    CursorDown,
    CursorRight,  // `a` columns
    CursorLeft,
    EraseLine,
    EraseBelow,  // from the cursor to the end of the screen
    Region,      // scrolling region: lines `a` to `b`; 0 and 0 for the whole screen
    ShowCursor,
    HideCursor,
    CursorShape,  // `a`: 0 the console's own, 1 block, 3 underline
    CarriageReturn,
    Backspace,
    LineFeed,
    Bell,
    ReportCursor,  // the cursor position report is asked for
  };
  Kind kind = Kind::Text;
  int a = 0;
  int b = 0;
  std::u16string text;
  friend bool operator==(const ScreenCommand&, const ScreenCommand&) = default;
};

// Fed in the pieces the screen writes; a sequence or a UTF-8 character cut between
// two pieces is held until the rest comes.
class ScreenCommandReader {
 public:
  void Feed(std::string_view bytes, std::vector<ScreenCommand>& out);

 private:
  std::string held_;
};

}  // namespace console
