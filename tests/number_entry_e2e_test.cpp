// Number entry in the real programs. In a pseudo-terminal rendered by a terminal
// emulator: keys as the common terminals send them, and the screen, the cursor and
// the bell read back. Through pipes: entry lines from a batch, with its line ends,
// its end, and bytes that no keyboard sends.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/dialogue.h"
#include "support/process.h"
#include "support/pty_session.h"

namespace {

using namespace testsupport;
using namespace testsupport::dialogue;
using namespace std::chrono_literals;
using namespace std::string_view_literals;

constexpr std::string_view kFunctionKeyLine =
    "1       2       3       4       5       6       7       8       9       10";

// Columns of the S prompt, its final blank included: the entry starts after them.
constexpr int kPromptColumns = 28;
constexpr int kWidth = 80;

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The screen cell of entry position `index` for an entry that starts after the S
// prompt on line `row`.
CursorPos CellOf(int index, int row = 1) {
  int offset = kPromptColumns + index;
  return {row + offset / kWidth, offset % kWidth + 1};
}

// The terminal at rest: nothing arrived for a while.
void Settle(PtySession& s) { ASSERT_TRUE(s.WaitForQuiet(80ms)); }

// A program waiting at its first prompt.
class Entry : public ::testing::Test {
 protected:
  void Start(PtyOptions options = {}) {
    if (options.argv.empty()) options.argv = {LOADCALC_PATH};
    session_ = std::make_unique<PtySession>(std::move(options));
    ASSERT_TRUE(session_->Start());
    ASSERT_TRUE(session_->WaitForText(Trimmed(kPromptS)));
    ASSERT_TRUE(session_->WaitUntil([&] { return session_->Cursor() == CellOf(0); }));
  }
  PtySession& s() { return *session_; }

  // Waits until line 1 shows the prompt and `text`, with the cursor at `cursor`.
  ::testing::AssertionResult WaitForEntry(std::string_view text, int cursor) {
    return s().WaitUntil(
        [&] {
          return s().Line(1) == Trimmed(Cat({kPromptS, text})) && s().Cursor() == CellOf(cursor);
        },
        kDefaultTimeout, Cat({"the entry \"", text, "\""}));
  }

