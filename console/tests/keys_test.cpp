/*
 * Feeds byte strings to KeyDecoder and compares the keys it gives with tables of expected ones,
 * then checks FindCursorReport and FindCursorStyleReport on byte strings the same way. The usual
 * path through a decoder is Feed, Next until it returns false, Expire to settle what is still
 * waiting, and Next again; Drain and DecodeAll wrap those steps. One table of terminal sequences
 * serves two tests, once with the bytes whole and once cut into pieces. Other tests look at what
 * the decoder holds between calls: bytes waiting for more, a long sequence being skipped, and the
 * state left by Expire and Clear.
 */
#include "keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace console {

// Readable failures: "Other", "Char(0x86)".
void PrintTo(Key key, std::ostream* os) {
  // The index is the numeric value of the SpecialKey, with no range check, so the 32 names must
  // stand in the order of the enumerators. An enumerator added in the middle needs its name at the
  // same place, or the later keys print under wrong names.
  static const char* const kNames[] = {
      "None",         "Up",     "Down",     "Left",     "Right",     "Home",      "End",     "Insert",
      "Delete",       "PageUp", "PageDown", "CtrlLeft", "CtrlRight", "CtrlHome",  "CtrlEnd", "CtrlPageUp",
      "CtrlPageDown", "F1",     "F2",       "F3",       "F4",        "F5",        "F6",      "F7",
      "F8",           "F9",     "F10",      "F11",      "F12",       "CtrlBreak", "Other",   "Refused"};
  // int{} makes the stream print the code as a number instead of a raw character. std::hex stays
  // in force on a stream, so std::dec puts it back before Google Test prints anything else there.
  if (key.IsChar())
    *os << "Char(0x" << std::hex << int{key.code} << std::dec << ")";
  else
    *os << kNames[static_cast<int>(key.special)];
}

