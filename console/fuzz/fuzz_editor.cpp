// Arbitrary terminal bytes, decoded into keys, drive the line editor on a standard
// and a small screen; the entry must stay within its limits and the echo within the
// screen, and no keystroke may write more than one redraw of the whole line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "keys.h"
#include "line_editor.h"
#include "screen.h"

namespace {

using console::Key;
using console::LineEditor;
using console::Position;
using console::Screen;
using console::SpecialKey;

// Every special key, so that those no terminal sends (Ctrl+Break, a refused
// character) are reached too.
constexpr SpecialKey kSpecials[] = {
    SpecialKey::Up,       SpecialKey::Down,     SpecialKey::Left,       SpecialKey::Right,
    SpecialKey::Home,     SpecialKey::End,      SpecialKey::Insert,     SpecialKey::Delete,
    SpecialKey::PageUp,   SpecialKey::PageDown, SpecialKey::CtrlLeft,   SpecialKey::CtrlRight,
    SpecialKey::CtrlHome, SpecialKey::CtrlEnd,  SpecialKey::CtrlPageUp, SpecialKey::CtrlPageDown,
    SpecialKey::F1,       SpecialKey::F12,      SpecialKey::CtrlBreak,  SpecialKey::Other,
    SpecialKey::Refused,
};

// One redraw of a full line: 255 characters of up to 3 bytes, a line end for each
// screen line, and the cursor sequences around it.
constexpr std::size_t kMostBytesPerKey = 255 * 3 + 2 * 256 + 256;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckInside(const Screen& screen, Position p, bool cursor_cell) {
  const int bottom = screen.height() > 1 ? screen.height() - 1 : 1;
  Check(p.line >= 1 && p.line <= bottom);
  Check(p.column >= 1 && p.column <= screen.width() + (cursor_cell ? 0 : 1));
}

class Run {
 public:
  Run(int width, int height, Position start) : screen_(width, height, start, {}) {
    screen_.PutText("P: ");
    editor_.Start(&screen_);
  }

  void Apply(Key key) {
    editor_.HideCursor();
    const LineEditor::Step step = editor_.Feed(key);
    if (step.bell) screen_.Bell();
    Check(editor_.text().size() <= LineEditor::kMaxLength);
    Check(editor_.cursor() <= editor_.text().size());
    CheckInside(screen_, screen_.position(), false);
    if (step.outcome != LineEditor::Outcome::Continue) {
      // The entry ends as number entry ends it, and the next one follows.
      editor_.MoveToEnd();
      CheckInside(screen_, screen_.position(), false);
      screen_.NewLine();
      screen_.PutText("P: ");
      editor_.Start(&screen_);
    }
    editor_.ShowCursor();
    CheckInside(screen_, screen_.position(), true);
    Check(screen_.pending().size() <= kMostBytesPerKey + 32);
    screen_.Clear();
  }

 private:
  Screen screen_;
  LineEditor editor_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first bytes choose how the rest is read and where the prompt stands.
  const bool decoded = (data[0] & 1) != 0;
  const int start_line = 1 + data[1] % 25;
  const int start_column = 1 + data[2] % 81;
  Run runs[] = {
      Run(80, 25, {start_line, start_column}),
      Run(20, 5, {1 + data[1] % 5, 1 + data[2] % 21}),
  };
  data += 3;
  size -= 3;

  if (decoded) {
    console::KeyDecoder decoder;
    // Fed in uneven blocks, as reads from a terminal come.
    std::size_t at = 0;
    while (at < size) {
      const std::size_t block = 1 + data[at] % 16;
      const std::size_t n = block < size - at ? block : size - at;
      decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + at), n));
      at += n;
      Key key;
      while (decoder.Next(key)) {
        for (Run& run : runs) run.Apply(key);
      }
    }
    if (decoder.Incomplete()) decoder.Expire();
    Key key;
    while (decoder.Next(key)) {
      for (Run& run : runs) run.Apply(key);
    }
  } else {
    // Byte by byte: 0xFF and the byte after it name a special key (or, past the end
    // of the table, that byte as a character); every other byte is a character.
    for (std::size_t i = 0; i < size; ++i) {
      Key key = Key::Char(data[i]);
      if (data[i] == 0xFF && i + 1 < size) {
        const std::uint8_t n = data[++i];
        key = n < std::size(kSpecials) ? Key::Special(kSpecials[n]) : Key::Char(n);
      }
      for (Run& run : runs) run.Apply(key);
    }
  }
  return 0;
}
