// The line editor driven key by key, its echo rendered by a terminal emulator and
// read back from the emulator's screen.
#include "line_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cp866.h"
#include "virtual_terminal.h"

namespace console {

// googletest finds this by argument-dependent lookup, so a failed comparison of positions prints
// as (3, 5), line first, instead of as raw bytes.
void PrintTo(const Position& p, std::ostream* os) { *os << "(" << p.line << ", " << p.column << ")"; }

namespace {

using Outcome = LineEditor::Outcome;
using namespace testing_support;

// Takes a raw CP866 code, which covers both text and control keys: C(0xA6) is "ж" and C(8) is
// Backspace.
constexpr Key C(std::uint8_t c) { return Key::Char(c); }
constexpr Key S(SpecialKey s) { return Key::Special(s); }

// A screen, its terminal and an editor started after a prompt, driven as number
// entry drives it: the cursor shown while waiting, hidden while the key acts.
struct Rig {
  // The order matters. `before` goes straight to the terminal as text the Screen knows nothing of,
  // then the terminal's cursor is put where the Screen was told it starts. The prompt goes through
  // the Screen so that its position advances, and Start comes after it because the entry begins
  // where the prompt ended. The final Flush leaves nothing of this setup in the byte counts of the
  // first key.
  Rig(int width, int height, Position start, std::string_view prompt, Screen::Options options = {},
      std::string_view before = {})
      : term(width, height), screen(width, height, start, options) {
    term.Write(before);
    term.Write(Cup(start));
    screen.PutText(Utf8ToCp866(prompt));
    // The editor keeps this pointer for later keys, so a Rig must stay where it was built: in a
    // copy the editor would still draw on the first Rig's screen.
    editor.Start(&screen);
    editor.ShowCursor();
    Flush();
  }

  // Feed only reports the bell in its step; ringing it is the caller's part, done here. The
  // pending bytes are saved before Flush clears them, so last_sent holds the whole cost of the
  // key, with the cursor sequences and the bell included.
  LineEditor::Step Press(Key key) {
    editor.HideCursor();
    LineEditor::Step step = editor.Feed(key);
    if (step.bell) screen.Bell();
    editor.ShowCursor();
    last_sent = screen.pending();
    last_bytes = last_sent.size();
    Flush();
    return step;
  }
  // Converts before looping, so a Cyrillic letter is one key and not two UTF-8 bytes. Each
  // character is a separate Press, hence last_sent and last_bytes afterwards describe only the
  // final one.
  void Type(std::string_view utf8) {
    for (char c : Utf8ToCp866(utf8)) Press(C(static_cast<std::uint8_t>(c)));
  }
  // Bytes are cleared once delivered, or the terminal would get them again with the next key. A
  // test that writes to `screen` directly has to call this before it reads `term`.
  void Flush() {
    term.Write(screen.pending());
    screen.Clear();
  }
  std::string Text() const { return Cp866ToUtf8(editor.text()); }

  // The screen lines from `first` on hold `shown` cut at the width; the line after
  // them is blank (when it lies in the scrolling region).
  void ExpectRows(int first, const std::string& shown) const {
    // `shown` is cut by bytes, so it must be ASCII for a byte to equal a cell. With width 20, 43
    // characters give two full lines and one of 3, and the line after those is expected blank,
    // which catches remains of a longer entry.
    const int width = screen.width();
    int line = first;
    for (std::size_t at = 0; at < shown.size(); at += width, ++line) {
      EXPECT_EQ(term.Line(line), RTrim(shown.substr(at, width))) << "line " << line;
    }
    // The last screen line lies outside the scrolling region and may hold unrelated text, so it is
    // not checked.
    if (line <= screen.height() - 1) {
      EXPECT_EQ(term.Line(line), "") << "line " << line;
    }
  }

