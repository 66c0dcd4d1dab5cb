/*
 * Turns a byte stream of text, control bytes and escape sequences into a list of ScreenCommand
 * values. Feed appends each piece to held_, walks it from the front and either emits commands or
 * stops at the first unit whose end has not arrived. Complete CSI sequences go through
 * AddSequence, which reads the numbers with Parameters and picks the command by the final byte.
 * Characters go through AddText, which gathers neighbours into one Text command.
 */
#include "screen_commands.h"

namespace console {
namespace {

using Kind = ScreenCommand::Kind;

constexpr unsigned char kEsc = 0x1B;

ScreenCommand Make(Kind kind, int a = 0, int b = 0) {
  ScreenCommand c;
  c.kind = kind;
  c.a = a;
  c.b = b;
  return c;
}

// Up to two numeric parameters of a CSI sequence ("5;12"); a missing one is 0.
void Parameters(std::string_view text, int& a, int& b) {
  a = b = 0;
  int* p = &a;
  for (char c : text) {
    if (c == ';') {
      // A second semicolon ends the reading: "5;12;7" gives 5 and 12.
      if (p == &b) return;
      p = &b;
    } else if (c >= '0' && c <= '9') {
      *p = *p * 10 + (c - '0');
      // The cap keeps the next step within int: at most 100000 * 10 + 9.
      if (*p > 100000) *p = 100000;
    }
  }
}

// Extends the last command if it is text, even one left in `out` by an earlier Feed. Above U+FFFF
// a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
void AddText(std::vector<ScreenCommand>& out, char32_t u) {
  if (out.empty() || out.back().kind != Kind::Text) out.push_back(Make(Kind::Text));
  std::u16string& text = out.back().text;
  if (u >= 0x10000) {
    u -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (u >> 10));
    text += static_cast<char16_t>(0xDC00 + (u & 0x3FF));
  } else {
    text += static_cast<char16_t>(u);
  }
}

// The command of a complete CSI sequence.
void AddSequence(std::vector<ScreenCommand>& out, std::string_view parameters, std::string_view intermediates,
                 char final) {
  int a, b;
  const bool private_marker = !parameters.empty() && parameters[0] == '?';
  Parameters(private_marker ? parameters.substr(1) : parameters, a, b);
  if (private_marker) {
    if (a == 25 && final == 'h') out.push_back(Make(Kind::ShowCursor));
    if (a == 25 && final == 'l') out.push_back(Make(Kind::HideCursor));
    return;
  }
  // Handled before a missing number becomes 1, since shape 0 has its own meaning.
  if (intermediates == " " && final == 'q') {
    out.push_back(Make(Kind::CursorShape, a));
    return;
  }
  if (!intermediates.empty()) return;
  const int n = a == 0 ? 1 : a;
  switch (final) {
    case 'H': out.push_back(Make(Kind::CursorTo, a == 0 ? 1 : a, b == 0 ? 1 : b)); break;
    case 'A': out.push_back(Make(Kind::CursorUp, n)); break;
    case 'B': out.push_back(Make(Kind::CursorDown, n)); break;
    case 'C': out.push_back(Make(Kind::CursorRight, n)); break;
    case 'D': out.push_back(Make(Kind::CursorLeft, n)); break;
    case 'K': out.push_back(Make(Kind::EraseLine)); break;
    case 'J': out.push_back(Make(Kind::EraseBelow)); break;
    case 'r': out.push_back(Make(Kind::Region, a, b)); break;
    case 'n':
      if (a == 6) out.push_back(Make(Kind::ReportCursor));
      break;
    default: break;
  }
}

}  // namespace

void ScreenCommandReader::Feed(std::string_view bytes, std::vector<ScreenCommand>& out) {
  held_.append(bytes);
  // `in` views held_, so held_ must not change until the loop is done. Each break leaves `i` at
  // the start of the unfinished unit, which is parsed afresh next time.
  std::string_view in(held_);
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == kEsc) {
      if (i + 1 == in.size()) break;  // the rest comes with the next piece
      if (in[i + 1] == 'P') {
        // A device control string (the request for the cursor style): nothing to
        // show, up to its terminator.
        const std::size_t st = in.find("\x1b\\", i + 2);
        if (st == std::string_view::npos) break;  // the rest comes with the next piece
        i = st + 2;
        continue;
      }
      if (in[i + 1] != '[') {
        i += 2;  // no such sequence is sent
        continue;
      }
      // Parameter bytes come first, then intermediates, then one final byte: in ESC [ 3 space q
      // they are "3", " " and 'q'.
      std::size_t k = i + 2;
      while (k < in.size() && static_cast<unsigned char>(in[k]) >= 0x30 &&
             static_cast<unsigned char>(in[k]) <= 0x3F)
        ++k;
      std::size_t parameters_end = k;
      while (k < in.size() && static_cast<unsigned char>(in[k]) >= 0x20 &&
             static_cast<unsigned char>(in[k]) <= 0x2F)
        ++k;
      if (k == in.size()) break;
      AddSequence(out, in.substr(i + 2, parameters_end - i - 2),
                  in.substr(parameters_end, k - parameters_end), in[k]);
      i = k + 1;
      continue;
    }
    if (c < 0x20) {
      switch (c) {
        case '\r': out.push_back(Make(Kind::CarriageReturn)); break;
        case '\n': out.push_back(Make(Kind::LineFeed)); break;
        case '\b': out.push_back(Make(Kind::Backspace)); break;
        case '\a': out.push_back(Make(Kind::Bell)); break;
        default: break;
      }
      ++i;
      continue;
    }
    if (c < 0x80) {
      AddText(out, c);
      ++i;
      continue;
    }
    // UTF-8, as the screen encodes its characters; a broken one shows as U+FFFD.
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + length > in.size()) break;
    // The mask strips the length bits of the lead byte: E2 82 AC starts as 2, then becomes 0x82
    // and 0x20AC. A stray continuation byte has length 1.
    char32_t u = length == 1 ? 0xFFFD : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto d = static_cast<unsigned char>(in[i + k]);
      if ((d & 0xC0) != 0x80) {
        u = 0xFFFD;
        // Only the bytes before the offending one are consumed, so that one is read again as the
        // start of something new.
        length = k;
        break;
      }
      u = (u << 6) | (d & 0x3F);
    }
    AddText(out, u);
    i += length;
  }
  held_.erase(0, i);
}

}  // namespace console