  // Every key typed so far has been read, as keys are read in order: Ctrl+T shows or
  // hides the function-key line, and a second one puts it back. Nothing else
  // changes, and no bell rings.
  ::testing::AssertionResult AllKeysTaken() {
    const int bottom = s().Rows();
    const bool was_on = !s().Line(bottom).empty();
    for (bool on : {!was_on, was_on}) {
      if (!s().Type("\x14")) return ::testing::AssertionFailure() << "Ctrl+T not taken";
      auto shown = s().WaitUntil([&] { return s().Line(bottom).empty() != on; }, kDefaultTimeout,
                                 on ? "the function-key line" : "the function-key line gone");
      if (!shown) return shown;
    }
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<PtySession> session_;
};

// --- Keys as the terminals send them ------------------------------------------------
//
// A smoke set per terminal family, end to end: the bytes each sends for the common
// editing keys reach the editor. What each byte sequence means is the decoder's
// table (console/tests/keys_test.cpp), what each key does the editor's
// (console/tests/line_editor_test.cpp); here only what needs the whole program: the
// real reads, the wait after a lone ESC, several keys in one read, the echo.

struct KeyCase {
  const char* name;
  // Typed one after the other, each once the program has read the one before: a
  // lone ESC must not join the next key into a sequence.
  std::vector<std::string> keys;
  std::string text;  // the entry as shown
  int cursor;        // entry position of the cursor
  int bells;
  bool insert = false;  // block cursor
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Keys : public Entry, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, EditTheEntry) {
  const KeyCase& c = GetParam();
  Start();
  for (const std::string& key : c.keys) {
    ASSERT_TRUE(s().Type(key));
    ASSERT_TRUE(AllKeysTaken()) << s().Dump();
  }
  ASSERT_TRUE(WaitForEntry(c.text, c.cursor)) << s().Dump();
  EXPECT_EQ(s().Line(1), Trimmed(Cat({kPromptS, c.text})));
  EXPECT_EQ(s().Cursor(), CellOf(c.cursor));
  EXPECT_EQ(s().Line(2), "") << s().Dump();
  EXPECT_EQ(s().Bells(), c.bells);
  EXPECT_TRUE(s().CursorVisible());
  EXPECT_EQ(s().Shape(), c.insert ? CursorShape::kBlock : CursorShape::kUnderline);
}

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[F";
const std::string kInsert = "\x1b[2~", kDelete = "\x1b[3~";

INSTANTIATE_TEST_SUITE_P(
    Terminals, Keys,
    ::testing::Values(
        // Every terminal: characters, UTF-8, both Backspace bytes.
        KeyCase{"Typed", {"12345"}, "12345", 5, 0}, KeyCase{"Cyrillic", {"жЖ1"}, "жЖ1", 3, 0},
        KeyCase{"OutsideTheCodePageRings", {"1", "€", "日", "😀", "2"}, "12", 2, 3},
        KeyCase{"Backspace127", {"12345\x7f"}, "1234", 4, 0},
        KeyCase{"Backspace8", {"12345\x08\x08"}, "123", 3, 0},
        // xterm, and tmux and screen, which send its forms: CSI, and SS3 in
        // application cursor mode.
        KeyCase{"InsertAfterLeft", {"12345", kLeft, kLeft, kInsert, "9"}, "123945", 4, 0, true},
        KeyCase{"XtermHome", {"12345", kHome, "0"}, "02345", 1, 0},
        KeyCase{"XtermEnd", {"12345", kHome, kEnd, "6"}, "123456", 6, 0},
        KeyCase{"Delete", {"12345", kHome, kDelete}, "2345", 0, 0},
        KeyCase{"XtermCtrlLeft", {"ab cd", "\x1b[1;5D", "X"}, "ab Xd", 4, 0},
        KeyCase{"XtermCtrlRight", {"ab cd", kHome, "\x1b[1;5C", "X"}, "ab Xd", 4, 0},
        KeyCase{"CtrlEnd", {"12345", kHome, kRight, "\x1b[1;5F"}, "1", 1, 0},
        KeyCase{"OldXtermModifierFirst", {"ab cd", "\x1b[5D", "X"}, "ab Xd", 4, 0},
        KeyCase{"XtermFunctionKeysSilent",
                {"12", "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                 "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"},
                "12",
                2,
                0},
        KeyCase{"ModifiedXtermKeyRings", {"12", "\x1b[1;2D"}, "12", 2, 1},
        KeyCase{
            "UpDownPageKeysRing", {"12", "\x1b[A", "\x1b[B", "\x1b[5~", "\x1b[6~", "\x1b[1;5H"}, "12", 2, 5},
        KeyCase{"Ss3Arrows", {"12345", "\x1bOD", "\x1bOD", "\x1bOC", "9"}, "12349", 5, 0},
        KeyCase{"Ss3HomeEnd", {"12345", "\x1bOH", "0", "\x1bOF", "6"}, "023456", 6, 0},
        KeyCase{"Ss3UpRings", {"12", "\x1bOA"}, "12", 2, 1},
        // VT220 (and tmux, screen, the Linux console for Home and End).
        KeyCase{"Vt220HomeEnd", {"12345", "\x1b[1~", "0", "\x1b[4~", "6"}, "023456", 6, 0},
        KeyCase{
            "Vt220FunctionKeysSilent", {"12", "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~"}, "12", 2, 0},
        // rxvt.
        KeyCase{"RxvtHomeEnd", {"12345", "\x1b[7~", "0", "\x1b[8~", "6"}, "023456", 6, 0},
        KeyCase{"RxvtCtrlArrows", {"ab cd", "\x1bOd", "X", "\x1bOc"}, "ab Xd", 5, 0},
        KeyCase{"RxvtCtrlEnd", {"12345", kHome, kRight, "\x1b[8^"}, "1", 1, 0},
        KeyCase{"RxvtShiftArrowRings", {"12", "\x1b[d"}, "12", 2, 1},
        // The Linux console.
        KeyCase{"LinuxConsoleFunctionKeysSilent",
                {"12", "\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E"},
                "12",
                2,
                0},
        // Reads: several keys in one, ESC before a character in the same read, an
        // unknown sequence, and a lone ESC that the program must wait out.
        // Home switches insert mode off: the 0 replaces the 1.
        KeyCase{"SequencesInOneRead", {"12345\x1b[D\x1b[D\x1b[2~9\x1b[H0"}, "023945", 1, 0},
        KeyCase{"EscThenDigitsAtOnce",
                {"12",
                 "\x1b"
                 "45"},
                "45",
                2,
                0},
        KeyCase{"UnknownSequenceConsumedWhole", {"12", "\x1b[99;99z", "3"}, "123", 3, 1},
        KeyCase{"Esc", {"123", "\x1b", "4"}, "4", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The screens of number entry -------------------------------------------------------

struct InvalidCase {
  const char* name;
  const char* entry;
  const char* message;  // before "Redo from start"; empty for none
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class Invalid : public Entry, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(Invalid, ShowsRedoFromStartAndThePromptAgain) {
  const InvalidCase& c = GetParam();
  Start();
  ASSERT_TRUE(s().Type(Cat({c.entry, "\r"})));
  ASSERT_TRUE(s().WaitForText("Redo from start"));
  int row = 1;
  EXPECT_EQ(s().Line(row++), Trimmed(Cat({kPromptS, c.entry})));
  EXPECT_EQ(s().Line(row++), "");
  if (*c.message) {
    EXPECT_EQ(s().Line(row++), c.message);
  }
  EXPECT_EQ(s().Line(row++), "Redo from start");
  ASSERT_TRUE(s().WaitUntil([&] { return s().Cursor() == CellOf(0, row); }));
  EXPECT_EQ(s().Line(row), Trimmed(kPromptS));
  EXPECT_EQ(s().Line(row + 1), "");
  EXPECT_EQ(s().Bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, Invalid,
                         ::testing::Values(InvalidCase{"Letters", "abc", ""}, InvalidCase{"Comma", "1,5", ""},
                                           InvalidCase{"TrailingLetters", "12abc", ""},
                                           InvalidCase{"Overflow", "1e39", "Overflow"},
                                           InvalidCase{"BasedOverflow", "&H-1", "Overflow"},
                                           InvalidCase{"TypeMismatch", "2.5%", "Type mismatch"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Entry, ANewAttemptStartsInOverwriteMode) {
  Start();
  ASSERT_TRUE(s().Type(Cat({kInsert, "abc"})));
  ASSERT_TRUE(WaitForEntry("abc", 3));
  EXPECT_EQ(s().Shape(), CursorShape::kBlock);
  ASSERT_TRUE(s().Type("\r"));
  ASSERT_TRUE(s().WaitForText("Redo from start"));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Cursor() == CellOf(0, 4); }));
  EXPECT_EQ(s().Shape(), CursorShape::kUnderline);
  ASSERT_TRUE(s().Type(Cat({"12", kHome, "3"})));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(4) == Cat({kPromptS, "32"}); }));
  EXPECT_EQ(s().Cursor(), CellOf(1, 4));
}

TEST_F(Entry, ValidEntryGoesOnToTheNextPrompt) {
  Start();
  ASSERT_TRUE(s().Type("1 000\r"));
  ASSERT_TRUE(s().WaitForText(Trimmed(kPromptR)));
  EXPECT_EQ(s().Line(1), Cat({kPromptS, "1 000"}));
  EXPECT_EQ(s().Line(2), Trimmed(kPromptR));
  EXPECT_EQ(s().Cursor(), (CursorPos{2, 23}));
  // An empty line is 0, without a message.
  ASSERT_TRUE(s().Type("\r"));
  ASSERT_TRUE(s().WaitForText(Trimmed(kPromptL)));
  EXPECT_EQ(s().Line(2), Trimmed(kPromptR));
  EXPECT_EQ(s().Line(3), Trimmed(kPromptL));
}

// Enter takes the whole line wherever the cursor stands: the results are those of
// the worked example.
TEST(EnterAnywhere, TakesTheWholeLine) {
  PtySession s({SCCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s.Type(Cat({"0.01", kHome, "\r"})));
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptR)));
  ASSERT_TRUE(s.Type(Cat({"10", kLeft, "\r"})));
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptI)));
  ASSERT_TRUE(s.Type(Cat({"1000", "\x1b[1;5D", "\r"})));
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptA)));
  ASSERT_TRUE(s.Type(Cat({"1", "\x1b[2~", "00", kHome, "\r"})));
  ASSERT_TRUE(s.WaitForText("U = 753.3228"));
  EXPECT_EQ(s.Line(4), Cat({kPromptA, "100"}));
  EXPECT_EQ(s.Line(5), "Взаимная индуктивность M = 4.795791E-04 (Гн/км)");
}