  VirtualTerminal term;
  Screen screen;
  LineEditor editor;
  std::size_t last_bytes = 0;
  std::string last_sent;  // the bytes of the last key
};

// Neighbouring letters differ, so text shifted by a single cell shows up as a mismatch, and being
// ASCII each letter is one byte and one cell.
std::string Letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// ---------------------------------------------------------------------------
// The key table
// ---------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  const char* before;  // typed first (UTF-8)
  // Must not exceed the length of `before`, because Right at the end of the line appends a blank.
  std::size_t at;      // then the cursor put there with Home and Right
  bool insert;         // then insert mode switched on
  Key key;
  const char* after;  // the line afterwards (UTF-8)
  // Counted in characters from 0, so "abж" with the cursor at its end has 3.
  std::size_t cursor;
  bool insert_after;
  // The defaults let a row leave out the bell and the outcome; a row that names an outcome has to
  // give the bell first.
  bool bell = false;
  Outcome outcome = Outcome::Continue;
};

// The rows also fix which keys end insert mode. Cursor movement, Ctrl+End, Esc and Enter switch it
// off, even where the cursor cannot move, as with Left at the start. Typing, Backspace, Delete,
// Tab, the function keys and Ctrl+C leave it on. Backspace at the start deletes the character
// under the cursor, while Delete at the end does nothing and does not ring.
std::vector<KeyCase> KeyCases() {
  // Tab goes to the next multiple of 8 counted within the entry, without the prompt: at 3 it
  // writes 5 blanks and at 8 it writes 8. In "abcdefghij" overwrite mode loses d to h, and insert
  // mode keeps them. For word moves a Cyrillic letter separates like a blank, so Ctrl+Left from 7
  // in "ab где cd" skips "где" and lands on 0.
  std::vector<KeyCase> cases = {
      {"overwrite replaces", "abcd", 1, false, C('x'), "axcd", 2, false},
      {"insert inserts", "abcd", 1, true, C('x'), "axbcd", 2, true},
      {"overwrite at the end appends", "abcd", 4, false, C('x'), "abcdx", 5, false},
      {"insert at the end appends", "abcd", 4, true, C('x'), "abcdx", 5, true},
      {"Cyrillic is stored", "ab", 2, false, C(0xA6), "abж", 3, false},
      {"blank", "ab", 1, false, C(' '), "a ", 2, false},
      {"code 255", "ab", 2, false, C(255), "ab\u00a0", 3, false},

      {"Backspace", "abcd", 2, false, C(8), "acd", 1, false},
      {"Backspace keeps insert mode", "abcd", 2, true, C(8), "acd", 1, true},
      {"Backspace at the start", "abcd", 0, false, C(8), "bcd", 0, false},
      {"Backspace at the start, insert", "abcd", 0, true, C(8), "bcd", 0, true},
      {"Backspace at the end", "abcd", 4, false, C(8), "abc", 3, false},
      {"Backspace on an empty line", "", 0, false, C(8), "", 0, false},

      {"Delete", "abcd", 1, false, S(SpecialKey::Delete), "acd", 1, false},
      {"Delete keeps insert mode", "abcd", 1, true, S(SpecialKey::Delete), "acd", 1, true},
      {"Delete at the end", "abcd", 4, true, S(SpecialKey::Delete), "abcd", 4, true},

      {"Left", "abcd", 2, false, S(SpecialKey::Left), "abcd", 1, false},
      {"Left ends insert mode", "abcd", 2, true, S(SpecialKey::Left), "abcd", 1, false},
      {"Ctrl+]", "abcd", 2, true, C(29), "abcd", 1, false},
      {"Left at the start", "abcd", 0, true, S(SpecialKey::Left), "abcd", 0, false},

      {"Right", "abcd", 2, false, S(SpecialKey::Right), "abcd", 3, false},
      {"Right ends insert mode", "abcd", 2, true, S(SpecialKey::Right), "abcd", 3, false},
      {"Right at the end appends a blank", "abcd", 4, false, S(SpecialKey::Right), "abcd ", 5, false},
      {"Right at the end, insert", "abcd", 4, true, S(SpecialKey::Right), "abcd ", 5, false},
      {"Ctrl+\\", "abcd", 4, true, C(28), "abcd ", 5, false},
      {"Right on an empty line", "", 0, false, S(SpecialKey::Right), " ", 1, false},

      {"Home", "abcd", 3, true, S(SpecialKey::Home), "abcd", 0, false},
      {"Ctrl+K", "abcd", 3, false, C(11), "abcd", 0, false},
      {"End", "abcd", 1, true, S(SpecialKey::End), "abcd", 4, false},
      {"Ctrl+N", "abcd", 1, false, C(14), "abcd", 4, false},

      {"Ctrl+Left from the end", "ab cd", 5, true, S(SpecialKey::CtrlLeft), "ab cd", 3, false},
      {"Ctrl+Left over blanks and a word", "ab cd", 3, false, S(SpecialKey::CtrlLeft), "ab cd", 0, false},
      {"Ctrl+Left inside a word", "ab cde", 5, false, S(SpecialKey::CtrlLeft), "ab cde", 3, false},
      {"Ctrl+Left with no word before", "-- ab", 2, false, S(SpecialKey::CtrlLeft), "-- ab", 0, false},
      {"Ctrl+B", "ab cd", 5, true, C(2), "ab cd", 3, false},
      {"Ctrl+Right", "ab cd", 0, true, S(SpecialKey::CtrlRight), "ab cd", 3, false},
      {"Ctrl+Right from the last word", "ab cd", 3, false, S(SpecialKey::CtrlRight), "ab cd", 5, false},
      {"Ctrl+Right from blanks", "ab  cd", 2, false, S(SpecialKey::CtrlRight), "ab  cd", 4, false},
      {"Ctrl+F", "ab cd", 0, false, C(6), "ab cd", 3, false},
      {"Ctrl+Left over Cyrillic", "ab где cd", 9, false, S(SpecialKey::CtrlLeft), "ab где cd", 7, false},
      {"Ctrl+Left past a Cyrillic word", "ab где cd", 7, false, S(SpecialKey::CtrlLeft), "ab где cd", 0,
       false},
      {"Ctrl+Right past a Cyrillic word", "ab где cd", 0, false, S(SpecialKey::CtrlRight), "ab где cd", 7,
       false},
      {"a Cyrillic letter splits a word, left", "x1жy2", 5, false, S(SpecialKey::CtrlLeft), "x1жy2", 3,
       false},
      {"a Cyrillic letter splits a word, right", "x1жy2", 0, false, S(SpecialKey::CtrlRight), "x1жy2", 3,
       false},

      {"Ctrl+End", "abcd", 1, true, S(SpecialKey::CtrlEnd), "a", 1, false},
      {"Ctrl+E", "abcd", 1, false, C(5), "a", 1, false},
      {"Ctrl+End at the end", "abcd", 4, false, S(SpecialKey::CtrlEnd), "abcd", 4, false},

      {"Esc", "abcd", 2, true, C(27), "", 0, false},
      {"Ctrl+U", "abcd", 2, false, C(21), "", 0, false},

      {"Insert on", "abcd", 2, false, S(SpecialKey::Insert), "abcd", 2, true},
      {"Insert off", "abcd", 2, true, S(SpecialKey::Insert), "abcd", 2, false},
      {"Ctrl+R", "abcd", 2, false, C(18), "abcd", 2, true},

      {"Tab at 3", "abc", 3, false, C(9), "abc     ", 8, false},
      {"Tab at 3, insert", "abc", 3, true, C(9), "abc     ", 8, true},
      {"Tab overwrites", "abcdefghij", 3, false, C(9), "abc     ij", 8, false},
      {"Tab inserts", "abcdefghij", 3, true, C(9), "abc     defghij", 8, true},
      {"Tab at 8", "abcdefgh", 8, false, C(9), "abcdefgh        ", 16, false},
      {"Tab on an empty line", "", 0, false, C(9), "        ", 8, false},

      {"Ctrl+J", "abcd", 2, true, C(10), "abcd", 2, false, false, Outcome::Enter},
      {"F1", "abcd", 2, true, S(SpecialKey::F1), "abcd", 2, true},
      {"F12", "abcd", 2, false, S(SpecialKey::F12), "abcd", 2, false},

      {"Enter", "abcd", 2, true, C(13), "abcd", 2, false, false, Outcome::Enter},
      {"Ctrl+C", "abcd", 2, true, C(3), "abcd", 2, true, false, Outcome::Break},
      {"Ctrl+Break", "abcd", 2, false, S(SpecialKey::CtrlBreak), "abcd", 2, false, false, Outcome::Break},
  };
  // Keys without an action here: they ring and leave text, cursor and mode as they were. F1 and
  // F12 are not among them, since the table expects those to be silent.
  const Key bell_keys[] = {S(SpecialKey::Up),
                           S(SpecialKey::Down),
                           S(SpecialKey::PageUp),
                           S(SpecialKey::PageDown),
                           S(SpecialKey::CtrlHome),
                           S(SpecialKey::CtrlPageDown),
                           S(SpecialKey::CtrlPageUp),
                           S(SpecialKey::Other),
                           S(SpecialKey::Refused),
                           C(7),
                           C(12),
                           C(30),
                           C(31),
                           C(0)};
  for (Key key : bell_keys) {
    for (bool insert : {false, true}) {
      // The 14 keys in both modes make 28 rows under one name, which is why the trace message of
      // the test also prints the key's codes.
      cases.push_back({"a bell key", "abcd", 2, insert, key, "abcd", 2, insert, true});
    }
  }
  return cases;
}

TEST(LineEditorKeys, EachKeyOfTheTable) {
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(::testing::Message()
                 << c.name << " (special " << int(c.key.special) << ", code " << int(c.key.code) << ")");
    Rig rig(80, 25, {3, 1}, "S=");
    rig.Type(c.before);
    // Typing leaves the cursor at the end; going Home first lets the number of Rights equal the
    // wanted index.
    rig.Press(S(SpecialKey::Home));
    for (std::size_t i = 0; i < c.at; ++i) rig.Press(S(SpecialKey::Right));
    // Has to come last in the setup, because Home and Right would switch insert mode off again.
    if (c.insert) rig.Press(S(SpecialKey::Insert));
    // ASSERT ends the whole test, not just this case: with a wrong starting state the expectations
    // below would mean nothing.
    ASSERT_EQ(rig.editor.cursor(), c.at);
    ASSERT_EQ(rig.editor.insert_mode(), c.insert);
    // The terminal's count is cumulative, so the key is judged by the difference, which also
    // catches a key that rings twice.
    const int bells = rig.term.bells;

    LineEditor::Step step = rig.Press(c.key);

    EXPECT_EQ(step.outcome, c.outcome);
    EXPECT_EQ(step.bell, c.bell);
    EXPECT_EQ(rig.term.bells - bells, c.bell ? 1 : 0);
    EXPECT_EQ(rig.Text(), c.after);
    EXPECT_EQ(rig.editor.cursor(), c.cursor);
    EXPECT_EQ(rig.editor.insert_mode(), c.insert_after);
    // Blanks at the end are trimmed here, so "abcd " and "abcd" look the same on the screen; the
    // comparison of the text is what tells them apart.
    EXPECT_EQ(rig.term.Line(3), RTrim(std::string("S=") + c.after));
    // "S=" takes columns 1 and 2, so index 0 is column 3 and index 5 is column 8.
    EXPECT_EQ(rig.term.Cursor(), (Position{3, 3 + static_cast<int>(c.cursor)}));
    EXPECT_TRUE(rig.term.cursor_visible);
    EXPECT_EQ(rig.term.cursor_shape,
              c.insert_after ? VTERM_PROP_CURSORSHAPE_BLOCK : VTERM_PROP_CURSORSHAPE_UNDERLINE);
  }
}

