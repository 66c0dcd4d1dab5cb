#include "line_editor.h"

#include <algorithm>
#include <string_view>

#include "control_codes.h"

namespace console {
namespace {

// Control characters with a meaning of their own in the entry.
using namespace control;
constexpr std::uint8_t kEnter = kCarriageReturn;
constexpr std::uint8_t kEsc = kEscape;
constexpr std::uint8_t kCtrlG = kBell;
constexpr std::uint8_t kCtrlJ = kLineFeed;

constexpr std::size_t kTabStop = 8;

bool IsWordChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// What a key does, whichever of its forms was typed.
enum class Action {
  Type,
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Erase,
  ToggleInsert,
  Tab,
  FunctionKeyLine,
  Break,
  Nothing,
  Bell,
};

Action ActionOf(Key key) {
  switch (key.special) {
    case SpecialKey::None: break;
    case SpecialKey::Left: return Action::Left;
    case SpecialKey::Right: return Action::Right;
    case SpecialKey::Home: return Action::Home;
    case SpecialKey::End: return Action::End;
    case SpecialKey::Insert: return Action::ToggleInsert;
    case SpecialKey::Delete: return Action::Delete;
    case SpecialKey::CtrlLeft: return Action::WordLeft;
    case SpecialKey::CtrlRight: return Action::WordRight;
    case SpecialKey::CtrlEnd: return Action::DeleteToEnd;
    case SpecialKey::CtrlBreak: return Action::Break;
    case SpecialKey::F1:
    case SpecialKey::F2:
    case SpecialKey::F3:
    case SpecialKey::F4:
    case SpecialKey::F5:
    case SpecialKey::F6:
    case SpecialKey::F7:
    case SpecialKey::F8:
    case SpecialKey::F9:
    case SpecialKey::F10:
    case SpecialKey::F11:
    case SpecialKey::F12: return Action::Nothing;
    case SpecialKey::Up:
    case SpecialKey::Down:
    case SpecialKey::PageUp:
    case SpecialKey::PageDown:
    case SpecialKey::CtrlHome:
    case SpecialKey::CtrlPageUp:
    case SpecialKey::CtrlPageDown:
    case SpecialKey::Other:
    case SpecialKey::Refused: return Action::Bell;
  }
  switch (key.code) {
    case kEnter:
    case kCtrlJ: return Action::Enter;
    case kBackspace: return Action::Backspace;
    case kCtrlBracket: return Action::Left;
    case kCtrlBackslash: return Action::Right;
    case kCtrlK: return Action::Home;
    case kCtrlN: return Action::End;
    case kCtrlB: return Action::WordLeft;
    case kCtrlF: return Action::WordRight;
    case kCtrlE: return Action::DeleteToEnd;
    case kEsc:
    case kCtrlU: return Action::Erase;
    case kCtrlR: return Action::ToggleInsert;
    case kTab: return Action::Tab;
    case kCtrlT: return Action::FunctionKeyLine;
    case kCtrlC: return Action::Break;
    case 0:  // a NUL from a stream: no key gives it, so it is refused like the bell keys
    case kCtrlG:
    case kCtrlL:
    case kCtrlCaret:
    case kCtrlUnderscore: return Action::Bell;
    default: return Action::Type;
  }
}

// The keys that switch insert mode off before they act.
bool SwitchesInsertOff(Action a) {
  switch (a) {
    case Action::Enter:
    case Action::Left:
    case Action::Right:
    case Action::Home:
    case Action::End:
    case Action::WordLeft:
    case Action::WordRight:
    case Action::DeleteToEnd:
    case Action::Erase: return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

void LineEditor::Start(Screen* screen) {
  screen_ = screen;
  text_.clear();
  cursor_ = 0;
  insert_ = false;
  if (screen_) {
    start_ = screen_->position();
    scrolls_at_start_ = screen_->scrolls();
  }
}

LineEditor::Step LineEditor::Feed(Key key) {
  const Action action = ActionOf(key);
  if (SwitchesInsertOff(action)) insert_ = false;

  Step step;
  switch (action) {
    case Action::Type: step.bell = !Store(std::string(1, static_cast<char>(key.code))); break;
    case Action::Tab:
      // The blanks go in whole or not at all: a Tab that would overfill the line is
      // refused like any other key, so no partial Tab is stored.
      step.bell = !Store(std::string(kTabStop - cursor_ % kTabStop, ' '));
      break;
    case Action::Enter: step.outcome = Outcome::Enter; break;
    case Action::Backspace:
      if (text_.empty()) break;
      if (cursor_ == 0) {
        Replace(0, 1, {}, 0);
      } else {
        Replace(cursor_ - 1, 1, {}, cursor_ - 1);
      }
      break;
    case Action::Delete:
      if (cursor_ < text_.size()) Replace(cursor_, 1, {}, cursor_);
      break;
    case Action::Left:
      if (cursor_ > 0) --cursor_;
      break;
    case Action::Right:
      if (cursor_ < text_.size()) {
        ++cursor_;
      } else {
        step.bell = !Store(" ");  // insert mode is off by now: the blank is appended
      }
      break;
    case Action::Home: cursor_ = 0; break;
    case Action::End: cursor_ = text_.size(); break;
    case Action::WordLeft: {
      std::size_t i = cursor_;
      while (i > 0 && !IsWordChar(text_[i - 1])) --i;
      while (i > 0 && IsWordChar(text_[i - 1])) --i;
      cursor_ = i;
      break;
    }
    case Action::WordRight: {
      std::size_t i = cursor_;
      while (i < text_.size() && IsWordChar(text_[i])) ++i;
      while (i < text_.size() && !IsWordChar(text_[i])) ++i;
      cursor_ = i;
      break;
    }
    case Action::DeleteToEnd: Replace(cursor_, text_.size() - cursor_, {}, cursor_); break;
    case Action::Erase: Replace(0, text_.size(), {}, 0); break;
    case Action::ToggleInsert: insert_ = !insert_; break;
    case Action::FunctionKeyLine:
      function_key_line_ = !function_key_line_;
      if (screen_) screen_->DrawFunctionKeyLine(function_key_line_);
      break;
    case Action::Break: step.outcome = Outcome::Break; break;
    case Action::Nothing: break;
    case Action::Bell: step.bell = true; break;
  }
  return step;
}

bool LineEditor::Store(const std::string& chars) {
  const std::size_t n = chars.size();
  if (insert_) {
    if (text_.size() + n > kMaxLength) return false;
    Replace(cursor_, 0, chars, cursor_ + n);
  } else {
    if (std::max(text_.size(), cursor_ + n) > kMaxLength) return false;
    Replace(cursor_, std::min(n, text_.size() - cursor_), chars, cursor_ + n);
  }
  return true;
}

void LineEditor::Replace(std::size_t at, std::size_t count, const std::string& with, std::size_t new_cursor) {
  std::string old = text_;
  text_.replace(at, count, with);
  cursor_ = new_cursor;

  // Only the cells that changed are redrawn. When the length stays, the change ends
  // at the last differing character; otherwise everything after it has moved.
  const std::size_t common = std::min(old.size(), text_.size());
  std::size_t from = 0;
  while (from < common && old[from] == text_[from]) ++from;
  std::size_t to = std::max(old.size(), text_.size());
  if (old.size() == text_.size()) {
    while (to > from && old[to - 1] == text_[to - 1]) --to;
  }
  if (from < to && !ShiftTail(old, from)) Draw(from, to);
}

bool LineEditor::ShiftTail(const std::string& old, std::size_t from) {
  if (!screen_ || !screen_->edits_characters()) return false;
  const bool deleted = old.size() > text_.size();
  const std::string& longer = deleted ? old : text_;
  const std::string& shorter = deleted ? text_ : old;
  const std::size_t n = longer.size() - shorter.size();
  // Only in the middle: at the end, blanking or appending is as short.
  if (n == 0 || from >= shorter.size()) return false;
  // The characters after the change are the others, moved by n.
  if (std::string_view(longer).substr(from + n) != std::string_view(shorter).substr(from)) return false;
  // A wrapped entry is written again: the terminal moves only the cells of a line.
  const Position first = CellOf(0);
  if (first.line < 1 || first.line > BottomLine() || CellOf(longer.size() - 1).line != first.line)
    return false;
  screen_->MoveTo(CellOf(from));
  if (deleted) {
    screen_->DeleteChars(static_cast<int>(n));
  } else {
    screen_->InsertBlanks(static_cast<int>(n));
    for (std::size_t i = from; i < from + n; ++i) screen_->PutChar(static_cast<std::uint8_t>(text_[i]));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Echo: where each character of the entry stands on the screen
// ---------------------------------------------------------------------------
//
// The entry's characters follow one another from start_, wrapping at column W. Line
// numbers move up by one each time the region scrolls, so every cell is worked out
// from start_ and the scrolls since Start().

int LineEditor::BottomLine() const { return std::max(1, screen_->height() - 1); }

Position LineEditor::CellOf(std::size_t index) const {
  const long width = screen_->width();
  const long offset = static_cast<long>(start_.column) - 1 + static_cast<long>(index);
  const long shift = screen_->scrolls() - scrolls_at_start_;
  return {static_cast<int>(start_.line - shift + offset / width), static_cast<int>(offset % width + 1)};
}

Position LineEditor::WritePosition(std::size_t index) const {
  if (index == 0) {
    const long shift = screen_->scrolls() - scrolls_at_start_;
    return {static_cast<int>(start_.line - shift), start_.column};
  }
  Position p = CellOf(index - 1);
  ++p.column;  // right after the previous character, column W + 1 at the end of a line
  return p;
}

void LineEditor::Draw(std::size_t from, std::size_t to) {
  if (!screen_) return;
  // Cells that have scrolled off the top of the region are gone.
  while (from < to && CellOf(from).line < 1) ++from;
  if (from >= to) return;
  Position p = CellOf(from);
  // A character to be appended below the region's bottom line: character writing
  // from the end of the line above scrolls the region for it.
  if (p.line > BottomLine()) p = WritePosition(from);
  screen_->MoveTo(p);
  for (std::size_t i = from; i < to; ++i) {
    screen_->PutChar(i < text_.size() ? static_cast<std::uint8_t>(text_[i]) : ' ');
  }
  // The screen scrolls once before its first character when it started on the
  // bottom line; that scroll leaves the entry where it is, so the reckoning is
  // corrected by what the screen says.
  start_.line += screen_->position().line - WritePosition(to).line;
}

void LineEditor::ShowCursor() {
  if (!screen_) return;
  Position p = CellOf(cursor_);
  if (p.line > BottomLine()) {
    // The entry ends in column W of the region's bottom line: the cursor after it is
    // shown where the next character would go, on a line the region scrolls up for.
    screen_->MoveTo(WritePosition(cursor_));
    screen_->NewLine();
    p = CellOf(cursor_);
  }
  if (p.line < 1) p.line = 1;  // the cursor's cell has scrolled off the top
  screen_->MoveTo(p);
  screen_->ShowCursor(insert_ ? Cursor::Block : Cursor::Underline);
}

void LineEditor::HideCursor() {
  if (screen_) screen_->HideCursor();
}

void LineEditor::MoveToStart() {
  if (!screen_) return;
  Position p = WritePosition(0);
  if (p.line < 1) p.line = 1;
  screen_->MoveTo(p);
}

void LineEditor::Redraw() {
  if (!screen_) return;
  start_ = screen_->position();
  scrolls_at_start_ = screen_->scrolls();
  Draw(0, text_.size());
}

Position LineEditor::PositionBefore(std::size_t length) const {
  const Position start = WritePosition(0);
  const long width = screen_->width();
  const long offset = static_cast<long>(start.column) - 1 - static_cast<long>(length);
  const long lines = offset >= 0 ? offset / width : -((-offset + width - 1) / width);
  return {static_cast<int>(start.line + lines), static_cast<int>(offset - lines * width + 1)};
}

std::optional<Position> LineEditor::EndOnScreen() const {
  if (!screen_) return std::nullopt;
  Position p = WritePosition(text_.size());
  if (p.line < 1) p.line = 1;
  return p;
}

void LineEditor::MoveToEnd() {
  if (!screen_) return;
  Position p = WritePosition(text_.size());
  if (p.line < 1) p.line = 1;
  screen_->MoveTo(p);
}

}  // namespace console
