#include "screen.h"

#include <charconv>

namespace console {
namespace {

void AppendNumber(std::string& out, int n) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, result.ptr);
}

}  // namespace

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
  out_ += "\x1b[";
  AppendNumber(out_, line);
  out_ += ';';
  AppendNumber(out_, column > width_ ? width_ : column);
  out_ += 'H';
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

void Screen::Bell() { out_ += '\a'; }

void Screen::MoveTo(Position p) {
  position_ = p;
  EmitCursorPosition(p.line, p.column);
}

void Screen::DrawFunctionKeyLine(bool on) {
  EmitCursorPosition(height_, 1);
  out_ += "\x1b[2K";
  if (on) {
    for (int key = 1; key <= width_ / 8; ++key) {
      if (key > 1) out_.append(key - 1 >= 10 ? 6 : 7, ' ');  // each field is 8 columns wide
      AppendNumber(out_, key);
    }
  }
  EmitCursorPosition(position_.line, position_.column);
}

void Screen::ShowCursor(CursorShape shape) {
  cursor_shown_ = true;
  cursor_shape_ = shape;
  if (options_.linux_console) {
    out_ += shape == CursorShape::Underline ? "\x1b[?2c" : "\x1b[?4c";
  } else {
    out_ += shape == CursorShape::Underline ? "\x1b[3 q" : "\x1b[1 q";
  }
  out_ += "\x1b[?25h";
}

void Screen::HideCursor() {
  cursor_shown_ = false;
  out_ += "\x1b[?25l";
}

void Screen::RestoreCursor() {
  out_ += options_.linux_console ? "\x1b[?0c" : "\x1b[0 q";
  out_ += "\x1b[?25h";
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

void Stream::Bell() { out_ += '\a'; }

}  // namespace console
