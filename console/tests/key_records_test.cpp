#include "key_records.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace console {

void PrintTo(Key key, std::ostream* os) {
  if (key.IsChar())
    *os << "Char(" << int{key.code} << ")";
  else
    *os << "Special(" << static_cast<int>(key.special) << ")";
}

namespace {

using enum SpecialKey;
namespace cs = control_state;

constexpr Key S(SpecialKey k) { return Key::Special(k); }
constexpr Key C(unsigned char c) { return Key::Char(c); }

constexpr std::uint32_t kCtrl = cs::kLeftCtrl;
constexpr std::uint32_t kAlt = cs::kLeftAlt;
constexpr std::uint32_t kShift = cs::kShift;
constexpr std::uint32_t kAltGr = cs::kRightAlt | cs::kLeftCtrl;  // as the console reports it
constexpr std::uint32_t kGrey = cs::kEnhanced;
constexpr std::uint32_t kNum = cs::kNumLock;

KeyRecord Press(std::uint16_t vk, std::uint32_t state = 0, char16_t unit = 0) {
  return {true, 1, vk, state, unit};
}

struct Case {
  const char* what;
  KeyRecord record;
  Key key;
  // What an xterm-family terminal sends for the same key, when it sends anything:
  // the decoder must give the same key from those bytes.
  std::optional<std::string> terminal_bytes;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Characters, Cyrillic through the code page.
      {"a", Press('A', 0, u'a'), C('a'), "a"},
      {"Shift+A", Press('A', kShift, u'A'), C('A'), "A"},
      {"digit", Press('7', 0, u'7'), C('7'), "7"},
      {"Cyrillic zhe", Press(0xBA, 0, u'ж'), C(0xA6), "ж"},
      {"Cyrillic capital yo", Press(0xC0, kShift, u'Ё'), C(0xF0), "Ё"},
      {"blank", Press(vk::kSpace, 0, u' '), C(' '), " "},
      {"Caps Lock does not matter", Press('B', cs::kCapsLock, u'B'), C('B'), "B"},
      {"a character the code page lacks", Press('E', kAltGr, u'€'), S(Refused), "€"},
      {"graphic form of a control code", Press(0, 0, u'☺'), S(Refused), "☺"},
      {"pasted text has no key code", Press(0, 0, u'5'), C('5'), "5"},
      // The keypad with Num Lock types its characters; the 0 answers the question.
      {"keypad 0 with Num Lock", Press(vk::kNumpad0, kNum, u'0'), C('0'), "0"},
      {"keypad point with Num Lock", Press(vk::kDecimal, kNum, u'.'), C('.'), "."},
      // Control characters of the editor's table.
      {"Enter", Press(vk::kReturn, 0, u'\r'), C(13), "\r"},
      {"keypad Enter", Press(vk::kReturn, kGrey, u'\r'), C(13), "\x1bOM"},
      {"Backspace", Press(vk::kBack, 0, u'\b'), C(8), "\x7f"},
      {"Ctrl+Backspace", Press(vk::kBack, kCtrl, 0x7F), C(8), "\x08"},
      {"Tab", Press(vk::kTab, 0, u'\t'), C(9), "\t"},
      {"Esc", Press(vk::kEscape, 0, 0x1B), C(27), std::nullopt},  // a lone ESC needs its timeout
      {"Ctrl+A", Press('A', kCtrl, 1), C(1), "\x01"},
      {"Ctrl+C", Press('C', kCtrl, 3), C(3), "\x03"},
      {"Ctrl+T", Press('T', kCtrl, 20), C(20), "\x14"},
      {"Ctrl+Z", Press('Z', kCtrl, 26), C(26), "\x1a"},
      {"right Ctrl+E", Press('E', cs::kRightCtrl, 5), C(5), "\x05"},
      {"Ctrl+]", Press(0xDD, kCtrl, 0x1D), C(29), "\x1d"},
      {"Ctrl+\\", Press(0xDC, kCtrl, 0x1C), C(28), "\x1c"},
      // Special keys, grey and on the keypad without Num Lock.
      {"Up", Press(vk::kUp, kGrey), S(Up), "\x1b[A"},
      {"Down", Press(vk::kDown, kGrey), S(SpecialKey::Down), "\x1b[B"},
      {"Left", Press(vk::kLeft, kGrey), S(Left), "\x1b[D"},
      {"Right", Press(vk::kRight, kGrey), S(Right), "\x1b[C"},
      {"keypad Left", Press(vk::kLeft), S(Left), "\x1bOD"},
      {"Home", Press(vk::kHome, kGrey), S(Home), "\x1b[H"},
      {"End", Press(vk::kEnd, kGrey), S(End), "\x1b[F"},
      {"Insert", Press(vk::kInsert, kGrey), S(Insert), "\x1b[2~"},
      {"keypad Insert", Press(vk::kInsert), S(Insert), "\x1b[2~"},
      {"Delete", Press(vk::kDelete, kGrey), S(Delete), "\x1b[3~"},
      {"Page Up", Press(vk::kPrior, kGrey), S(PageUp), "\x1b[5~"},
      {"Page Down", Press(vk::kNext, kGrey), S(PageDown), "\x1b[6~"},
      {"F1", Press(vk::kF1), S(F1), "\x1bOP"},
      {"F5", Press(vk::kF1 + 4), S(F5), "\x1b[15~"},
      {"F10", Press(vk::kF1 + 9), S(F10), "\x1b[21~"},
      {"F12", Press(vk::kF12), S(F12), "\x1b[24~"},
      {"F13", Press(vk::kF12 + 1), S(Other), std::nullopt},
      {"keypad 5 without Num Lock", Press(vk::kClear), S(Other), "\x1b[E"},
      {"Ctrl+Break", Press(vk::kCancel, kCtrl | kGrey, 3), S(CtrlBreak), std::nullopt},
      // Ctrl with the keys that have a Ctrl form of their own, and without one.
      {"Ctrl+Left", Press(vk::kLeft, kCtrl | kGrey), S(CtrlLeft), "\x1b[1;5D"},
      {"Ctrl+Right", Press(vk::kRight, kCtrl | kGrey), S(CtrlRight), "\x1b[1;5C"},
      {"Ctrl+Home", Press(vk::kHome, kCtrl | kGrey), S(CtrlHome), "\x1b[1;5H"},
      {"Ctrl+End", Press(vk::kEnd, kCtrl | kGrey), S(CtrlEnd), "\x1b[1;5F"},
      {"Ctrl+Page Up", Press(vk::kPrior, kCtrl | kGrey), S(CtrlPageUp), "\x1b[5;5~"},
      {"Ctrl+Page Down", Press(vk::kNext, kCtrl | kGrey), S(CtrlPageDown), "\x1b[6;5~"},
      {"Ctrl+Up", Press(vk::kUp, kCtrl | kGrey), S(Other), "\x1b[1;5A"},
      {"Ctrl+Insert", Press(vk::kInsert, kCtrl | kGrey), S(Other), "\x1b[2;5~"},
      {"Ctrl+F1", Press(vk::kF1, kCtrl), S(Other), "\x1b[1;5P"},
      // Shift and Alt with special keys, Shift+Tab, Alt with characters.
      {"Shift+Left", Press(vk::kLeft, kShift | kGrey), S(Other), "\x1b[1;2D"},
      {"Shift+F2", Press(vk::kF1 + 1, kShift), S(Other), "\x1b[1;2Q"},
      {"Ctrl+Shift+Right", Press(vk::kRight, kCtrl | kShift | kGrey), S(Other), "\x1b[1;6C"},
      {"Alt+Left", Press(vk::kLeft, kAlt | kGrey), S(Other), "\x1b[1;3D"},
      {"Shift+Tab", Press(vk::kTab, kShift, u'\t'), S(Other), "\x1b[Z"},
      // A terminal sends Alt with a character as ESC and the character, which it
      // cannot tell from Esc typed before it; the console can: a key without one.
      {"Alt+x", Press('X', kAlt, u'x'), S(Other), std::nullopt},
      {"right Alt+x without Ctrl", Press('X', cs::kRightAlt, u'x'), S(Other), std::nullopt},
      {"Alt+Enter", Press(vk::kReturn, kAlt, u'\r'), S(Other), std::nullopt},
      {"Alt+Backspace", Press(vk::kBack, kAlt, u'\b'), S(Other), std::nullopt},
      {"Ctrl+Alt+letter that types nothing", Press('Q', kCtrl | kAlt, 0), S(Other), std::nullopt},
      {"Ctrl+digit that types nothing", Press('1', kCtrl, 0), S(Other), std::nullopt},
      // AltGr types the characters of European layouts.
      {"AltGr+q gives @", Press('Q', kAltGr, u'@'), C('@'), "@"},
      {"AltGr with left Alt and Ctrl", Press('Q', kAlt | kCtrl, u'\\'), C('\\'), "\\"},
  };
  return cases;
}