TEST(LineEditorKeys, ControlCharactersAreStoredAndShownAsGraphics) {
  // Control codes bound to no key are text. The gaps in the list are codes with an action or a
  // bell, such as 18 for insert mode, 20 for the function-key line and 21 for erasing.
  for (std::uint8_t code : {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26}) {
    SCOPED_TRACE(int(code));
    Rig rig(80, 25, {3, 1}, "S=");
    LineEditor::Step step = rig.Press(C(code));
    EXPECT_FALSE(step.bell);
    EXPECT_EQ(rig.editor.text(), std::string(1, static_cast<char>(code)));
    std::string shown = "S=";
    // The stored byte stays the control code; its picture comes from the code page table, so
    // sending the byte itself to the terminal would fail this check.
    AppendUtf8(shown, Cp866ToUnicode(code));
    EXPECT_EQ(rig.term.Line(3), shown);
    EXPECT_EQ(rig.term.Cursor(), (Position{3, 4}));
  }
}

TEST(LineEditorKeys, StartBeginsAfreshButKeepsTheFunctionKeyLine) {
  Rig rig(80, 25, {3, 1}, "S=");
  rig.Type("12");
  rig.Press(S(SpecialKey::Insert));
  rig.Press(C(20));
  // Text, cursor and insert mode belong to one entry and are reset. The function-key line belongs
  // to the screen as the user sees it and outlasts the entry.
  rig.editor.Start(&rig.screen);
  EXPECT_EQ(rig.editor.text(), "");
  EXPECT_EQ(rig.editor.cursor(), 0u);
  EXPECT_FALSE(rig.editor.insert_mode());
  EXPECT_TRUE(rig.editor.function_key_line());
}

