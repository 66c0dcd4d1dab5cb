// The line editor of number entry: a state machine fed one key at a time, which
// echoes each change on the screen by redrawing only what the change touched.
#pragma once

#include <cstddef>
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

  // Applies one key, echoing its effect.
  Step Feed(Key key);

  // Before waiting for a key: the cursor shown at the cursor's cell, as an underline
  // in overwrite mode and a block in insert mode.
  void ShowCursor();
  // While anything is being written: no cursor.
  void HideCursor();

  // Moves the output position to just after the entry's last character (column W + 1
  // when it ends in column W), where the output that follows, or "*Break*", goes.
  void MoveToEnd();

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_; }
  bool function_key_line() const { return function_key_line_; }

 private:
  Screen* screen_ = nullptr;
  std::string text_;          // the entry, code page 866
  std::size_t cursor_ = 0;    // 0 (before the first character) to text_.size()
  bool insert_ = false;       // off: overwrite
  bool function_key_line_ = false;
  Position start_{1, 1};      // screen cell of the entry's first character
  long scrolls_at_start_ = 0; // screen->scrolls() when start_ was taken
};

}  // namespace console
