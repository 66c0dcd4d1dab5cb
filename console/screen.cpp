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

namespace {

// The bytes of a move from `from` to line `line`, column `column` (1 to W) made of
// relative steps. A column past W in `from` is the terminal's cursor in column W
// with the wrap pending, which carriage return alone leaves in a state every
// terminal agrees on.
// `line_feed`: a line feed from `from` moves down without scrolling anything.
std::string RelativeMove(Position from, int line, int column, int width, bool line_feed) {
  std::string out;
  const bool pending = from.column > width;
  const int at = std::min(from.column, width);
  if (line_feed && line == from.line + 1 && column == 1) return "\r\n";
  if (line < from.line) escapes::AppendCursorMove(out, 'A', from.line - line);
  if (line > from.line) escapes::AppendCursorMove(out, 'B', line - from.line);
  if (pending || column == 1) {
    if (pending || at != 1) out += '\r';
    if (column > 1) escapes::AppendCursorMove(out, 'C', column - 1);
  } else if (column < at) {
    constexpr int kMostBackspaces = 4;
    if (at - column <= kMostBackspaces)
      out.append(static_cast<std::size_t>(at - column), '\b');
    else
      escapes::AppendCursorMove(out, 'D', at - column);
  } else if (column > at) {
    escapes::AppendCursorMove(out, 'C', column - at);
  }
  return out;
}

}  // namespace

void Screen::MoveTo(Position p) {
  const Position from = position_;
  position_ = p;
  if (position_known_ && from == p) return;
  const int column = std::min(p.column, width_);
  if (position_known_) {
    // A relative screen moves only over cells it wrote, so the line below exists; on
    // the screen, a line above line H is never the region's bottom line.
    const bool line_feed = options_.relative || p.line < height_;
    std::string relative = RelativeMove(from, p.line, column, width_, line_feed);
    std::string absolute;
    if (!options_.relative) escapes::AppendCursorPosition(absolute, p.line, column);
    out_ += options_.relative || relative.size() <= absolute.size() ? relative : absolute;
  } else {
    EmitCursorPosition(p.line, column);
    position_known_ = true;
  }
}

void Screen::EraseBelow() { out_ += escapes::kEraseBelow; }

void Screen::DeleteChars(int n) { escapes::AppendCursorMove(out_, 'P', n); }

void Screen::InsertBlanks(int n) { escapes::AppendCursorMove(out_, '@', n); }

void Screen::Retake(int width, int height, Position found) {
  cursor_ = Cursor::Hidden;
  shape_sent_ = Cursor::Hidden;
  if (options_.relative) {
    // Its lines are its own count: only the width is the terminal's.
    width_ = width;
    position_.column = std::min(position_.column, width_ + 1);
    return;
  }
  const bool was_full = position_.column > width_;
  width_ = width;
  height_ = height;
  position_ = found;
  scroll_before_first_char_ = false;
  if (height_ >= 2 && position_.line >= height_) {
    position_.line = height_ - 1;
    scroll_before_first_char_ = true;
  }
  position_.line = std::max(position_.line, 1);
  position_.column = std::clamp(position_.column, 1, width_);
  if (was_full && position_.column == width_) position_.column = width_ + 1;
  position_known_ = false;
}

void Screen::SetColumn(int column) {
  position_.column = std::clamp(column, 1, width_ + 1);
  position_known_ = true;
}

escapes::TerminalState Screen::State(Position end, bool function_key_line) const {
  escapes::TerminalState state;
  state.line = position_.line;
  state.column = std::min(position_.column, width_);
  state.height = height_;
  state.end_line = end.line;
  state.end_column = std::min(end.column, width_);
  state.end_mid_line = end.column != 1;
  state.start_style = options_.start_style;
  state.shape_changed = shape_changed_;
  state.function_key_line = function_key_line;
  state.linux_console = options_.linux_console;
  state.cursor = cursor_;
  state.relative = options_.relative;
  return state;
}

void Screen::TakeAgain(int width, int height, std::optional<Position> found) {
  Retake(width, height, found.value_or(position_));
  if (!options_.relative && height >= 3) escapes::AppendScrollingRegion(out_, 1, height - 1);
  out_ += escapes::kHideCursor;
  if (!options_.relative) MoveTo(position_);
  if (!found || found->column != 1) NewLine();
}

void Screen::TakeNewSize(int width, int height, Position from, std::optional<Position> found) {
  const Position before = position_;  // where the terminal's cursor stood
  Position at = found.value_or(Position{std::min(before.line, height), std::min(before.column, width)});
  from.line += at.line - before.line;
  if (at.line >= height && height >= 2) {
    // The cursor on the new bottom line: everything goes up one line, out of the way
    // of the function-key line.
    out_ += escapes::kResetScrollingRegion;
    escapes::AppendCursorPosition(out_, height, 1);
    out_ += '\n';
    --at.line;
    --from.line;
  }
  if (height >= 3) escapes::AppendScrollingRegion(out_, 1, height - 1);
  out_ += escapes::kHideCursor;
  if (from.line < 1) from = {1, 1};  // the start went off the top: the rest is written again
  if (from.column > width) from = {from.line + 1, 1};
  from.line = std::min(from.line, std::max(height - 1, 1));
  Retake(width, height, from);
  // What stood from there on is laid out for the new width.
  MoveTo(position_);
  EraseBelow();
}

void Screen::DrawFunctionKeyLine(bool on) {
  if (options_.relative) return;  // the terminal's lines belong to the program that writes them
  EmitCursorPosition(height_, 1);
  out_ += escapes::kEraseLine;
  if (on) {
    constexpr int kKeys = 10;  // the function keys that have fields, however wide the line
    for (int key = 1; key <= std::min(width_ / 8, kKeys); ++key) {
      if (key > 1) out_.append(key - 1 >= 10 ? 6 : 7, ' ');  // each field is 8 columns wide
      escapes::AppendDecimal(out_, key);
    }
  }
  EmitCursorPosition(position_.line, position_.column);
}

void Screen::ShowCursor(Cursor shape) {
  if (shape != shape_sent_) {
    out_ += escapes::ShapeSequence(shape, options_.linux_console);
    shape_changed_ = true;
  }
  if (cursor_ == Cursor::Hidden) out_ += escapes::kShowCursor;
  shape_sent_ = cursor_ = shape;
}

void Screen::HideCursor() {
  if (cursor_ != Cursor::Hidden) out_ += escapes::kHideCursor;
  cursor_ = Cursor::Hidden;
}

void Stream::Grow(std::size_t count) {
  const std::size_t size = pending().size();
  std::size_t capacity = limit_ > bytes_.get() ? static_cast<std::size_t>(limit_ - bytes_.get()) : 4096;
  while (capacity - size < count) capacity *= 2;
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (size > 0) std::memcpy(bytes.get(), bytes_.get(), size);
  bytes_ = std::move(bytes);
  end_ = bytes_.get() + size;
  limit_ = bytes_.get() + capacity;
}

void Stream::Drop(std::size_t count) {
  const std::size_t size = pending().size();
  std::memmove(bytes_.get(), bytes_.get() + count, size - count);
  end_ = bytes_.get() + (size - count);
}

void Stream::PutChar(std::uint8_t c) { PutText(std::string_view(reinterpret_cast<const char*>(&c), 1)); }

void Stream::PutText(std::string_view text) {
  end_ = EncodeText(Reserve(kMaxEncodedSize * text.size() + 1), text, encoding_, false);
  column_ += static_cast<int>(text.size());
}

}  // namespace console