TEST(LineEditorKeys, WorksWithoutAScreen) {
  LineEditor editor;
  editor.Start(nullptr);
  // Traced: "abc", Home to 0, insert mode on, then "x" gives "xabc" with the cursor at 1. Ctrl+T
  // still flips its flag although there is nowhere to draw the line.
  for (Key k : {C('a'), C('b'), C('c'), S(SpecialKey::Home), S(SpecialKey::Insert), C('x'), C(20)}) {
    editor.Feed(k);
  }
  editor.ShowCursor();
  editor.HideCursor();
  // Concerns the screen position alone: the editor's own index stays at 1 below, although the text
  // has 4 characters.
  editor.MoveToEnd();
  EXPECT_EQ(editor.text(), "xabc");
  EXPECT_EQ(editor.cursor(), 1u);
  EXPECT_TRUE(editor.function_key_line());
}

TEST(LineEditorKeys, TerminalBytesThroughTheDecoder) {
  Rig rig(80, 25, {3, 1}, "S=");
  // Traced: "ab cd", Ctrl+Left to 3, insert mode on, "ab Xcd" with the cursor at 4, Backspace back
  // to "ab cd" at 3, End to 5, which also ends insert mode. The two bytes of "ё" arrive as one
  // key, leaving the cursor at 6, which is column 9 after the prompt.
  KeyDecoder decoder;
  // Ctrl+Left, Insert, X, Backspace as 127, End, "ё" in UTF-8.
  decoder.Feed("ab cd\x1b[1;5D\x1b[2~X\x7f\x1bOF\xd1\x91");
  Key key;
  while (decoder.Next(key)) rig.Press(key);
  EXPECT_EQ(rig.Text(), "ab cdё");
  EXPECT_EQ(rig.term.Line(3), "S=ab cdё");
  EXPECT_EQ(rig.term.Cursor(), (Position{3, 9}));
  EXPECT_FALSE(rig.editor.insert_mode());
}

// ---------------------------------------------------------------------------
// The 255-character limit
// ---------------------------------------------------------------------------

TEST(LineEditorLimit, KeysThatWouldOverfillTheLineAreRefused) {
  Rig rig(80, 25, {1, 1}, "S=");
  const std::string full = Letters(255);
  rig.Type(full);
  ASSERT_EQ(rig.editor.text(), full);
  const int bells = rig.term.bells;

  struct Refusal {
    const char* name;
    std::size_t at;
    bool insert;
    Key key;
  };
  // Overwrite mode is refused only where the line would grow past 255: Tab at 250 needs 6 blanks
  // and would reach 256. In insert mode even one more character is too many, wherever the cursor
  // is. The Right case counts because Right at the end appends a blank.
  const Refusal refusals[] = {
      {"a 256th character", 255, false, C('x')},      {"a 256th character, insert", 255, true, C('x')},
      {"insert in the middle", 100, true, C('x')},    {"Right at the end", 255, false, S(SpecialKey::Right)},
      {"Tab at the end", 255, false, C(9)},           {"Tab that would pass the end", 250, false, C(9)},
      {"Tab in the middle, insert", 100, true, C(9)},
  };
  // Counted on across the cases, so a setup key that rang would be noticed as well as a refused
  // key that did not.
  int expected_bells = bells;
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // One Rig serves all the cases, which works because a refused key changes nothing; Home also
    // ends the insert mode left by the case before.
    rig.Press(S(SpecialKey::Home));
    for (std::size_t i = 0; i < r.at; ++i) rig.Press(S(SpecialKey::Right));
    if (r.insert) rig.Press(S(SpecialKey::Insert));
    LineEditor::Step step = rig.Press(r.key);
    EXPECT_TRUE(step.bell);
    EXPECT_EQ(rig.term.bells, ++expected_bells);
    EXPECT_EQ(rig.editor.text(), full);
    EXPECT_EQ(rig.editor.cursor(), r.at);
    rig.ExpectRows(1, "S=" + full);
  }

  // Overwriting within the line is no growth.
  rig.Press(S(SpecialKey::Home));
  // Home has ended insert mode. At 240, a multiple of 8, Tab overwrites 8 characters up to 248 and
  // "Z" overwrites the one at 248, so 9 characters change and the length stays 255.
  for (int i = 0; i < 240; ++i) rig.Press(S(SpecialKey::Right));
  EXPECT_FALSE(rig.Press(C(9)).bell);
  EXPECT_FALSE(rig.Press(C('Z')).bell);
  std::string changed = full;
  changed.replace(240, 9, "        Z");
  EXPECT_EQ(rig.editor.text(), changed);
  EXPECT_EQ(rig.Press(C(13)).outcome, Outcome::Enter);
  EXPECT_EQ(rig.editor.text(), changed);
}

