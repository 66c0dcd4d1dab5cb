// Console output: the fit rule over the screen or the stream.
#include "console"
#include "number_format.h"
#include "runtime.h"

namespace console {
namespace {

using detail::State;

int CurrentColumn() {
  auto& s = State();
  return s.screen_output ? s.screen->position().column : s.stream->column();
}

int Width() {
  auto& s = State();
  return s.screen_output ? s.screen->width() : detail::kStreamWidth;
}

// An item that does not fit in the columns left starts a new line; at column 1 it
// is written where it stands, however long. Signed: a stream column can lie past
// W + 1, and then no item fits.
void Fit(std::size_t length) {
  int column = CurrentColumn();
  if (column != 1 && static_cast<long long>(length) > Width() - column + 1) NewLine();
}

void Write(std::string_view text) {
  auto& s = State();
  if (s.screen_output)
    s.screen->PutText(text);
  else
    s.stream->PutText(text);
}

}  // namespace

void PrintText(std::string_view text) {
  if (text.empty()) return;
  Fit(text.size());
  Write(text);
}

void PrintTextLine(std::string_view text) {
  PrintText(text);
  NewLine();
}

void PrintNumber(float value) {
  char item[kMaxNumberText + 1];
  std::size_t length = FormatNumberTo(value, item);
  item[length++] = ' ';
  Fit(length);
  Write({item, length});
  detail::FlushIfLarge();
}

void PrintNumberLine(float value) {
  PrintNumber(value);
  NewLine();
}

void WriteText(std::string_view text) { Write(text); }

void EchoText(std::string_view text) {
  auto& s = State();
  if (s.screen) s.screen->PutText(text);
}

void NewLine() {
  auto& s = State();
  if (s.screen_output)
    s.screen->NewLine();
  else
    s.stream->NewLine();
}

void Beep() {
  auto& s = State();
  if (s.screen_output)
    s.screen->Bell();
  else
    s.stream->Bell();
}

}  // namespace console
