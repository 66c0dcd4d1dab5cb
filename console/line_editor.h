// The line editor of number entry: a state machine fed one key at a time, which
// echoes each change on the screen by redrawing only what the change touched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "keys.h"
#include "screen.h"

namespace console {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  enum class Outcome {
    Continue,  // the entry goes on
    Enter,     // the entry is complete: text() holds the whole line
    Break,     // Ctrl+C or Ctrl+Break
  };

  struct Step {
    Outcome outcome = Outcome::Continue;
    bool bell = false;  // the caller sounds the bell (Beep), on the screen or in the stream
  };

  // Starts an entry: empty line, cursor at 0, insert mode off. The echo begins at
  // the screen's output position. `screen` may be null: nothing is echoed. The
  // function-key line flag carries over from earlier entries.
  void Start(Screen* screen);

  // Applies one key, echoing its effect. A key that would make the line longer than
  // kMaxLength changes nothing and asks for the bell; so does a Tab whose blanks
  // would not all fit (none of them is stored).
  Step Feed(Key key);

  // Before waiting for a key: the cursor shown at the cursor's cell, as an underline
  // in overwrite mode and a block in insert mode. After a last character in column
  // W the cursor stands in column 1 of the next line, where the next character
  // goes; on the region's bottom line the region scrolls up for it. The output
  // position moves to the cursor too: MoveToEnd() puts it after the entry again.
  void ShowCursor();
  // While anything is being written: no cursor.
  void HideCursor();

  // Moves the output position to just after the entry's last character (column W + 1
  // when it ends in column W), where the output that follows, or "*Break*", goes.
  void MoveToEnd();

  // Moves the output position to where the entry's first character is written.
  void MoveToStart();

  // The terminal was taken back from outside (continued, resized): the entry is
  // written again from the screen's output position, where the caller has written
  // its prompt again.
  void Redraw();
  // Where a text of `length` characters written just before the entry began, on the
  // screen as it is laid out now (the line may lie above the screen).
  Position PositionBefore(std::size_t length) const;

  // Where the output after the entry would go (MoveToEnd), while the entry is shown.
  std::optional<Position> EndOnScreen() const;

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_; }
  bool function_key_line() const { return function_key_line_; }

 private:
  // Stores `chars` at the cursor as typed characters, in the current mode. False,
  // and nothing stored, when the line would grow beyond kMaxLength.
  bool Store(const std::string& chars);
  // Replaces `count` characters at `at` with `with`, moves the cursor and redraws
  // the cells that changed.
  void Replace(std::size_t at, std::size_t count, const std::string& with, std::size_t new_cursor);
  // Redraws the cells of characters `from` to `to` (exclusive); blanks past the end.
  void Draw(std::size_t from, std::size_t to);
  // A change that only removes or inserts characters at `from`, on an entry that
  // stays on one screen line before and after it, is shown with the terminal's own
  // delete or insert: the tail moves on the terminal and is not written again.
  // False when the change is of another kind; nothing is sent then.
  bool ShiftTail(const std::string& old, std::size_t from);
  // The screen cell of character `index` (column 1 to W); its line may lie above
  // the screen or, for the cell after the last character, on line H.
  Position CellOf(std::size_t index) const;
  // Where character writing puts character `index`: right after the one before it
  // (column W + 1 when that one is in column W), or the start for the first.
  Position WritePosition(std::size_t index) const;
  int BottomLine() const;  // the bottom line of the scrolling region

  Screen* screen_ = nullptr;
  std::string text_;        // the entry, code page 866
  std::size_t cursor_ = 0;  // 0 (before the first character) to text_.size()
  bool insert_ = false;     // off: overwrite
  bool function_key_line_ = false;
  Position start_{1, 1};       // where the entry's first character is written (column may be W + 1)
  long scrolls_at_start_ = 0;  // screen->scrolls() when start_ was taken
};

}  // namespace console