TEST(LineEditorLimit, ATabThatDoesNotFitStoresNoBlanks) {
  Rig rig(80, 25, {1, 1}, "S=");
  rig.Type(Letters(250));  // 250 mod 8 is 2: the Tab needs 6 blanks, 1 more than fit
  EXPECT_TRUE(rig.Press(C(9)).bell);
  // All or nothing: the 5 blanks that would still fit are not stored either.
  EXPECT_EQ(rig.editor.text().size(), 250u);
  rig.Press(S(SpecialKey::Left));
  rig.Press(S(SpecialKey::Left));  // 248: the Tab needs 8 blanks in overwrite mode, 256 in all
  EXPECT_TRUE(rig.Press(C(9)).bell);
  EXPECT_EQ(rig.editor.text(), Letters(250));
  // From 248 in overwrite mode the first two letters replace the last two of the line and the
  // other three are appended, 250 + 3.
  rig.Type("xyzuv");  // 253 characters; the cursor is at 253
  EXPECT_FALSE(rig.Press(C(8)).bell);
  EXPECT_EQ(rig.editor.text().size(), 252u);
}

// ---------------------------------------------------------------------------
// The echo on the screen
// ---------------------------------------------------------------------------

TEST(LineEditorEcho, EscErasesTheLineAndTheNextCharacterFollowsThePrompt) {
  Rig rig(80, 25, {5, 1}, "Ток I(A) ");
  rig.Type("12345");
  rig.Press(S(SpecialKey::Left));
  rig.Press(C(27));
  EXPECT_EQ(rig.term.Line(5), "Ток I(A)");
  // The prompt has 9 characters, the trailing blank included, so the entry starts in column 10
  // although the trimmed line looks shorter.
  EXPECT_EQ(rig.term.Cursor(), (Position{5, 10}));
  rig.Type("7");
  EXPECT_EQ(rig.term.Line(5), "Ток I(A) 7");
  EXPECT_EQ(rig.Text(), "7");
}

TEST(LineEditorEcho, WrapsAtTheRightMarginAndMovesBackOverColumnOne) {
  Rig rig(20, 5, {1, 1}, "Prompt: ");
  // The prompt takes 8 of the 20 columns, so 12 characters fit on the first line and the other 18
  // go to the second, with the cursor after them in column 19.
  rig.Type("abcdefghijklmnopqrstuvwxyz0123");
  EXPECT_EQ(rig.term.Line(1), "Prompt: abcdefghijkl");
  EXPECT_EQ(rig.term.Line(2), "mnopqrstuvwxyz0123");
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 19}));

  rig.Press(S(SpecialKey::Home));
  EXPECT_EQ(rig.term.Cursor(), (Position{1, 9}));
  // Index 12 is 8 + 12 = 20 cells from the start, one past the margin, so the cursor belongs in
  // column 1 of the next line and not after column 20.
  for (int i = 0; i < 12; ++i) rig.Press(S(SpecialKey::Right));
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 1}));
  rig.Press(S(SpecialKey::Left));
  EXPECT_EQ(rig.term.Cursor(), (Position{1, 20}));

  // An insertion in column W pushes the rest over the margin.
  rig.Press(S(SpecialKey::Insert));
  // Goes in at index 11, the last cell of the line; "l" moves to the start of the next line and
  // the cursor follows to index 12.
  rig.Type("Z");
  EXPECT_EQ(rig.term.Line(1), "Prompt: abcdefghijkZ");
  EXPECT_EQ(rig.term.Line(2), "lmnopqrstuvwxyz0123");
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 1}));

  // Deletions pull it back; the cells left behind are blanked.
  rig.Press(S(SpecialKey::Delete));
  rig.Press(S(SpecialKey::Delete));
  EXPECT_EQ(rig.term.Line(2), "nopqrstuvwxyz0123");

  // Backspace in column 1 goes to column W of the line above.
  rig.Press(C(8));
  EXPECT_EQ(rig.term.Line(1), "Prompt: abcdefghijkn");
  EXPECT_EQ(rig.term.Line(2), "opqrstuvwxyz0123");
  EXPECT_EQ(rig.term.Cursor(), (Position{1, 20}));
  EXPECT_EQ(rig.Text(), "abcdefghijknopqrstuvwxyz0123");
}