namespace {

using Keys = std::vector<Key>;
using enum SpecialKey;

// Short names for the two kinds of key keep a table row on one line.
constexpr Key S(SpecialKey k) { return Key::Special(k); }
// The parameter is unsigned char so that codes from 0x80 up, such as C(0x86), stay positive.
constexpr Key C(unsigned char c) { return Key::Char(c); }

// Takes keys until Next returns false, which means that no further key is settled yet, not that
// the decoder is empty. After "\x1b[1;5" it returns nothing and the five bytes keep waiting for
// more input or for Expire().
Keys Drain(KeyDecoder& decoder) {
  Keys keys;
  Key key;
  while (decoder.Next(key)) keys.push_back(key);
  return keys;
}

// Everything at once, then Expire(), as when the terminal sends nothing more.
Keys DecodeAll(std::string_view bytes, Encoding encoding = Encoding::Utf8) {
  // A fresh decoder for each call, so no waiting bytes carry over from one table row to the next.
  KeyDecoder decoder(encoding);
  decoder.Feed(bytes);
  // Drained once before Expire() and once after, and the two lists are joined in that order. For
  // "x\xe2\x82" the first drain gives 'x' and the second gives two Refused keys, one for each byte
  // of the unfinished character.
  Keys keys = Drain(decoder);
  decoder.Expire();
  Keys rest = Drain(decoder);
  keys.insert(keys.end(), rest.begin(), rest.end());
  // After Expire() and a full drain nothing may remain, neither unread bytes nor a sequence being
  // skipped. These are EXPECT and not ASSERT checks because the ASSERT macros return without a
  // value and so cannot stand in a function that returns Keys.
  EXPECT_TRUE(decoder.Empty());
  EXPECT_FALSE(decoder.Incomplete());
  return keys;
}

// A row shared by the sequence, UTF-8 and code page tests. The two cursor report tests and the
// style test declare a local Case of their own, which hides this one.
struct Case {
  const char* what;
  // A std::string and not a char pointer, so that a row can hold a zero byte or a computed run. A
  // zero byte needs the constructor with a length, as in the Ctrl+Space row, since a plain literal
  // would end at it.
  std::string bytes;
  Keys keys;
};

// What the terminals send, family by family. Each sequence is followed by a plain
// character, so that a sequence that eats too much or too little shows.
const std::vector<Case>& SequenceCases() {
  // Built on the first call and then shared. A hex escape takes as many hex digits as follow it,
  // so a literal must be split where the next character is one: "\x1b" "45" is ESC, 4, 5, while
  // "\x1b45" would be a single escape. Three outcomes need telling apart when a row is added: a
  // known key, S(Other) for a key or sequence without a meaning here, and no key at all for what
  // the terminal reports of its own, so "1\x1b[12;40R2" gives just '1' and '2'.
  static const std::vector<Case> cases = {
      // xterm family (VTE, konsole, alacritty, kitty, foot): CSI and SS3 forms.
      {"xterm Up", "\x1b[Ax", {S(Up), C('x')}},
      {"xterm Down", "\x1b[Bx", {S(Down), C('x')}},
      {"xterm Right", "\x1b[Cx", {S(Right), C('x')}},
      {"xterm Left", "\x1b[Dx", {S(Left), C('x')}},
      {"xterm Home", "\x1b[Hx", {S(Home), C('x')}},
      {"xterm End", "\x1b[Fx", {S(End), C('x')}},
      {"xterm application Up", "\x1bOAx", {S(Up), C('x')}},
      {"xterm application Left", "\x1bODx", {S(Left), C('x')}},
      {"xterm application Home", "\x1bOHx", {S(Home), C('x')}},
      {"xterm application End", "\x1bOFx", {S(End), C('x')}},
      {"xterm Ctrl+Left", "\x1b[1;5Dx", {S(CtrlLeft), C('x')}},
      {"xterm Ctrl+Right", "\x1b[1;5Cx", {S(CtrlRight), C('x')}},
      {"xterm Ctrl+Home", "\x1b[1;5Hx", {S(CtrlHome), C('x')}},
      {"xterm Ctrl+End", "\x1b[1;5Fx", {S(CtrlEnd), C('x')}},
      {"xterm Ctrl+PgUp", "\x1b[5;5~x", {S(CtrlPageUp), C('x')}},
      {"xterm Ctrl+PgDn", "\x1b[6;5~x", {S(CtrlPageDown), C('x')}},
      {"xterm Ctrl+Up has no key", "\x1b[1;5Ax", {S(Other), C('x')}},
      {"xterm Ctrl+Insert has no key", "\x1b[2;5~x", {S(Other), C('x')}},
      {"xterm Ctrl+Delete has no key", "\x1b[3;5~x", {S(Other), C('x')}},
      {"old xterm Ctrl+Left", "\x1b[5Dx", {S(CtrlLeft), C('x')}},
      {"old xterm SS3 Ctrl+Right", "\x1bO5Cx", {S(CtrlRight), C('x')}},
      {"explicit plain modifier", "\x1b[1;1Dx", {S(Left), C('x')}},
      {"xterm Shift+Left", "\x1b[1;2Dx", {S(Other), C('x')}},
      {"xterm Alt+Left", "\x1b[1;3Dx", {S(Other), C('x')}},
      {"xterm Ctrl+Shift+Left", "\x1b[1;6Dx", {S(Other), C('x')}},
      {"xterm Shift+Home", "\x1b[1;2Hx", {S(Other), C('x')}},
      {"xterm Alt+PgUp", "\x1b[5;3~x", {S(Other), C('x')}},
      {"xterm Insert", "\x1b[2~x", {S(Insert), C('x')}},
      {"xterm Delete", "\x1b[3~x", {S(Delete), C('x')}},
      {"xterm PgUp", "\x1b[5~x", {S(PageUp), C('x')}},
      {"xterm PgDn", "\x1b[6~x", {S(PageDown), C('x')}},
      {"xterm F1", "\x1bOPx", {S(F1), C('x')}},
      {"xterm F2", "\x1bOQx", {S(F2), C('x')}},
      {"xterm F3", "\x1bORx", {S(F3), C('x')}},
      {"xterm F4", "\x1bOSx", {S(F4), C('x')}},
      {"xterm Ctrl+F1", "\x1b[1;5Px", {S(Other), C('x')}},
      {"xterm F5", "\x1b[15~x", {S(F5), C('x')}},
      {"xterm F6", "\x1b[17~x", {S(F6), C('x')}},
      {"xterm F7", "\x1b[18~x", {S(F7), C('x')}},
      {"xterm F8", "\x1b[19~x", {S(F8), C('x')}},
      {"xterm F9", "\x1b[20~x", {S(F9), C('x')}},
      {"xterm F10", "\x1b[21~x", {S(F10), C('x')}},
      {"xterm F11", "\x1b[23~x", {S(F11), C('x')}},
      {"xterm F12", "\x1b[24~x", {S(F12), C('x')}},
      {"xterm Ctrl+F5", "\x1b[15;5~x", {S(Other), C('x')}},
      {"xterm Shift+Tab", "\x1b[Zx", {S(Other), C('x')}},
      {"keypad 5", "\x1b[Ex", {S(Other), C('x')}},
      // VT220 and rxvt.
      {"VT220 F1", "\x1b[11~x", {S(F1), C('x')}},
      {"VT220 F2", "\x1b[12~x", {S(F2), C('x')}},
      {"VT220 F3", "\x1b[13~x", {S(F3), C('x')}},
      {"VT220 F4", "\x1b[14~x", {S(F4), C('x')}},
      {"VT220 Home", "\x1b[1~x", {S(Home), C('x')}},
      {"VT220 End", "\x1b[4~x", {S(End), C('x')}},
      {"rxvt Home", "\x1b[7~x", {S(Home), C('x')}},
      {"rxvt End", "\x1b[8~x", {S(End), C('x')}},
      {"rxvt Ctrl+Left", "\x1bOdx", {S(CtrlLeft), C('x')}},
      {"rxvt Ctrl+Right", "\x1bOcx", {S(CtrlRight), C('x')}},
      {"rxvt Ctrl+Up", "\x1bOax", {S(Other), C('x')}},
      {"rxvt Shift+Left", "\x1b[dx", {S(Other), C('x')}},
      {"rxvt Shift+Right", "\x1b[cx", {S(Other), C('x')}},
      {"rxvt Shift+Up", "\x1b[ax", {S(Other), C('x')}},
      {"rxvt Ctrl+Home", "\x1b[7^x", {S(CtrlHome), C('x')}},
      {"rxvt Ctrl+End", "\x1b[8^x", {S(CtrlEnd), C('x')}},
      {"rxvt Ctrl+PgUp", "\x1b[5^x", {S(CtrlPageUp), C('x')}},
      {"rxvt Ctrl+PgDn", "\x1b[6^x", {S(CtrlPageDown), C('x')}},
      {"rxvt Ctrl+Delete", "\x1b[3^x", {S(Other), C('x')}},
      {"rxvt Shift+Home", "\x1b[7$x", {S(Other), C('x')}},
      {"rxvt Shift+Insert", "\x1b[2$x", {S(Other), C('x')}},
      {"rxvt Ctrl+Shift+Home", "\x1b[7@x", {S(Other), C('x')}},
      {"rxvt Shift+F1 (F11 of a VT220)", "\x1b[23$x", {S(Other), C('x')}},
      {"rxvt Alt+Up", "\x1b\x1b[Ax", {S(Other), C('x')}},
      {"rxvt Alt+F1", "\x1b\x1bOPx", {S(Other), C('x')}},
      {"rxvt Alt+Ctrl+Left", "\x1b\x1bOdx", {S(Other), C('x')}},
      // The Linux console.
      {"Linux F1", "\x1b[[Ax", {S(F1), C('x')}},
      {"Linux F2", "\x1b[[Bx", {S(F2), C('x')}},
      {"Linux F3", "\x1b[[Cx", {S(F3), C('x')}},
      {"Linux F4", "\x1b[[Dx", {S(F4), C('x')}},
      {"Linux F5", "\x1b[[Ex", {S(F5), C('x')}},
      {"Linux unknown ESC [ [", "\x1b[[Zx", {S(Other), C('x')}},
      {"Linux keypad 5", "\x1b[Gx", {S(Other), C('x')}},
      {"Linux Shift+F1", "\x1b[25~x", {S(Other), C('x')}},
      // tmux and screen: the xterm and VT220 forms.
      {"tmux Home", "\x1b[1~x", {S(Home), C('x')}},
      {"tmux End", "\x1b[4~x", {S(End), C('x')}},
      {"tmux Ctrl+Left", "\x1b[1;5Dx", {S(CtrlLeft), C('x')}},
      {"screen application Right", "\x1bOCx", {S(Right), C('x')}},
      // The keypad in application mode gives its characters.
      {"keypad 0", "\x1bOpx", {C('0'), C('x')}},
      {"keypad 9", "\x1bOyx", {C('9'), C('x')}},
      {"keypad point", "\x1bOnx", {C('.'), C('x')}},
      {"keypad minus", "\x1bOmx", {C('-'), C('x')}},
      {"keypad Enter", "\x1bOMx", {C(13), C('x')}},
      {"keypad Ctrl+0", "\x1bO5px", {S(Other), C('x')}},
      // Control bytes.
      {"Backspace as DEL", "\x7fx", {C(8), C('x')}},
      {"Backspace as BS", "\bx", {C(8), C('x')}},
      {"Enter", "\rx", {C(13), C('x')}},
      {"Ctrl+J", "\nx", {C(10), C('x')}},
      {"Tab", "\tx", {C(9), C('x')}},
      {"Ctrl+C", "\x03x", {C(3), C('x')}},
      {"Ctrl+Space", std::string("\0x", 2), {C(0), C('x')}},
      // ESC before a character (or Alt with it: the programs bind no Alt key) is Esc,
      // then the character.
      {"Esc then a digit",
       "\x1b"
       "45",
       {C(27), C('4'), C('5')}},
      {"Esc then a letter", "\x1bxy", {C(27), C('x'), C('y')}},
      {"Esc then Backspace", "\x1b\x7fx", {C(27), C(8), C('x')}},
      {"Esc then Enter", "\x1b\rx", {C(27), C(13), C('x')}},
      {"Esc then a Cyrillic letter", "\x1b\xd0\x96x", {C(27), C(0x86), C('x')}},
      {"Esc then a character the code page lacks", "\x1b\xe2\x82\xacx", {C(27), S(Refused), C('x')}},
      {"ESC before an invalid byte is Esc", "\x1b\x80x", {C(27), S(Refused), C('x')}},
      {"ESC ESC before a character", "\x1b\x1bxy", {C(27), C(27), C('x'), C('y')}},
      // ESC [ and ESC O still start sequences.
      {"Alt+Shift+O, then a control byte", "\x1bO\x01", {S(Other), C(1)}},
      {"Alt+[ then a control byte", "\x1b[\x01", {S(Other), C(1)}},
      // CR LF is one Enter; an LF alone is a key of its own.
      {"CR LF", "\r\nx", {C(13), C('x')}},
      {"CR LF CR LF", "\r\n\r\n", {C(13), C(13)}},
      {"LF CR", "\n\rx", {C(10), C(13), C('x')}},
      {"CR CR LF", "\r\r\n", {C(13), C(13)}},
      {"CR, a key, LF", "\rx\n", {C(13), C('x'), C(10)}},
      {"keypad Enter, LF", "\x1bOM\n", {C(13), C(10)}},
      // Unknown sequences are consumed whole.
      {"unknown number", "\x1b[99~x", {S(Other), C('x')}},
      {"unknown final", "\x1b[1;5zx", {S(Other), C('x')}},
      {"three parameters", "\x1b[27;5;9~x", {S(Other), C('x')}},
      {"sub-parameters", "\x1b[1;5:1Dx", {S(Other), C('x')}},
      {"intermediate byte", "\x1b[1 qx", {S(Other), C('x')}},
      {"no number before ~", "\x1b[~x", {S(Other), C('x')}},
      {"huge number", "\x1b[99999999999999999999~x", {S(Other), C('x')}},
      {"CSI cut by a control byte", "\x1b[12\x01x", {S(Other), C(1), C('x')}},
      {"CSI cut by ESC", "\x1b[1;\x1b[Ax", {S(Other), S(Up), C('x')}},
      {"CSI cut by UTF-8", "\x1b[1\xd0\x96", {S(Other), C(0x86)}},
      {"unknown SS3", "\x1bOzx", {S(Other), C('x')}},
      {"SS3 with an intermediate byte", "\x1bO x", {S(Other), C(' '), C('x')}},
      {"over-long CSI discarded to its final byte",
       "\x1b[" + std::string(100, '1') + "~x",
       {S(Other), C('x')}},
      {"over-long CSI cut by a character",
       "\x1b[" + std::string(100, '1') + "\x01x",
       {S(Other), C(1), C('x')}},
      {"over-long rxvt Alt sequence", "\x1b\x1b[" + std::string(40, ';') + "Ax", {S(Other), C('x')}},
      // Bracketed paste markers give no key; what is between them is typed.
      {"paste", "\x1b[200~ab\x1b[201~x", {C('a'), C('b'), C('x')}},
      // What the terminal sends of its own is no key, and no bell: consumed whole.
      {"cursor position report", "1\x1b[12;40R2", {C('1'), C('2')}},
      {"a report of the same form as Ctrl+F3", "\x1b[1;5Rx", {C('x')}},
      {"cursor style answer", "1\x1bP1$r2 q\x1b\\2", {C('1'), C('2')}},
      {"DCS ended by the one-byte ST", "\x1bP1$r2 q\x9cx", {C('x')}},
      {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\ax", {C('x')}},
      {"OSC ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\x", {C('x')}},
      {"OSC cancelled by CAN", "\x1b]4;1;rgb\x18x", {C('x')}},
      {"OSC cut by ESC starting a key", "\x1b]11;rgb\x1b[Ax", {S(Up), C('x')}},
      {"device attributes", "\x1b[?1;2cx", {C('x')}},
      {"private mode report", "\x1b[?2004;2$yx", {C('x')}},
      {"mode report", "\x1b[4;2$yx", {C('x')}},
      {"focus in, focus out", "\x1b[Ia\x1b[Ob", {C('a'), C('b')}},
      {"old mouse report", "\x1b[M !!x", {C('x')}},
      {"old mouse report with high bytes", "\x1b[M\xe0\xa1\xb3x", {C('x')}},
      {"SGR mouse press and release", "\x1b[<0;12;5M\x1b[<0;12;5mx", {C('x')}},
      {"over-long OSC discarded to its end", "\x1b]52;c;" + std::string(2000, 'A') + "\ax", {C('x')}},
      // Esc typed quickly before a letter stays the Esc key.
      {"Esc then P", "\x1bPab", {C(27), C('P'), C('a'), C('b')}},
      {"Esc then ]", "\x1b]x", {C(27), C(']'), C('x')}},
  };
  return cases;
}

TEST(KeyDecoder, DecodesTheSequencesOfEachTerminalFamily) {
  for (const Case& c : SequenceCases()) {
    // Names the row in failures, also in those of the two checks inside DecodeAll, which do not
    // know which row they run for.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeAll(c.bytes), c.keys);
  }
}

// Bytes arrive in whatever pieces the terminal and the system make of them: one
// byte at a time, and in two pieces at every point.
TEST(KeyDecoder, GivesTheSameKeysHoweverTheBytesAreSplit) {
  for (const Case& c : SequenceCases()) {
    SCOPED_TRACE(c.what);
    // The same decoder takes the whole row, since it must remember the start of a sequence from
    // one byte to the next. Expire() waits until the last byte is in; called earlier, it would
    // turn the ESC of "\x1b[A" into an Esc key and leave '[' and 'A' as characters.
    KeyDecoder bytewise;
    Keys keys;
    for (char b : c.bytes) {
      // The length is given because b is a single char with no terminator after it, and it may
      // itself be zero, as in the Ctrl+Space row.
      bytewise.Feed(std::string_view(&b, 1));
      // Draining after each byte makes the decoder decide with what it has so far, so a key given
      // too early shows up as an extra or wrong one in the joined list.
      Keys got = Drain(bytewise);
      keys.insert(keys.end(), got.begin(), got.end());
    }
    bytewise.Expire();
    Keys rest = Drain(bytewise);
    keys.insert(keys.end(), rest.begin(), rest.end());
    EXPECT_EQ(keys, c.keys) << "fed byte by byte";

    // Runs from 1 to size - 1, so that both pieces hold at least one byte: "\x1b[Ax" is cut after
    // bytes 1, 2 and 3. The work grows with the square of the row's length; the long OSC row has
    // 2009 bytes and so makes 2008 decoders.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder split;
      split.Feed(std::string_view(c.bytes).substr(0, cut));
      // This drain between the two pieces is what makes the cut count. Without it the decoder
      // would first be asked for a key when both pieces are already in its buffer. For "\x1b[Ax"
      // cut after byte 1 it must give nothing, and the next drain gives Up and 'x'.
      Keys two = Drain(split);
      split.Feed(std::string_view(c.bytes).substr(cut));
      Keys got = Drain(split);
      two.insert(two.end(), got.begin(), got.end());
      split.Expire();
      got = Drain(split);
      two.insert(two.end(), got.begin(), got.end());
      EXPECT_EQ(two, c.keys) << "cut after byte " << cut;
    }
  }
}

// The caller waits a short time while Incomplete() holds, then calls Expire().
struct WaitCase {
  const char* what;
  std::string bytes;
  Keys before;      // keys taken before the wait
  bool incomplete;  // whether the caller is to wait
  Keys after;       // keys taken after Expire()
};

TEST(KeyDecoder, HoldsBackWhatMoreBytesMayCompleteUntilExpire) {
  // A row can have keys before the wait and still be incomplete. In "\x1b\xd0" the byte D0 cannot
  // continue a sequence, so Esc is settled at once, while D0 itself waits for its second byte and
  // becomes Refused on Expire(). The over-long CSI has given its one Other key already and is
  // still skipping digits, so it is incomplete but gives nothing more afterwards.
  const WaitCase cases[] = {
      {"lone ESC is Esc", "\x1b", {}, true, {C(27)}},
      {"ESC after a character", "a\x1b", {C('a')}, true, {C(27)}},
      {"two ESCs are two Escs", "\x1b\x1b", {}, true, {C(27), C(27)}},
      {"ESC ESC [ alone", "\x1b\x1b[", {}, true, {S(Other)}},
      {"ESC [ alone is Alt+[", "\x1b[", {}, true, {S(Other)}},
      {"ESC O alone is Alt+O", "\x1bO", {}, true, {S(Other)}},
      {"unfinished CSI", "\x1b[1;5", {}, true, {S(Other)}},
      {"unfinished SS3", "\x1bO5", {}, true, {S(Other)}},
      {"unfinished Linux F-key", "\x1b[[", {}, true, {S(Other)}},
      {"unfinished paste marker", "\x1b[200", {}, true, {S(Other)}},
      {"ESC before half a character", "\x1b\xd0", {C(27)}, true, {S(Refused)}},
      {"half a character", "\xd0", {}, true, {S(Refused)}},
      {"two of three bytes, one key each", "\xe2\x82", {}, true, {S(Refused), S(Refused)}},
      {"three of four bytes", "\xf0\x9f\x98", {}, true, {S(Refused), S(Refused), S(Refused)}},
      {"over-long CSI still running", "\x1b[" + std::string(40, '1'), {S(Other)}, true, {}},
      {"complete key", "\x1b[A", {S(Up)}, false, {}},
      {"character", "a", {C('a')}, false, {}},
      {"nothing", "", {}, false, {}},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    decoder.Feed(c.bytes);
    EXPECT_EQ(Drain(decoder), c.before);
    // Asked after the drain, when the settled keys are out and just the undecided bytes, or a
    // sequence being skipped, can make it true.
    EXPECT_EQ(decoder.Incomplete(), c.incomplete);
    decoder.Expire();
    EXPECT_EQ(Drain(decoder), c.after);
    EXPECT_FALSE(decoder.Incomplete());
    EXPECT_TRUE(decoder.Empty());
  }
}

// Bytes that come after the wait are not joined to those before it.
TEST(KeyDecoder, BytesAfterExpireStartAfresh) {
  // The tables pair bytes fed before Expire() with bytes fed after it. Each pair would make a
  // different key, or fewer keys, if it were joined: "\x1b" and "[A" together are Up, but here
  // they must give Esc, '[' and 'A'.
  const struct {
    const char* what;
    std::string before, after;
    Keys keys;
  } cases[] = {
      {"ESC, then [A", "\x1b", "[A", {C(27), C('['), C('A')}},
      {"ESC [, then A", "\x1b[", "A", {S(Other), C('A')}},
      {"half a character, then the rest", "\xd0", "\x96", {S(Refused), S(Refused)}},
      {"ESC, then a sequence", "\x1b", "\x1b[D", {C(27), S(Left)}},
      {"over-long CSI, then digits",
       "\x1b[" + std::string(40, '1'),
       "12~",
       {S(Other), C('1'), C('2'), C('~')}},
      // Enough bytes before that the buffer drops its front as the new ones come.
      {"ESC after a long run, then [A", std::string(5000, 'a') + "\x1b", "[A",
       [] {
         // The parentheses pick the constructor that takes a count and a value. With the three
         // keys added below, the row expects 5003 keys for 5001 bytes before the wait and 2 after
         // it.
         Keys keys(5000, C('a'));
         keys.insert(keys.end(), {C(27), C('['), C('A')});
         return keys;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Expire() before the new bytes are fed, and with them fed before the keys are taken.
    for (bool drain_first : {true, false}) {
      KeyDecoder decoder;
      decoder.Feed(c.before);
      Keys keys = Drain(decoder);
      decoder.Expire();
      // Without this drain the expired bytes are still unread when the new ones arrive behind
      // them, so the decoder has to remember where the wait ended. Otherwise "\x1b" and "[A" would
      // lie side by side in the buffer and be read as Up.
      if (drain_first) {
        Keys got = Drain(decoder);
        keys.insert(keys.end(), got.begin(), got.end());
      }
      decoder.Feed(c.after);
      Keys got = Drain(decoder);
      keys.insert(keys.end(), got.begin(), got.end());
      // Settles whatever the second piece may have left open, so that a key held back there would
      // still reach the comparison.
      decoder.Expire();
      got = Drain(decoder);
      keys.insert(keys.end(), got.begin(), got.end());
      EXPECT_EQ(keys, c.keys) << (drain_first ? "drained before" : "fed before draining");
    }
  }
}

TEST(KeyDecoder, TurnsUtf8CharactersIntoCodePage866) {
  // Letters written as themselves stand for their UTF-8 bytes, so "Ж" is D0 96 and must become
  // 0x86. Small letters lie in two separate runs of code page 866, A0 to AF and E0 to EF, and the
  // rows for zhe (A6) and er (E0) cover both. A well-formed character that the code page lacks is
  // one Refused key whatever its length, while invalid bytes count singly: the euro sign gives
  // one, the overlong "\xc0\xaf" two. The house sign gives 0x7F as a character, although the byte
  // 7F typed as such is Backspace.
  const Case cases[] = {
      {"capital Zhe", "Ж", {C(0x86)}},
      {"small zhe", "ж", {C(0xA6)}},
      {"small er", "р", {C(0xE0)}},
      {"capital Yo", "Ё", {C(0xF0)}},
      {"small yo", "ё", {C(0xF1)}},
      {"a word", "Длина", {C(0x84), C(0xAB), C(0xA8), C(0xAD), C(0xA0)}},
      {"box drawing", "═╬", {C(0xCD), C(0xCE)}},
      {"no-break space", "\u00a0", {C(0xFF)}},
      {"numero sign", "№", {C(0xFC)}},
      {"house sign", "⌂", {C(0x7F)}},
      {"Latin and Cyrillic mixed", "aЖ1", {C('a'), C(0x86), C('1')}},
      {"euro sign refused", "€x", {S(Refused), C('x')}},
      {"Latin letter with accent refused", "éx", {S(Refused), C('x')}},
      {"four-byte character refused", "\xf0\x9f\x98\x80x", {S(Refused), C('x')}},
      {"graphic form of Enter refused", "♪x", {S(Refused), C('x')}},
      {"graphic form of Ctrl+A refused", "☺x", {S(Refused), C('x')}},
      {"C1 control refused", "\xc2\x85x", {S(Refused), C('x')}},
      // Invalid UTF-8: one refused key per byte that belongs to no character.
      {"lone continuation byte", "\x80x", {S(Refused), C('x')}},
      {"overlong form of /", "\xc0\xafx", {S(Refused), S(Refused), C('x')}},
      {"overlong three-byte form", "\xe0\x80\xafx", {S(Refused), S(Refused), S(Refused), C('x')}},
      {"surrogate", "\xed\xa0\x80x", {S(Refused), S(Refused), S(Refused), C('x')}},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80x", {S(Refused), S(Refused), S(Refused), S(Refused), C('x')}},
      {"byte F5", "\xf5x", {S(Refused), C('x')}},
      {"byte FF", "\xffx", {S(Refused), C('x')}},
      {"truncated by ASCII", "\xe2\x82x", {S(Refused), S(Refused), C('x')}},
      {"truncated by a character", "\xd0Ж", {S(Refused), C(0x86)}},
      {"truncated by ESC", "\xd0\x1b[A", {S(Refused), S(Up)}},
      {"truncated at the end", "x\xe2\x82", {C('x'), S(Refused), S(Refused)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeAll(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, TakesEachByteAsACharacterInCodePage866) {
  // With this encoding a high byte is a whole character, so D0 96 gives two keys where UTF-8 gives
  // one. Escape sequences and control bytes are read as before, including 7F as Backspace.
  const Case cases[] = {
      {"Cyrillic byte", "\x86", {C(0x86)}},
      {"UTF-8 bytes are two characters", "\xd0\x96", {C(0xD0), C(0x96)}},
      {"byte FF", "\xff", {C(0xFF)}},
      {"Esc then a byte", "\x1b\x86x", {C(27), C(0x86), C('x')}},
      {"sequences as ever", "\x1b[1;5D\x7f", {S(CtrlLeft), C(8)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeAll(c.bytes, Encoding::Cp866), c.keys);
    KeyDecoder decoder(Encoding::Cp866);
    // One byte is fed and nothing is drained, so for "\x86" a finished key is still unread and
    // Incomplete() must be false all the same. Of the first bytes in this table, ESC alone is one
    // that later bytes could change.
    decoder.Feed(c.bytes.substr(0, 1));
    EXPECT_EQ(decoder.Incomplete(), c.bytes[0] == '\x1b') << "a high byte is never half a character";
  }
}

TEST(KeyDecoder, ClearDiscardsKeysTypedAheadAndUnfinishedOnes) {
  KeyDecoder decoder;
  // Leaves two kinds of leftovers for Clear(): once 'a' is taken, 'b' and 'c' are finished keys
  // still unread, and "\x1b[1;" is a sequence without its end.
  decoder.Feed("abc\x1b[1;");
  Key key;
  ASSERT_TRUE(decoder.Next(key));
  decoder.Clear();
  EXPECT_TRUE(decoder.Empty());
  EXPECT_FALSE(decoder.Incomplete());
  EXPECT_FALSE(decoder.Next(key));
  decoder.Feed("5D");  // the rest of the cleared sequence is plain text
  // The extra parentheses keep the commas inside the braces from being read by the macro as
  // further arguments.
  EXPECT_EQ(Drain(decoder), (Keys{C('5'), C('D')}));

  // Here the key for the long sequence has already been given, and what Clear() has to end is the
  // skipping of the bytes that follow it.
  decoder.Feed("\x1b[" + std::string(40, '1'));
  EXPECT_EQ(Drain(decoder), (Keys{S(Other)}));
  decoder.Clear();
  EXPECT_FALSE(decoder.Incomplete());
  decoder.Feed("1");  // no longer skipped as part of the long sequence
  EXPECT_EQ(Drain(decoder), (Keys{C('1')}));
}

// A long session: many blocks, sequences cut at block ends, keys taken as they come.
// Keeps the buffer's front dropping honest about where the unread bytes are.
TEST(KeyDecoder, KeepsOrderOverALongRunOfBlocks) {
  // One unit is 14 bytes and gives five keys: 'x' is 1 byte, Ctrl+Left 6, the letter 2, F1 4 and
  // Backspace 1. Repeated 5000 times it makes 70,000 bytes and 25,000 keys.
  const std::string unit = "x\x1b[1;5D\xd0\x96\x1b[[A\x7f";
  const Keys unit_keys = {C('x'), S(CtrlLeft), C(0x86), S(F1), C(8)};
  std::string input;
  Keys expected;
  for (int i = 0; i < 5000; ++i) {
    input += unit;
    expected.insert(expected.end(), unit_keys.begin(), unit_keys.end());
  }
  // Blocks of 1 byte cut inside every sequence, and blocks of 7, half a unit, end between keys.
  // 4093 leaves 5 and 5000 leaves 2 when divided by 14, so with these the cut moves on through the
  // unit from block to block.
  for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4093}, std::size_t{5000}}) {
    SCOPED_TRACE(block);
    KeyDecoder decoder;
    Keys keys;
    // substr shortens the last block when fewer bytes are left, as with 4093, which does not
    // divide 70,000.
    for (std::size_t at = 0; at < input.size(); at += block) {
      decoder.Feed(std::string_view(input).substr(at, block));
      // Take only some keys now and then, so that unread bytes pile up.
      if ((at / block) % 3 != 0) {
        // Skipped for blocks 0, 3, 6 and so on, whose bytes stay in the decoder until the next
        // block is fed. With blocks of 5000, up to 10,000 bytes are unread at once.
        Keys got = Drain(decoder);
        keys.insert(keys.end(), got.begin(), got.end());
      }
    }
    // No Expire() is needed here: the input ends in a complete key, so this drain must bring out
    // the rest and leave nothing waiting.
    Keys got = Drain(decoder);
    keys.insert(keys.end(), got.begin(), got.end());
    EXPECT_FALSE(decoder.Incomplete());
    // The sizes come first, so that a lost or doubled key shows as a count; the comparison after
    // it tells just whether the order holds.
    EXPECT_EQ(keys.size(), expected.size());
    EXPECT_TRUE(keys == expected);
  }
}

// The answer to the cursor position request among typed keys.
TEST(CursorReport, FoundAmongKeysAndOnlyWhenWhole) {
  struct Case {
    const char* what;
    std::string bytes;
    bool found;
    std::size_t begin, end;
    int line, column;
  };
  // begin and end are byte offsets, with end one past the R: in "ab\x1b[3;1Rcd" the report is the
  // 6 bytes from 2 up to 8. A number too large for the range is held at 100000 and the report
  // still counts as found, while a line of 0 makes it no report.
  const Case cases[] = {
      {"alone", "\x1b[12;40R", true, 0, 8, 12, 40},
      {"keys before and after", "ab\x1b[3;1Rcd", true, 2, 8, 3, 1},
      {"after a key's own sequence", "\x1b[A\x1b[25;80R", true, 3, 11, 25, 80},
      {"cut short", "\x1b[12;4", false, 0, 0, 0, 0},
      {"no column", "\x1b[12R", false, 0, 0, 0, 0},
      {"a zero line", "\x1b[0;5R", false, 0, 0, 0, 0},
      {"Ctrl+F3 of xterm has the same form: the report is looked for only at start", "\x1b[1;5R", true, 0, 6,
       1, 5},
      {"nothing", "abc", false, 0, 0, 0, 0},
      {"huge numbers stay in range", "\x1b[99999999999;99999999999R", true, 0, 26, 100000, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CursorReport r = FindCursorReport(c.bytes);
    EXPECT_EQ(r.found, c.found);
    // The zeros in the rows that expect no report are fillers and are not compared.
    if (!c.found) continue;
    EXPECT_EQ(r.begin, c.begin);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.column, c.column);
  }
}

}  // namespace
}  // namespace console

namespace console {
namespace {

// The answer to the cursor position request among typed keys.
TEST(CursorReport, IsFoundAmongKeysAndNamesItsBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    bool found;
    std::size_t begin, end;
    int line, column;
  };
  const Case cases[] = {
      {"alone", "\x1b[2;24R", true, 0, 7, 2, 24},
      {"between keys", "ab\x1b[12;3Rcd", true, 2, 9, 12, 3},
      {"after a key sequence", "\x1b[A\x1b[5;1R", true, 3, 9, 5, 1},
      {"a line above the screen", "\x1b[-3;24Rx", true, 0, 8, 0, 24},
      {"cut short", "\x1b[2;24", false, 0, 0, 0, 0},
      {"line 0", "\x1b[0;5R", false, 0, 0, 0, 0},
      {"a key only", "\x1b[1;5D", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CursorReport r = FindCursorReport(c.bytes);
    EXPECT_EQ(r.found, c.found);
    if (!c.found) continue;
    EXPECT_EQ(r.begin, c.begin);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.column, c.column);
  }
}

TEST(CursorStyleReport, IsFoundAmongKeysAndNamesItsStyle) {
  struct Case {
    const char* what;
    std::string bytes;
    bool found;
    std::size_t begin, end;
    int style;
  };
  const Case cases[] = {
      {"steady block", "\x1bP1$r2 q\x1b\\", true, 0, 10, 2},
      {"before the position", "\x1bP1$r4 q\x1b\\\x1b[3;1R", true, 0, 10, 4},
      {"between keys", "a\x1bP1$r0 q\x1b\\b", true, 1, 11, 0},
      {"ended by the one-byte ST", "\x1bP1$r6 q\x9c", true, 0, 9, 6},
      {"not known", "\x1bP0$r\x1b\\", true, 0, 7, -1},
      {"no style of DECSCUSR", "\x1bP1$r9 q\x1b\\", true, 0, 10, -1},
      {"another setting", "\x1bP1$r1;2m\x1b\\", true, 0, 11, -1},
      {"cut short", "\x1bP1$r2 q", false, 0, 0, -1},
      {"no terminator within reach", "\x1bP1$r" + std::string(100, '2'), false, 0, 0, -1},
      {"Alt+P and keys", "\x1bPab", false, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CursorStyleReport r = FindCursorStyleReport(c.bytes);
    EXPECT_EQ(r.found, c.found);
    // Range and style are compared just for a reply that was found, so the -1 in the other rows is
    // not checked.
    if (!c.found) continue;
    EXPECT_EQ(r.begin, c.begin);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.style, c.style);
  }
}

}  // namespace
}  // namespace console
