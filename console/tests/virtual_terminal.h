// A terminal emulator (libvterm) that renders what the screen model sends, for the
// tests of the screen and of the line editor.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

#include "cp866.h"
#include "screen.h"

namespace console::testing_support {

inline std::string RTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline std::string Cup(Position p) {
  return "\x1b[" + std::to_string(p.line) + ";" + std::to_string(p.column) + "H";
}

// A terminal of W x H rendering what the program sends, with line H kept out of
// the scrolling region as the terminal layer sets it up.
class VirtualTerminal {
 public:
  VirtualTerminal(int width, int height) : vt_(vterm_new(height, width)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
    Write("\x1b[1;" + std::to_string(height - 1) + "r");
    width_ = width;
  }
  ~VirtualTerminal() { vterm_free(vt_); }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Line 1 to H as UTF-8, trailing blanks dropped.
  std::string Line(int line) const {
    std::string out;
    for (int col = 0; col < width_; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{line - 1, col}, &cell);
      AppendUtf8(out, cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
    }
    return RTrim(out);
  }

  Position Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }

  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  int bells = 0;

 private:
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<VirtualTerminal*>(user)->bells;
    return 1;
  }
  static constexpr VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &SetTermProp;
    c.bell = &Bell;
    return c;
  }();

  VTerm* vt_;
  VTermScreen* screen_;
  int width_;
};

}  // namespace console::testing_support