TEST(LineEditorEcho, AnEntryEndingInColumnWShowsTheCursorOnTheNextLine) {
  Rig rig(20, 5, {2, 1}, "Prompt: ");
  rig.Type("abcdefghijkl");
  EXPECT_EQ(rig.term.Line(2), "Prompt: abcdefghijkl");
  EXPECT_EQ(rig.term.Cursor(), (Position{3, 1}));
  rig.Press(S(SpecialKey::Left));
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 20}));

  // Enter: the output that follows starts on the next line, with no empty line.
  rig.Press(C(13));
  rig.editor.HideCursor();
  // Left had put the cursor before the last letter; without this move the output after the entry
  // would start in the middle of it.
  rig.editor.MoveToEnd();
  EXPECT_EQ(rig.screen.position(), (Position{2, 21}));
  rig.screen.NewLine();
  rig.screen.PutText("next");
  rig.Flush();
  EXPECT_EQ(rig.term.Line(3), "next");
}

TEST(LineEditorEcho, TheCursorAfterColumnWOnTheBottomLineScrollsTheRegion) {
  Rig rig(20, 5, {4, 1}, "Prompt: ", {}, "\x1b[3;1Habove\x1b[5;1HBOTTOM");
  rig.Type("abcdefghijkl");
  EXPECT_EQ(rig.term.Line(2), "above");
  EXPECT_EQ(rig.term.Line(3), "Prompt: abcdefghijkl");
  EXPECT_EQ(rig.term.Line(4), "");
  EXPECT_EQ(rig.term.Line(5), "BOTTOM");
  EXPECT_EQ(rig.term.Cursor(), (Position{4, 1}));

  rig.Press(C(8));
  EXPECT_EQ(rig.term.Line(3), "Prompt: abcdefghijk");
  EXPECT_EQ(rig.term.Cursor(), (Position{3, 20}));
  rig.Type("L");  // the line below is free already: no second scroll
  EXPECT_EQ(rig.term.Line(2), "above");
  EXPECT_EQ(rig.term.Line(3), "Prompt: abcdefghijkL");
  EXPECT_EQ(rig.term.Cursor(), (Position{4, 1}));

  rig.Press(C(13));
  rig.editor.HideCursor();
  rig.editor.MoveToEnd();
  rig.screen.NewLine();
  rig.screen.PutText("next");
  rig.Flush();
  EXPECT_EQ(rig.term.Line(3), "Prompt: abcdefghijkL");
  EXPECT_EQ(rig.term.Line(4), "next");
  EXPECT_EQ(rig.term.Line(5), "BOTTOM");
}

TEST(LineEditorEcho, AnEntryReachingTheBottomLineScrollsTheRegion) {
  Rig rig(20, 5, {4, 1}, "P: ", {}, "\x1b[1;1Hone\x1b[2;1Htwo\x1b[3;1Hthree\x1b[5;1HBOTTOM");
  std::string text = Letters(40);
  rig.Type(text);
  EXPECT_EQ(rig.screen.scrolls(), 2);
  EXPECT_EQ(rig.term.Line(1), "three");
  rig.ExpectRows(2, "P: " + text);
  EXPECT_EQ(rig.term.Line(5), "BOTTOM");
  EXPECT_EQ(rig.term.Cursor(), (Position{4, 4}));

  rig.Press(S(SpecialKey::Home));
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 4}));
  rig.Press(S(SpecialKey::Insert));
  rig.Type("Z");
  text.insert(0, 1, 'Z');
  rig.ExpectRows(2, "P: " + text);
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 5}));

  rig.Press(S(SpecialKey::End));
  for (int i = 0; i < 5; ++i) rig.Press(C(8));
  text.resize(text.size() - 5);
  rig.ExpectRows(2, "P: " + text);
  EXPECT_EQ(rig.term.Line(4), "");
  EXPECT_EQ(rig.term.Cursor(), (Position{3, 20}));
  EXPECT_EQ(rig.term.Line(1), "three");
  EXPECT_EQ(rig.term.Line(5), "BOTTOM");
}

TEST(LineEditorEcho, AnEntryTallerThanTheRegionShowsItsEnd) {
  Rig rig(20, 5, {1, 1}, "P: ");
  std::string text = Letters(200);  // 11 screen lines with the prompt; the region has 4
  rig.Type(text);
  std::string shown = "P: " + text;
  // The first 7 of the 11 lines have scrolled away, so the text on the screen begins 140
  // characters in.
  rig.ExpectRows(1, shown.substr(7 * 20));

  // The start has scrolled away: the cursor keeps to the top line.
  rig.Press(S(SpecialKey::Home));
  // The column is still the true one, after "P: "; only the line is held at 1.
  EXPECT_EQ(rig.term.Cursor(), (Position{1, 4}));
  rig.Press(S(SpecialKey::Insert));
  rig.Type("Z");
  // The insertion happens above the visible part, yet the visible lines change too, because
  // everything after it moves by one cell.
  shown.insert(3, 1, 'Z');
  rig.ExpectRows(1, shown.substr(7 * 20));
  EXPECT_LE(rig.last_bytes, 4u * 20 + 40) << "only the lines still on the screen are redrawn";
  EXPECT_EQ(rig.Text(), "Z" + text);
  rig.Press(S(SpecialKey::End));
  // 204 characters are 10 full lines and 4 more, hence column 5 of the last line of the region.
  EXPECT_EQ(rig.term.Cursor(), (Position{4, 5}));
}