class KeyRecords : public ::testing::TestWithParam<Case> {};

TEST_P(KeyRecords, GiveTheKeysOfTheTerminal) {
  const Case& c = GetParam();
  KeyRecordTranslator translator;
  Key key;
  ASSERT_TRUE(translator.Translate(c.record, key)) << c.what;
  EXPECT_EQ(key, c.key) << c.what;
  if (c.terminal_bytes) {
    KeyDecoder decoder;
    decoder.Feed(*c.terminal_bytes);
    decoder.Expire();
    Key from_terminal;
    ASSERT_TRUE(decoder.Next(from_terminal)) << c.what;
    EXPECT_EQ(from_terminal, c.key) << c.what << ": the terminal's bytes give another key";
    EXPECT_FALSE(decoder.Next(from_terminal)) << c.what << ": the bytes give more than one key";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, KeyRecords, ::testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p)
    name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  return name + "_" + std::to_string(info.index);
});

TEST(KeyRecordsWithoutKey, ReleasesAndModifierKeysGiveNothing) {
  KeyRecordTranslator translator;
  Key key = C('x');
  const KeyRecord none[] = {
      {false, 1, 'A', 0, u'a'},         // release of a character key
      {false, 1, vk::kLeft, kGrey, 0},  // release of a special key
      Press(vk::kShift, kShift),        // modifiers alone
      Press(vk::kControl, kCtrl),
      Press(vk::kMenu, kAlt),
      Press(vk::kCapital, cs::kCapsLock),
      Press(vk::kNumLock, kNum),
      Press(vk::kLWin),
      Press(0xA2, kCtrl),           // left Ctrl by its own code
      {false, 1, vk::kMenu, 0, 0},  // Alt released with no character
  };
  for (const KeyRecord& r : none) {
    EXPECT_FALSE(translator.Translate(r, key)) << "virtual key " << r.virtual_key;
  }
  EXPECT_EQ(key, C('x')) << "no key was written";
}