// --- The 255-character limit and long entries -------------------------------------------

TEST_F(Entry, TheLineHoldsAtMost255Characters) {
  Start();
  ASSERT_TRUE(s().Type(Repeat("a", 256)));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Bells() == 1 && s().Cursor() == CellOf(255); })) << s().Dump();
  ASSERT_TRUE(AllKeysTaken());
  EXPECT_EQ(s().Bells(), 1);
  EXPECT_EQ(s().Line(1), Cat({kPromptS, Repeat("a", 52)}));
  // 28 + 255 columns: three full lines and 43 columns of the fourth.
  EXPECT_EQ(s().Line(2), Repeat("a", 80));
  EXPECT_EQ(s().Line(3), Repeat("a", 80));
  EXPECT_EQ(s().Line(4), Repeat("a", 43));
  EXPECT_EQ(s().Cursor(), (CursorPos{4, 44}));
  // Right at the end and Tab would lengthen the line too; in the middle a character
  // replaces one in overwrite mode, and is refused in insert mode.
  ASSERT_TRUE(s().Type(Cat({kRight, "\t", kLeft, "b"})));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(4) == Repeat("a", 42) + "b"; }));
  ASSERT_TRUE(s().Type(Cat({kLeft, kInsert, "c"})));
  ASSERT_TRUE(AllKeysTaken());
  EXPECT_EQ(s().Bells(), 4);
  EXPECT_EQ(s().Line(4), Repeat("a", 42) + "b");
  // Enter takes the 255 characters.
  ASSERT_TRUE(s().Type("\r"));
  ASSERT_TRUE(s().WaitForText("Redo from start"));
  EXPECT_EQ(s().Line(5), "");
  EXPECT_EQ(s().Line(6), "Redo from start");
  EXPECT_EQ(s().Line(7), Trimmed(kPromptS));
}

