#include "screen.h"

#include <algorithm>

#include "control_codes.h"

namespace console {
Screen::Screen(int width, int height, Position start, Options options)
    : width_(width), height_(height), position_(start), options_(options) {
  if (height_ >= 2 && position_.line >= height_) {
    position_.line = height_ - 1;
    scroll_before_first_char_ = true;
  }
  if (position_.line < 1) position_.line = 1;
  if (position_.column < 1) position_.column = 1;
  if (position_.column > width_ + 1) position_.column = width_ + 1;
}

void Screen::EmitCursorPosition(int line, int column) {
  escapes::AppendCursorPosition(out_, line, std::min(column, width_));
}

void Screen::ScrollIfStartedOnBottomLine() {
  if (!scroll_before_first_char_) return;
  scroll_before_first_char_ = false;
  // A line feed on the region's bottom line scrolls the region and keeps the column.
  EmitCursorPosition(height_ - 1, position_.column);
  out_ += '\n';
  EmitCursorPosition(position_.line, position_.column);
  ++scrolls_;
}

void Screen::PutChar(std::uint8_t c) {
  if (position_.column > width_) NewLine();
  ScrollIfStartedOnBottomLine();
  AppendEncoded(out_, c, options_.encoding, true);
  ++position_.column;
}

void Screen::PutText(std::string_view text) {
  // A line's worth at a time: the characters that fit before column W + 1.
  while (!text.empty()) {
    if (position_.column > width_) NewLine();
    ScrollIfStartedOnBottomLine();
    std::size_t room = static_cast<std::size_t>(width_ - position_.column + 1);
    std::string_view part = text.substr(0, room);
    AppendEncodedText(out_, part, options_.encoding, true);
    position_.column += static_cast<int>(part.size());
    text.remove_prefix(part.size());
  }
}

void Screen::NewLine() {
  scroll_before_first_char_ = false;
  position_.column = 1;
  out_ += "\r\n";
  if (position_.line >= height_ - 1) {
    ++scrolls_;  // the region's bottom line: the region scrolls, the line stays
  } else {
    ++position_.line;
  }
}

void Screen::Bell() { out_ += static_cast<char>(control::kBell); }

void Screen::MoveTo(Position p) {
  position_ = p;
  EmitCursorPosition(p.line, p.column);
}

void Screen::DrawFunctionKeyLine(bool on) {
  EmitCursorPosition(height_, 1);
  out_ += escapes::kEraseLine;
  if (on) {
    for (int key = 1; key <= width_ / 8; ++key) {
      if (key > 1) out_.append(key - 1 >= 10 ? 6 : 7, ' ');  // each field is 8 columns wide
      escapes::AppendDecimal(out_, key);
    }
  }
  EmitCursorPosition(position_.line, position_.column);
}

void Screen::ShowCursor(Cursor shape) {
  cursor_ = shape;
  out_ += escapes::ShapeSequence(shape, options_.linux_console);
  out_ += escapes::kShowCursor;
}

void Screen::HideCursor() {
  cursor_ = Cursor::Hidden;
  out_ += escapes::kHideCursor;
}

void Stream::PutChar(std::uint8_t c) {
  AppendEncoded(out_, c, encoding_, false);
  ++column_;
}

void Stream::PutText(std::string_view text) {
  AppendEncodedText(out_, text, encoding_, false);
  column_ += static_cast<int>(text.size());
}

void Stream::NewLine() {
  out_ += '\n';
  column_ = 1;
}

void Stream::Bell() { out_ += static_cast<char>(control::kBell); }

}  // namespace console