TEST(KeyRecordsAltAndKeypad, TheCharacterComesWithTheReleaseOfAlt) {
  KeyRecordTranslator translator;
  Key key;
  // Alt down, keypad 1, 6, 0 (no character of their own), Alt up with the character.
  EXPECT_FALSE(translator.Translate(Press(vk::kMenu, kAlt), key));
  EXPECT_FALSE(translator.Translate({false, 1, vk::kNumpad0 + 1, kAlt | kNum, 0}, key));
  EXPECT_TRUE(translator.Translate({false, 1, vk::kMenu, kNum, u'а'}, key));
  EXPECT_EQ(key, C(0xA0));
}

TEST(KeyRecordsSurrogates, APairIsOneRefusedKey) {
  KeyRecordTranslator translator;
  Key key;
  // U+1F600 as two events.
  EXPECT_FALSE(translator.Translate(Press(0, 0, 0xD83D), key));
  ASSERT_TRUE(translator.Translate(Press(0, 0, 0xDE00), key));
  EXPECT_EQ(key, S(Refused));
  // A first half without its second is dropped; the next character counts.
  EXPECT_FALSE(translator.Translate(Press(0, 0, 0xD83D), key));
  ASSERT_TRUE(translator.Translate(Press('A', 0, u'a'), key));
  EXPECT_EQ(key, C('a'));
  // A lone second half.
  ASSERT_TRUE(translator.Translate(Press(0, 0, 0xDE00), key));
  EXPECT_EQ(key, S(Refused));
}

// Every key the records give reaches number entry through the terminal decoder:
// each must come out of it as it went in, also one right after another.
TEST(KeyRecordsDecoderBytes, EveryKeyComesBackFromTheDecoder) {
  std::vector<Key> keys;
  for (int c = 0; c < 256; ++c)
    if (c != 27) keys.push_back(C(static_cast<unsigned char>(c)));
  for (int k = static_cast<int>(Up); k <= static_cast<int>(Refused); ++k)
    if (static_cast<SpecialKey>(k) != CtrlBreak) keys.push_back(S(static_cast<SpecialKey>(k)));
  std::string bytes;
  for (Key key : keys) {
    AppendDecoderBytes(bytes, key);
    AppendDecoderBytes(bytes, C('x'));  // a character right after: nothing joins it
  }
  KeyDecoder decoder;
  decoder.Feed(bytes);
  decoder.Expire();
  for (Key key : keys) {
    Key got;
    ASSERT_TRUE(decoder.Next(got)) << ::testing::PrintToString(key);
    EXPECT_EQ(got, key);
    ASSERT_TRUE(decoder.Next(got));
    EXPECT_EQ(got, C('x')) << "after " << ::testing::PrintToString(key);
  }
  Key rest;
  EXPECT_FALSE(decoder.Next(rest));
}

TEST(KeyRecordsDecoderBytes, EscIsEscOnceTheWaitExpires) {
  std::string bytes;
  AppendDecoderBytes(bytes, C(27));
  KeyDecoder decoder;
  decoder.Feed(bytes);
  EXPECT_TRUE(decoder.Incomplete());
  decoder.Expire();
  Key key;
  ASSERT_TRUE(decoder.Next(key));
  EXPECT_EQ(key, C(27));
}

TEST(KeyRecordsDecoderBytes, CtrlBreakBreaksAsCtrlCDoes) {
  std::string bytes;
  AppendDecoderBytes(bytes, S(CtrlBreak));
  KeyDecoder decoder;
  decoder.Feed(bytes);
  Key key;
  ASSERT_TRUE(decoder.Next(key));
  EXPECT_EQ(key, C(3));
}

}  // namespace
}  // namespace console