TEST_F(Entry, WrapsAtColumn80AndMovesBackOverColumn1) {
  Start();
  // 52 characters fill line 1: the cursor waits in column 1 of line 2.
  ASSERT_TRUE(s().Type(Repeat("a", 52)));
  ASSERT_TRUE(WaitForEntry(Repeat("a", 52), 52));
  EXPECT_EQ(s().Cursor(), (CursorPos{2, 1}));
  ASSERT_TRUE(s().Type("b"));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(2) == "b" && s().Cursor() == CursorPos{2, 2}; }));
  ASSERT_TRUE(s().Type(Cat({kLeft, kLeft})));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Cursor() == CursorPos{1, 80}; })) << s().Dump();
  // Backspace there takes the character in column 79; the b moves up to column 80.
  ASSERT_TRUE(s().Type("\x7f"));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(2) == ""; })) << s().Dump();
  EXPECT_EQ(s().Line(1), Cat({kPromptS, Repeat("a", 51), "b"}));
  EXPECT_EQ(s().Cursor(), (CursorPos{1, 79}));
  // Home and End across the two lines.
  ASSERT_TRUE(s().Type(Cat({"cd", kEnd, "e"})));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(2) == "e"; })) << s().Dump();
  EXPECT_EQ(s().Line(1), Cat({kPromptS, Repeat("a", 50), "cd"}));
  ASSERT_TRUE(s().Type(Cat({kHome, "X"})));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Cursor() == CellOf(1); })) << s().Dump();
  EXPECT_EQ(s().Line(1), Cat({kPromptS, "X", Repeat("a", 49), "cd"}));
}

// With the cursor in the middle of an entry of two screen lines, Enter leaves the
// output below the entry's last line.
TEST_F(Entry, EnterInTheMiddleOfAWrappedEntry) {
  Start();
  ASSERT_TRUE(s().Type(Cat({Repeat("a", 60), kHome})));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(2) == Repeat("a", 8) && s().Cursor() == CellOf(0); }));
  EXPECT_EQ(s().Line(2), Repeat("a", 8));
  ASSERT_TRUE(s().Type("\r"));
  ASSERT_TRUE(s().WaitForText("Redo from start"));
  EXPECT_EQ(s().Line(2), Repeat("a", 8));
  EXPECT_EQ(s().Line(3), "");
  EXPECT_EQ(s().Line(4), "Redo from start");
  EXPECT_EQ(s().Line(5), Trimmed(kPromptS));
}

// An entry that reaches past line 24 scrolls lines 1 to 24; line 25 stays as it is.
TEST_F(Entry, LongEntryAtTheBottomScrollsTheRegion) {
  PtyOptions o;
  o.argv = {LOADCALC_PATH};
  Start(o);
  ASSERT_TRUE(s().Type("\x14"));  // the function-key line on line 25
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(25) == kFunctionKeyLine; }));
  ASSERT_TRUE(s().Type(Cat({"a\r", Repeat("b\r", 21)})));  // S and the rest as invalid lines
  ASSERT_TRUE(s().WaitUntil([&] { return s().Cursor().row == 24 && s().Line(24) == Trimmed(kPromptS); }))
      << s().Dump();
  // 28 + 140 columns: the entry needs three lines from line 24 on.
  ASSERT_TRUE(s().Type(Repeat("c", 140)));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Cursor() == CursorPos{24, 9}; })) << s().Dump();
  EXPECT_EQ(s().Line(22), Cat({kPromptS, Repeat("c", 52)}));
  EXPECT_EQ(s().Line(23), Repeat("c", 80));
  EXPECT_EQ(s().Line(24), Repeat("c", 8));
  EXPECT_EQ(s().Line(25), kFunctionKeyLine);
  // Back over column 1 to the line above, and on.
  ASSERT_TRUE(s().Type(Repeat(kLeft, 9)));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Cursor() == CursorPos{23, 80}; })) << s().Dump();
  ASSERT_TRUE(s().Type("\x1b[1;5F"));  // Ctrl+End: the rest is blanked
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(24).empty(); })) << s().Dump();
  EXPECT_EQ(s().Line(23), Repeat("c", 79));
  EXPECT_EQ(s().Line(25), kFunctionKeyLine);
}

// A program started on the bottom line shows its prompt on the line above it.
TEST_F(Entry, StartOnTheBottomLine) {
  PtyOptions o;
  o.argv = {LOADCALC_PATH};
  session_ = std::make_unique<PtySession>(o);
  s().Feed("first\r\n\x1b[25;1Hbottom\r");
  ASSERT_TRUE(s().Start());
  ASSERT_TRUE(s().WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s().Type("12"));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(24) == Cat({kPromptS, "12"}); })) << s().Dump();
  EXPECT_EQ(s().Line(25), "bottom");
  EXPECT_EQ(s().Cursor(), (CursorPos{24, 31}));
}

// --- Ctrl+T and the function-key line -----------------------------------------------------

