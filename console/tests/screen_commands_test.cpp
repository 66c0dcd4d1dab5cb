/*
 * Checks how a stream of terminal output bytes is read into a list of screen commands. Text and Do
 * build the expected commands, and Read passes one whole byte string to a fresh reader, so no
 * state leaks from one case to the next. The last test takes Read's result as its expectation and
 * feeds the same bytes in two pieces, which exercises the state that a reader must keep between
 * Feed calls.
 */
#include "screen_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

using Kind = ScreenCommand::Kind;
using Commands = std::vector<ScreenCommand>;

ScreenCommand Text(std::u16string text) {
  ScreenCommand c;
  c.text = std::move(text);
  return c;
}
ScreenCommand Do(Kind kind, int a = 0, int b = 0) {
  ScreenCommand c;
  c.kind = kind;
  c.a = a;
  c.b = b;
  return c;
}

Commands Read(std::string_view bytes) {
  ScreenCommandReader reader;
  Commands out;
  reader.Feed(bytes, out);
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  Commands commands;
};

TEST(ScreenCommands, TheScreensVocabulary) {
  // A missing parameter has no common default: ESC[H is expected as 1, 1 and ESC[A as 1, but ESC[r
  // as 0, 0, which tells the reset from a real region.
  const Case cases[] = {
      {"text in UTF-8, Cyrillic too", "ab Жё", {Text(u"ab Жё")}},
      {"a character beyond the BMP", "\xF0\x9F\x98\x80", {Text(u"\U0001F600")}},
      {"cursor position", "\x1b[12;40H", {Do(Kind::CursorTo, 12, 40)}},
      {"cursor home", "\x1b[H", {Do(Kind::CursorTo, 1, 1)}},
      {"relative moves",
       "\x1b[A\x1b[3B\x1b[C\x1b[10D",
       {Do(Kind::CursorUp, 1), Do(Kind::CursorDown, 3), Do(Kind::CursorRight, 1), Do(Kind::CursorLeft, 10)}},
      {"erase line and below", "\x1b[2K\x1b[J", {Do(Kind::EraseLine), Do(Kind::EraseBelow)}},
      {"scrolling region and its reset",
       "\x1b[1;24r\x1b[r",
       {Do(Kind::Region, 1, 24), Do(Kind::Region, 0, 0)}},
      {"cursor shown, hidden", "\x1b[?25h\x1b[?25l", {Do(Kind::ShowCursor), Do(Kind::HideCursor)}},
      {"cursor shapes",
       "\x1b[1 q\x1b[3 q\x1b[0 q",
       {Do(Kind::CursorShape, 1), Do(Kind::CursorShape, 3), Do(Kind::CursorShape, 0)}},
      {"control bytes",
       "a\r\n\b\a",
       {Text(u"a"), Do(Kind::CarriageReturn), Do(Kind::LineFeed), Do(Kind::Backspace), Do(Kind::Bell)}},
      {"cursor report request", "\x1b[6n", {Do(Kind::ReportCursor)}},
      {"unknown sequences are skipped",
       "\x1b[?1049hx\x1b[5mx\x1b"
       "7x",
       {Text(u"xxx")}},
      {"a broken UTF-8 character", "a\xD0z", {Text(u"a\uFFFDz")}},
      {"a device control string shows nothing", "a\x1bP$q q\x1b\\b", {Text(u"ab")}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.bytes), c.commands) << c.what;
}

TEST(ScreenCommands, PiecesCutInsideASequenceOrACharacter) {
  const std::string bytes = "x\x1b[12;40H\xD0\x96\x1b[1 qy\x1bP$q q\x1b\\z";
  const Commands whole = Read(bytes);
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    ScreenCommandReader reader;
    Commands out;
    reader.Feed(bytes.substr(0, cut), out);
    reader.Feed(bytes.substr(cut), out);
    // Text runs may be split in two at the cut: join them before comparing.
    Commands joined;
    // Only neighbouring texts are joined. A cut inside the control string leaves "y" and "z" as
    // two commands, while the uncut reading has them as one, "yz"; texts with a cursor command
    // between them stay apart.
    for (ScreenCommand& c : out) {
      if (c.kind == Kind::Text && !joined.empty() && joined.back().kind == Kind::Text)
        joined.back().text += c.text;
      else
        joined.push_back(c);
    }
    EXPECT_EQ(joined, whole) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace console