TEST(LineEditorEcho, APromptThatFillsTheLineStartsTheEntryOnTheNextLine) {
  Rig rig(20, 5, {1, 1}, "Ширина сближения A: ");  // exactly 20 characters
  ASSERT_EQ(rig.term.Line(1), "Ширина сближения A:");
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 1}));
  rig.Type("ab");
  EXPECT_EQ(rig.term.Line(2), "ab");
  rig.Press(S(SpecialKey::Home));
  // The start of the entry is this cell and not the position after column 20, so Home and Esc come
  // back here and leave the prompt alone.
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 1}));
  rig.Press(C(27));
  EXPECT_EQ(rig.term.Line(1), "Ширина сближения A:");
  EXPECT_EQ(rig.term.Line(2), "");
  EXPECT_EQ(rig.term.Cursor(), (Position{2, 1}));
}

TEST(LineEditorEcho, AScreenStartedOnTheBottomLineScrollsBeforeTheFirstCharacter) {
  Rig rig(20, 5, {5, 1}, "", {}, "\x1b[4;1Hold");
  rig.Type("abc");
  EXPECT_EQ(rig.term.Line(3), "old");
  EXPECT_EQ(rig.term.Line(4), "abc");
  rig.Press(S(SpecialKey::Home));
  rig.Press(S(SpecialKey::Insert));
  rig.Type("x");
  EXPECT_EQ(rig.term.Line(3), "old");
  EXPECT_EQ(rig.term.Line(4), "xabc");
  EXPECT_EQ(rig.term.Cursor(), (Position{4, 2}));
}