TEST_F(Entry, CtrlTShowsAndHidesTheFunctionKeyLine) {
  Start();
  ASSERT_TRUE(s().Type("12\x14"));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(25) == kFunctionKeyLine; })) << s().Dump();
  ASSERT_TRUE(AllKeysTaken());
  EXPECT_EQ(s().Cursor(), CellOf(2)) << "the cursor does not move";
  EXPECT_EQ(s().Bells(), 0);
  ASSERT_TRUE(s().Type("\x14"));
  ASSERT_TRUE(s().WaitUntil([&] { return s().Line(25).empty(); }));
  // On again; it stays on for the next entry, and the end of the run blanks it.
  ASSERT_TRUE(
      s().Type("\x14"
               "3\r"));
  ASSERT_TRUE(s().WaitForText(Trimmed(kPromptR)));
  ASSERT_TRUE(AllKeysTaken());
  EXPECT_EQ(s().Line(1), Cat({kPromptS, "123"}));
  EXPECT_EQ(s().Line(25), kFunctionKeyLine);
  ASSERT_TRUE(s().Type("\x03"));
  ASSERT_TRUE(s().WaitForText(kReturnPrompt));
  EXPECT_EQ(s().Line(25), kFunctionKeyLine);
  EXPECT_EQ(PressKeyUntilExit(s(), "x"), ExitStatus::Exited(0));
  EXPECT_EQ(s().Line(25), "");
  EXPECT_EQ(s().Region(), (ScrollRegion{1, 25}));
}

// --- The break --------------------------------------------------------------------------

struct BreakCase {
  const char* name;
  std::string keys;                // typed before Ctrl+C
  std::vector<std::string> lines;  // from line 1, as shown after the break
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class Break : public Entry, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(Break, WritesBreakAfterTheEntry) {
  const BreakCase& c = GetParam();
  Start();
  ASSERT_TRUE(s().Type(c.keys));
  ASSERT_TRUE(s().Type("\x03"));
  ASSERT_TRUE(s().WaitForText(kReturnPrompt));
  Settle(s());
  for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(s().Line(static_cast<int>(i) + 1), c.lines[i]);
  int prompt_row = static_cast<int>(c.lines.size()) + 1;
  EXPECT_EQ(s().Line(prompt_row), kReturnPrompt) << s().Dump();
  EXPECT_FALSE(s().CursorVisible()) << "no cursor while the return prompt waits";
  EXPECT_TRUE(s().Status().running());
  EXPECT_EQ(PressKeyUntilExit(s(), "q"), ExitStatus::Exited(0));
  EXPECT_EQ(s().Cursor(), (CursorPos{prompt_row + 1, 1}));
  EXPECT_TRUE(s().CursorVisible());
  EXPECT_TRUE(SameTermios(s().TermiosBefore(), s().TermiosNow()));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Break,
    ::testing::Values(
        BreakCase{"AtTheEnd", "1234", {Cat({kPromptS, "1234*Break*"})}},
        BreakCase{"CursorInTheMiddle", "1234\x1b[D\x1b[D", {Cat({kPromptS, "1234*Break*"})}},
        BreakCase{"EmptyEntry", "", {Cat({kPromptS, "*Break*"})}},
        BreakCase{"WrappedEntryCursorAtHome",
                  Repeat("a", 60) + "\x1b[H",
                  {Cat({kPromptS, Repeat("a", 52)}), Repeat("a", 8) + "*Break*"}},
        // The line is full: "*Break*" goes on to the next line.
        BreakCase{"EntryEndsInColumn80", Repeat("a", 52), {Cat({kPromptS, Repeat("a", 52)}), "*Break*"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The Linux console and tmux -----------------------------------------------------------

// TERM=linux: the console's own cursor sequence, never DECSCUSR (it would print as text).
TEST_F(Entry, LinuxConsoleCursorShapes) {
  PtyOptions o;
  o.argv = {LOADCALC_PATH};
  o.env.set["TERM"] = "linux";
  Start(o);
  ASSERT_TRUE(s().Type(Cat({"12", "\x1b[[A", "\x1b[1~", "\x1b[2~", "3"})));
  ASSERT_TRUE(WaitForEntry("312", 1));
  ASSERT_TRUE(AllKeysTaken());
  EXPECT_EQ(s().Bells(), 0);
  const std::string& raw = s().Raw();
  EXPECT_EQ(raw.find(" q"), std::string::npos) << Escaped(raw);
  EXPECT_NE(raw.find("\x1b[?2c"), std::string::npos) << "underline: " << Escaped(raw);
  EXPECT_NE(raw.find("\x1b[?4c"), std::string::npos) << "lower half: " << Escaped(raw);
}

// The program inside a real tmux: tmux re-encodes the keys typed at the outer
// terminal into its own, and answers the cursor position query itself.
class InTmux : public ::testing::Test {
 protected:
  // tmux runs a single command argument through the shell: the program's path is
  // one shell word however many blanks or quotes it holds.
  static std::string ShellWord(std::string_view text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  }
  PtyOptions Options(std::string_view program) const {
    PtyOptions o;
    o.argv = {"tmux", "-L",         socket_,  "-f", "/dev/null", "new-session", ShellWord(program),
              ";",    "set-option", "status", "off"};
    return o;
  }
  void SetUp() override {
    PipedResult version = RunPiped({"tmux", "-V"}, "");
    if (!version.error.empty() || version.status != ExitStatus::Exited(0)) GTEST_SKIP() << "no tmux here";
    socket_ = "calc-entry-" + std::to_string(::getpid());
  }
  void TearDown() override {
    if (!socket_.empty()) RunPiped({"tmux", "-L", socket_, "kill-server"}, "");
  }
  std::string socket_;
};

TEST_F(InTmux, EditsWithTheKeysTmuxSends) {
  PtySession s(Options(LOADCALC_PATH));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS))) << s.Dump();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(1) == Trimmed(kPromptS) && s.Line(25).empty(); })) << s.Dump();
  // Home, End, Ctrl+Left, Delete, Insert and F1 as the outer terminal sends them.
  ASSERT_TRUE(s.Type("ab cd"));
  ASSERT_TRUE(s.Type("\x1b[1;5D"));
  ASSERT_TRUE(s.Type("X"));
  ASSERT_TRUE(s.Type("\x1b[H"));
  ASSERT_TRUE(s.Type("\x1b[3~"));
  ASSERT_TRUE(s.Type("\x1bOP"));
  ASSERT_TRUE(s.Type("\x1b[2~"));
  ASSERT_TRUE(s.Type("1"));
  ASSERT_TRUE(s.Type("\x1b[F"));
  ASSERT_TRUE(s.Type("9"));
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(1) == Cat({kPromptS, "1b Xd9"}); })) << s.Dump();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Cursor() == CellOf(6); })) << s.Dump();
  EXPECT_EQ(s.Bells(), 0);
  ASSERT_TRUE(s.Type("\x1b[A"));  // Up rings
  ASSERT_TRUE(s.WaitUntil([&] { return s.Bells() == 1; })) << s.Dump();
  ASSERT_TRUE(s.Type("\r"));
  ASSERT_TRUE(s.WaitForText("Redo from start")) << s.Dump();
}

// A checkout whose path holds a blank and a quote.
TEST_F(InTmux, StartsAProgramWhosePathHasBlanks) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("calc tmux 'x' " + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path program = dir / "loadcalc";
  fs::copy_file(LOADCALC_PATH, program, fs::copy_options::overwrite_existing);
  PtySession s(Options(program.string()));
  ASSERT_TRUE(s.Start());
  EXPECT_TRUE(s.WaitForText(Trimmed(kPromptS))) << s.Dump();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// --- Streams ---------------------------------------------------------------------------------

std::string Batch(const std::vector<std::string>& lines, std::string_view eol) {
  std::string out;
  for (const std::string& line : lines) out += line + std::string(eol);
  return out;
}

// The short-circuit pass of the worked example: its record ends with the U2 lines.
const std::vector<std::string> kPass = {"0.01", "10", "1000", "100"};
constexpr std::string_view kPassEnd =
    "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 225.9969 \n(B)\n"
    "\aСчитать при других исходных данных (1/0)?";

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct LineEndCase {
  const char* name;
  const char* eol;
};

class StreamLineEnds : public ::testing::TestWithParam<LineEndCase> {};

// One value per line and the answer on a line of its own: the batch runs as
// written, whatever the line ends.
TEST_P(StreamLineEnds, OneValuePerLine) {
  std::string eol = GetParam().eol;
  std::vector<std::string> lines = kPass;
  lines.push_back("1");
  lines.insert(lines.end(), kPass.begin(), kPass.end());
  lines.push_back("0");
  PipedResult r = RunPiped({SCCALC_PATH}, Batch(lines, eol));
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(Count(r.out, kPassEnd), 2u) << Escaped(r.out);
  EXPECT_TRUE(r.out.ends_with(kPassEnd)) << Escaped(r.out);
  EXPECT_EQ(Count(r.out, "Redo from start"), 0u);
  EXPECT_EQ(Count(r.out, "\r"), 0u) << "stream output ends its lines with LF";
}

// The last line needs no line end.
TEST_P(StreamLineEnds, LastLineWithoutLineEnd) {
  std::string eol = GetParam().eol;
  PipedResult r = RunPiped({SCCALC_PATH}, Batch(kPass, eol) + "0");
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_TRUE(r.out.ends_with(kPassEnd)) << Escaped(r.out);
}

// An empty answer line goes on; the value lines after it are the next pass's.
TEST_P(StreamLineEnds, EmptyAnswerLineContinues) {
  std::string eol = GetParam().eol;
  std::vector<std::string> lines = kPass;
  lines.push_back("");
  lines.insert(lines.end(), kPass.begin(), kPass.end());
  lines.push_back("0");
  PipedResult r = RunPiped({SCCALC_PATH}, Batch(lines, eol));
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(Count(r.out, kPassEnd), 2u) << Escaped(r.out);
}

INSTANTIATE_TEST_SUITE_P(Ends, StreamLineEnds,
                         ::testing::Values(LineEndCase{"Lf", "\n"}, LineEndCase{"CrLf", "\r\n"},
                                           LineEndCase{"Cr", "\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StreamCase {
  const char* name;
  std::string input;
  std::string expected;  // the whole output
  int status;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamEntry : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamEntry, WritesTheRecord) {
  const StreamCase& c = GetParam();
  PipedResult r = RunPiped({SCCALC_PATH}, c.input);
  EXPECT_EQ(r.status, ExitStatus::Exited(c.status)) << r;
  EXPECT_EQ(MaskAddresses(r.out), c.expected) << Escaped(r.out);
}

const std::string kS = std::string(kPromptS), kR = std::string(kPromptR), kI = std::string(kPromptI),
                  kA = std::string(kPromptA);
const std::string kPastEnd = "\nInput past end of file in module SCCALC   at address 0001:XXXX\n";
// The result lines of kPass, before its U2 lines.
const std::string kPassResults =
    "Взаимная индуктивность M = 4.795791E-04 (Гн/км)\n"
    "Опасное напряжение для кабеля без металлической оболочки и брони U = 753.3228 \n(B)\n"
    "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 527.326 \n(B)\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamEntry,
    ::testing::Values(
        // The input ends in the middle of an entry: that last line is taken, and the
        // next prompt meets the end.
        StreamCase{"EndsInAnEntry", "0.01\n1", kS + "0.01\n" + kR + "1\n" + kI + kPastEnd, 255},
        StreamCase{"EndsAfterALineEnd", "0.01\n", kS + "0.01\n" + kR + kPastEnd, 255},
        StreamCase{"Empty", "", kS + kPastEnd, 255},
        // A last line that its own bytes leave empty is still a line: A = 0.
        StreamCase{"EndsWithALineItsBytesEmptied", "0.01\n10\n1000\n1\b",
                   kS + "0.01\n" + kR + "10\n" + kI + "1000\n" + kA + "\n" +
                       "\nDivision by zero in module SCCALC   at address 0002:XXXX\n",
                   255},
        // The input ends at the answer: the message follows the question directly.
        StreamCase{
            "EndsAtTheAnswer", "0.01\n10\n1000\n100\n",
            kS + "0.01\n" + kR + "10\n" + kI + "1000\n" + kA + "100\n" +
                "Взаимная индуктивность M = 4.795791E-04 (Гн/км)\n"
                "Опасное напряжение для кабеля без металлической оболочки и брони U = 753.3228 \n(B)\n"
                "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 527.326 \n(B)\n" +
                std::string(kPassEnd) + kPastEnd,
            255},
        // Byte 3 breaks: "*Break*" right after the prompt (the entry reaches the stream
        // only with its line end), status 0, the rest unread.
        StreamCase{"Break",
                   "0.01\n12\x03"
                   "3\n1000\n100\n0\n",
                   kS + "0.01\n" + kR + "*Break*", 0},
        // Byte 8 deletes backwards, byte 27 erases the line, byte 9 stores blanks.
        StreamCase{
            "EditingBytes",
            "0.019\b\n2\x1b"
            "10\n\t1000\n100\n0\n",
            kS + "0.01\n" + kR + "10\n" + kI + "        1000\n" + kA + "100\n" +
                "Взаимная индуктивность M = 4.795791E-04 (Гн/км)\n"
                "Опасное напряжение для кабеля без металлической оболочки и брони U = 753.3228 \n(B)\n"
                "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 527.326 \n(B)\n" +
                std::string(kPassEnd),
            0},
        // A line is looked at eight bytes at a time for its end and for a byte that
        // edits it: both in the second or third eight bytes.
        StreamCase{"WholeLinesOfEightAndSixteen", "0.010000\r\n10.0000000000000\n1000\n100\n0\n",
                   kS + "0.010000\n" + kR + "10.0000000000000\n" + kI + "1000\n" + kA + "100\n" +
                       kPassResults + std::string(kPassEnd),
                   0},
        StreamCase{"EditingBytePastTheFirstEight", "0.010000000\b\n10\n1000.00000\b\n100\n0\n",
                   kS + "0.01000000\n" + kR + "10\n" + kI + "1000.0000\n" + kA + "100\n" + kPassResults +
                       std::string(kPassEnd),
                   0},
        // A NUL byte rings and is refused.
        StreamCase{
            "Nul",
            std::string("0.0\0"
                        "1\n10\n1000\n100\n0\n"sv),
            kS + "\a0.01\n" + kR + "10\n" + kI + "1000\n" + kA + "100\n" +
                "Взаимная индуктивность M = 4.795791E-04 (Гн/км)\n"
                "Опасное напряжение для кабеля без металлической оболочки и брони U = 753.3228 \n(B)\n"
                "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 527.326 \n(B)\n" +
                std::string(kPassEnd),
            0},
        // A Cyrillic letter is a character of the line: the line is not a number.
        StreamCase{"CyrillicLetter", "ж\n", kS + "ж\n\nRedo from start\n" + kS + kPastEnd, 255}),
    [](const auto& info) { return std::string(info.param.name); });

// A character of a batch that the console cannot show, and each byte that is no
// UTF-8 character, stays in the line as a character that is no digit: the line is
// not a number, and no number is changed silently.
struct UnshowableCase {
  const char* name;
  std::string entry;  // typed for S
  std::string shown;  // the entry in the record
};
void PrintTo(const UnshowableCase& c, std::ostream* os) { *os << c.name; }

class StreamUnshowable : public ::testing::TestWithParam<UnshowableCase> {};

TEST_P(StreamUnshowable, MakesTheLineNoNumber) {
  const UnshowableCase& c = GetParam();
  PipedResult r = RunPiped({SCCALC_PATH}, c.entry + "\n");
  EXPECT_EQ(r.status, ExitStatus::Exited(255)) << r;
  EXPECT_EQ(MaskAddresses(r.out), kS + c.shown + "\n\nRedo from start\n" + kS + kPastEnd) << Escaped(r.out);
}

INSTANTIATE_TEST_SUITE_P(Characters, StreamUnshowable,
                         ::testing::Values(UnshowableCase{"EuroSign", "1€5", "1?5"},
                                           UnshowableCase{"ZeroWidthSpace", "0.0\u200b1", "0.0?1"},
                                           UnshowableCase{"Emoji",
                                                          "\U0001F600"
                                                          "15",
                                                          "?15"},
                                           UnshowableCase{"GraphicFormOfAControlCode", "1\u263A", "1?"},
                                           UnshowableCase{"InvalidByte",
                                                          "1\xff"
                                                          "0",
                                                          "1?0"},
                                           UnshowableCase{"LeadByteWithoutItsRest",
                                                          "\xd0"
                                                          "1000",
                                                          "?1000"},
                                           UnshowableCase{"LoneContinuationBytes",
                                                          "\x80\x80"
                                                          "100",
                                                          "??100"},
                                           UnshowableCase{"CharacterCutShort", "15\xe2\x82", "15??"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line of 300 characters: the first 255 are kept, each of the other 45 rings.
TEST(StreamLongLine, KeepsTheFirst255Characters) {
  std::string line = "1" + std::string(253, ' ') + "5" + std::string(45, '9');
  PipedResult r = RunPiped({SCCALC_PATH}, line + "\n10\n1000\n100\n0\n");
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  std::string head = kS + std::string(45, '\a') + line.substr(0, 255) + "\n" + kR + "10\n";
  EXPECT_TRUE(r.out.starts_with(head)) << Escaped(r.out.substr(0, 400));
  // "1 ... 5" is 15: M for S = 15; with the nines it would overflow.
  EXPECT_NE(r.out.find("Взаимная индуктивность M = 7.696104E-06 (Гн/км)"), std::string::npos) << r.out;
}

// Binary garbage: no crash and no hang, whatever it holds.
TEST(StreamGarbage, EndsCleanly) {
  std::string garbage;
  std::uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    char c = static_cast<char>(x >> 24);
    if (c == 3) c = 4;  // no break: the whole input is read
    garbage += c;
  }
  PipedResult r = RunPiped({SCCALC_PATH}, garbage);
  ASSERT_FALSE(r.timed_out) << r;
  ASSERT_TRUE(r.status.exited()) << r;
  EXPECT_TRUE(r.status.code == 0 || r.status.code == 255) << r;
  if (r.status.code == 255) {
    EXPECT_NE(r.out.find(" in module SCCALC   at address "), std::string::npos)
        << Escaped(r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0));
  }
}

// Standard input from a file, output to the terminal: the entries are shown on the
// screen as if typed, and the run is laid out as the keyboard run is.
TEST(StreamInputScreenOutput, ShowsTheEntries) {
  PtyOptions o;
  o.argv = {SCCALC_PATH};
  o.stdin_mode = Stream::kPipe;
  o.stdin_bytes = "0.01\r\n1\b10\r\nabc\r\n1000\r\n100\r\n0\r\n";
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Line(1), kS + "0.01");
  EXPECT_EQ(s.Line(2), kR + "10");
  EXPECT_EQ(s.Line(3), kI + "abc");
  EXPECT_EQ(s.Line(4), "");
  EXPECT_EQ(s.Line(5), "Redo from start");
  EXPECT_EQ(s.Line(6), kI + "1000");
  EXPECT_EQ(s.Line(7), kA + "100");
  EXPECT_EQ(s.Line(8), "Взаимная индуктивность M = 4.795791E-04 (Гн/км)");
  EXPECT_EQ(s.Line(15), "Считать при других исходных данных (1/0)?");
}

}  // namespace