TEST(LineEditorEcho, BreakTextFollowsTheEntry) {
  struct Case {
    const char* typed;
    const char* line1;
    const char* line2;
  };
  const Case cases[] = {
      {"abcdefghijklmno", "Prompt: abcdefghijkl", "mno*Break*"},
      {"abcdefghijkl", "Prompt: abcdefghijkl", "*Break*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Rig rig(20, 5, {1, 1}, "Prompt: ");
    rig.Type(c.typed);
    // Puts the cursor away from the end, so the text printed after the break would overwrite the
    // entry if MoveToEnd did not work.
    rig.Press(S(SpecialKey::Home));
    ASSERT_EQ(rig.Press(C(3)).outcome, Outcome::Break);
    rig.editor.HideCursor();
    rig.editor.MoveToEnd();
    rig.screen.PutText("*Break*");
    rig.Flush();
    EXPECT_EQ(rig.term.Line(1), c.line1);
    EXPECT_EQ(rig.term.Line(2), c.line2);
  }
}

// ---------------------------------------------------------------------------
// The function-key line
// ---------------------------------------------------------------------------

TEST(LineEditorFunctionKeyLine, CtrlTTurnsLineHOnAndOffWithoutMovingTheCursor) {
  struct Case {
    int width;
    const char* fields;
  };
  // Fields are 8 cells wide. Ten fit in 80 columns; in 20 columns the third would need columns 17
  // to 24 and is left out whole.
  const Case cases[] = {
      {80, "1       2       3       4       5       6       7       8       9       10"},
      {20, "1       2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Rig rig(c.width, 5, {2, 1}, "N=");
    rig.Type("12");
    rig.Press(S(SpecialKey::Left));
    rig.Press(S(SpecialKey::Insert));
    LineEditor::Step step = rig.Press(C(20));
    EXPECT_FALSE(step.bell);
    EXPECT_TRUE(rig.editor.function_key_line());
    EXPECT_TRUE(rig.editor.insert_mode());
    EXPECT_EQ(rig.term.Line(5), c.fields);
    EXPECT_EQ(rig.term.Line(2), "N=12");
    EXPECT_EQ(rig.term.Cursor(), (Position{2, 4}));
    rig.Type("3");  // the echo goes on where it was
    EXPECT_EQ(rig.term.Line(2), "N=132");

    rig.Press(C(20));
    EXPECT_FALSE(rig.editor.function_key_line());
    EXPECT_EQ(rig.term.Line(5), "");
    EXPECT_EQ(rig.term.Cursor(), (Position{2, 5}));
  }
}

// ---------------------------------------------------------------------------
// What one keystroke costs
// ---------------------------------------------------------------------------

TEST(LineEditorBytes, AKeystrokeWritesOnlyWhatItChanged) {
  Rig rig(80, 25, {2, 1}, "S=");
  std::size_t most = 0;
  for (char c : Letters(200)) {
    rig.Press(C(static_cast<std::uint8_t>(c)));
    // The maximum is taken over all 200 keys, so the ones that cross the right margin have to keep
    // to the limit as well.
    most = std::max(most, rig.last_bytes);
  }
  EXPECT_LE(most, 40u) << "typing at the end";

  rig.Press(C(8));
  EXPECT_LE(rig.last_bytes, 40u) << "Backspace at the end";
  // Right at the end appends a blank, so this is a write and brings the text back to 200
  // characters.
  rig.Press(S(SpecialKey::Right));
  EXPECT_LE(rig.last_bytes, 40u) << "Right at the end";

  rig.Press(S(SpecialKey::Home));
  for (int i = 0; i < 100; ++i) {
    rig.Press(S(SpecialKey::Right));
    // Some of these moves cross from the end of one screen line to the next; they too may send
    // only cursor sequences and no text.
    EXPECT_LE(rig.last_bytes, 30u) << "cursor move";
  }
  rig.Press(C('X'));
  EXPECT_LE(rig.last_bytes, 40u) << "overwrite in the middle";

  rig.Press(S(SpecialKey::Insert));
  rig.Press(C('Y'));
  // The rest of the line moves: about 100 characters and the cursor sequences.
  EXPECT_LE(rig.last_bytes, 150u) << "insert in the middle";
  rig.ExpectRows(2, "S=" + rig.Text());
}

// A deletion or insertion in the middle of an entry on one line moves the tail on
// the terminal with its delete- or insert-character sequence; an entry that wraps,
// before or after the key, is written again. The screen is the same either way.
struct ShiftCase {
  const char* name;
  int width;
  std::size_t typed;  // letters typed after the prompt "P: "
  std::size_t at;     // then the cursor put there with Home and Right
  bool insert;
  Key key;
  const char* sequence;  // what the key sends for the tail, or null: the tail is rewritten
};

TEST(LineEditorBytes, TheTerminalMovesTheTailOfAOneLineEntry) {
  // What counts is the length with the 3 characters of the prompt. In 20 columns, 16 letters grow
  // from 19 to 20 cells and stay on one line, 17 grow from 20 to 21 and wrap, and 18 start at 21
  // and so were wrapped before the key. The Tab at 20 needs 4 blanks to reach 24, hence the 4 in
  // its sequence.
  const ShiftCase cases[] = {
      {"Backspace in the middle", 80, 40, 20, false, C(8), "\x1b[P"},
      {"Backspace at the start", 80, 40, 0, false, C(8), "\x1b[P"},
      {"Delete in the middle", 80, 40, 20, false, S(SpecialKey::Delete), "\x1b[P"},
      {"insert in the middle", 80, 40, 20, true, C('Y'), "\x1b[@"},
      {"Tab inserted in the middle", 80, 40, 20, true, C(9), "\x1b[4@"},
      {"insert that fills the line to column W", 20, 16, 5, true, C('Y'), "\x1b[@"},
      {"insert that makes the entry wrap", 20, 17, 5, true, C('Y'), nullptr},
      {"Delete in a wrapped entry", 20, 25, 5, false, S(SpecialKey::Delete), nullptr},
      {"Backspace that unwraps the entry", 20, 18, 5, false, C(8), nullptr},
      {"Backspace at the end", 80, 40, 40, false, C(8), nullptr},
      {"overwrite in the middle", 80, 40, 20, false, C('Y'), nullptr},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.width, 10, {3, 1}, "P: ");
    rig.Type(Letters(c.typed));
    rig.Press(S(SpecialKey::Home));
    for (std::size_t i = 0; i < c.at; ++i) rig.Press(S(SpecialKey::Right));
    if (c.insert) rig.Press(S(SpecialKey::Insert));
    // last_sent covers one key, so nothing may be pressed between this and the checks.
    rig.Press(c.key);
    if (c.sequence) {
      EXPECT_NE(rig.last_sent.find(c.sequence), std::string::npos);
      // Besides the cursor hidden and shown again: a move, the sequence, the typed.
      std::string sent = rig.last_sent;
      for (std::string_view cursor : {"\x1b[?25l", "\x1b[?25h"}) {
        if (std::size_t at = sent.find(cursor); at != std::string::npos) sent.erase(at, cursor.size());
      }
      // The shortest tail among the cases with a sequence is 11 letters, so rewriting it could not
      // stay within 9 bytes.
      EXPECT_LE(sent.size(), 9u) << sent;
    } else {
      EXPECT_EQ(rig.last_sent.find("\x1b[P"), std::string::npos);
      // A bare "@" is enough here: the letters, the prompt and the typed "Y" contain none, and the
      // search then covers an insert sequence with a count as well.
      EXPECT_EQ(rig.last_sent.find('@'), std::string::npos);
    }
    rig.ExpectRows(3, "P: " + rig.Text());
    const std::size_t cursor = 3 + rig.editor.cursor();
    EXPECT_EQ(rig.term.Cursor(),
              (Position{3 + static_cast<int>(cursor / c.width), static_cast<int>(cursor % c.width) + 1}));
  }
}

TEST(LineEditorCursor, ShapeFollowsTheModeAndHidesWhileWriting) {
  Rig rig(80, 25, {2, 1}, "S=");
  EXPECT_TRUE(rig.term.cursor_visible);
  EXPECT_EQ(rig.term.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  rig.Press(S(SpecialKey::Insert));
  EXPECT_EQ(rig.term.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);
  rig.editor.HideCursor();
  // HideCursor only queues its sequence; the terminal learns of it here.
  rig.Flush();
  EXPECT_FALSE(rig.term.cursor_visible);

  // The Linux console gets its own sequence.
  Screen screen(80, 25, {2, 1}, {Encoding::Utf8, true});
  LineEditor editor;
  editor.Start(&screen);
  editor.ShowCursor();
  EXPECT_NE(screen.pending().find("\x1b[?2c"), std::string::npos);
  // Drops the earlier sequences, so the search below sees just what the change of mode sends.
  screen.Clear();
  editor.Feed(S(SpecialKey::Insert));
  // The cursor is already shown at this point; the new shape has to be sent all the same, because
  // the mode has changed.
  editor.ShowCursor();
  EXPECT_NE(screen.pending().find("\x1b[?4c"), std::string::npos);
}

}  // namespace
}  // namespace console
