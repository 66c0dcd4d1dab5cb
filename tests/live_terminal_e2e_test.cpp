// The calculators in a terminal that does not hold still: keys that the terminal
// changed before the program took it, a window resized while an entry is typed, a
// job stopped and continued, signals during a long output, the screen's output
// sent through another program. Rendered by a terminal emulator and read back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// Characters (columns) of a UTF-8 text.
int Columns(std::string_view utf8) {
  int n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The terminal at rest: nothing arrived for a while.
::testing::AssertionResult Settled(PtySession& s) { return s.WaitForQuiet(80ms); }

// Waits until line `row` reads `text` and the cursor stands at `cursor`.
::testing::AssertionResult WaitForLine(PtySession& s, int row, std::string_view text, CursorPos cursor) {
  return s.WaitUntil([&] { return s.Line(row) == text && s.Cursor() == cursor; }, kDefaultTimeout,
                     Cat({"line ", std::to_string(row), " to read \"", text, "\" with the cursor after it"}));
}

// A file read whole, and a file name of this test process.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string TempPath(std::string_view name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid())))
      .string();
}

// ---- Keys typed before the program took the terminal -------------------------------

// A terminal still in its line mode turns Enter into LF; some terminals send CR LF
// for Enter. Either way each Enter ends one entry: two entries never merge.
struct LineEndCase {
  const char* name;
  std::string enter;
};
void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class TypedEnter : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(TypedEnter, EndsOneEntryEach) {
  const std::string& enter = GetParam().enter;
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s.Type("0.01" + enter + "10" + enter));
  ASSERT_TRUE(WaitForLine(s, 3, Trimmed(kPromptL), {3, Columns(kPromptL) + 1}));
  ASSERT_TRUE(Settled(s));
  EXPECT_EQ(s.Line(1), Cat({kPromptS, "0.01"}));
  EXPECT_EQ(s.Line(2), Cat({kPromptR, "10"}));
  EXPECT_EQ(s.Bells(), 0);
  // The same at the closing question: one Enter answers it, the next entry is untouched.
  ASSERT_TRUE(s.Type("25" + enter + "5" + enter + "2" + enter + "100" + enter));
  ASSERT_TRUE(s.WaitForText(kQuestion));
  ASSERT_TRUE(s.Type(enter + "7"));
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Contains(Cat({kQuestion, kPromptS, "7"}));
      },
      kDefaultTimeout, "the next pass with the entry 7"));
  ASSERT_TRUE(s.Type("\x03"));
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  EXPECT_EQ(PressKeyUntilExit(s, "x"), ExitStatus::Exited(0));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TypedEnter,
                         ::testing::Values(LineEndCase{"Lf", "\n"}, LineEndCase{"CrLf", "\r\n"},
                                           LineEndCase{"Cr", "\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The function-key line ---------------------------------------------------------

constexpr std::string_view kFunctionKeyLine =
    "1       2       3       4       5       6       7       8       9       10";

// Ten keys at most: a wide screen gets no fields 11 to 16.
TEST(FunctionKeyLine, HoldsTheFieldsOneToTenWhateverTheWidth) {
  struct Case {
    int cols;
    std::string line;
  };
  const Case cases[] = {
      {80, std::string(kFunctionKeyLine)},
      {132, std::string(kFunctionKeyLine)},
      {200, std::string(kFunctionKeyLine)},
      {60, "1       2       3       4       5       6       7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cols);
    PtySession s(PtyOptions{.argv = {LOADCALC_PATH}, .cols = c.cols});
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
    ASSERT_TRUE(s.Type("\x14"));
    ASSERT_TRUE(s.WaitUntil([&] { return !s.Line(25).empty(); }));
    ASSERT_TRUE(Settled(s));
    EXPECT_EQ(s.Line(25), c.line);
  }
}

// ---- Bytes per keystroke -----------------------------------------------------------

// The characters of a UTF-8 text, one string each.
std::vector<std::string> Characters(std::string_view utf8) {
  std::vector<std::string> out;
  for (char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !out.empty())
      out.back() += c;
    else
      out.emplace_back(1, c);
  }
  return out;
}

// The cells whose character differs between two screens.
int ChangedCells(const std::vector<std::string>& before, const std::vector<std::string>& after, int cols) {
  int changed = 0;
  for (std::size_t row = 0; row < before.size() && row < after.size(); ++row) {
    std::vector<std::string> a = Characters(before[row]), b = Characters(after[row]);
    a.resize(static_cast<std::size_t>(cols), " ");
    b.resize(static_cast<std::size_t>(cols), " ");
    for (std::size_t col = 0; col < a.size(); ++col) changed += a[col] != b[col];
  }
  return changed;
}

// The screen lines of the S prompt followed by an ASCII entry, 80 columns wide.
std::vector<std::string> EntryLines(std::string_view entry) {
  std::vector<std::string> cells = Characters(Cat({kPromptS, entry}));
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < cells.size(); i += 80) {
    std::string line;
    for (std::size_t k = i; k < cells.size() && k < i + 80; ++k) line += cells[k];
    lines.push_back(Trimmed(line));
  }
  return lines;
}

CursorPos CellOfEntry(std::size_t index) {
  int offset = Columns(kPromptS) + static_cast<int>(index);
  return {1 + offset / 80, offset % 80 + 1};
}

std::string Digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kInsert = "\x1b[2~", kDelete = "\x1b[3~";

std::string Times(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

struct KeystrokeCase {
  const char* name;
  std::string setup;   // typed first, at the S prompt
  std::string key;     // the key measured
  std::string entry;   // the entry shown after it
  std::size_t cursor;  // and the cursor's place in it
  // The most bytes the key may cost, given the cells it changed.
  double per_cell;
  int fixed;
};
void PrintTo(const KeystrokeCase& c, std::ostream* os) { *os << c.name; }

class Keystroke : public ::testing::TestWithParam<KeystrokeCase> {};

// What one key sends is what its change needs: the echo of a character is the
// character, a move is a move, and nothing is sent again that the terminal already
// shows (the cursor's visibility and shape, a position its own advance reached).
TEST_P(Keystroke, SendsWhatTheChangeNeeds) {
  const KeystrokeCase& c = GetParam();
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s.Type(c.setup));
  ASSERT_TRUE(Settled(s));
  ASSERT_TRUE(s.CursorVisible());
  std::vector<std::string> before = s.Screen();
  std::size_t mark = s.Mark();
  ASSERT_TRUE(s.Type(c.key));
  std::vector<std::string> lines = EntryLines(c.entry);
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        for (std::size_t i = 0; i < lines.size(); ++i)
          if (s.Line(static_cast<int>(i) + 1) != lines[i]) return false;
        return s.Cursor() == CellOfEntry(c.cursor);
      },
      kDefaultTimeout, "the entry after the key"));
  ASSERT_TRUE(Settled(s));
  EXPECT_EQ(s.Cursor(), CellOfEntry(c.cursor));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Line(static_cast<int>(lines.size()) + 1), "");
  int cells = ChangedCells(before, s.Screen(), s.Cols());
  std::size_t bytes = s.BytesSince(mark);
  EXPECT_LE(static_cast<double>(bytes), c.per_cell * cells + c.fixed)
      << cells << " cells changed, the bytes: \"" << Escaped(s.RawSince(mark)) << "\"";
}

const std::string k200 = Digits(200);
// The cursor before character 100 of a 200-character entry, in the middle of line 2.
const std::string kMiddle = k200 + Times(kLeft, 100);

INSTANTIATE_TEST_SUITE_P(
    Keys, Keystroke,
    ::testing::Values(KeystrokeCase{"CharacterAtTheEnd", "12345", "6", "123456", 6, 0, 2},
                      KeystrokeCase{"BackspaceAtTheEnd", "12345", "\x7f", "1234", 4, 0, 4},
                      // The cursor then stands in column 1 of the next line.
                      KeystrokeCase{"CharacterAtTheEndOfAScreenLine", Digits(51), "x", Digits(51) + "x", 52,
                                    0, 5},
                      KeystrokeCase{"OverwriteInTheMiddle", kMiddle, "x",
                                    k200.substr(0, 100) + "x" + k200.substr(101), 101, 0, 8},
                      KeystrokeCase{"LeftInTheMiddle", kMiddle, kLeft, k200, 99, 0, 8},
                      KeystrokeCase{"RightInTheMiddle", kMiddle, kRight, k200, 101, 0, 8},
                      KeystrokeCase{"LeftOverColumnOne", k200 + Times(kLeft, 148), kLeft, k200, 51, 0, 8},
                      KeystrokeCase{"InsertInTheMiddle", kMiddle + kInsert, "y",
                                    k200.substr(0, 100) + "y" + k200.substr(100), 101, 1.2, 16},
                      KeystrokeCase{"DeleteInTheMiddle", kMiddle, kDelete,
                                    k200.substr(0, 100) + k200.substr(101), 100, 1.2, 16},
                      KeystrokeCase{"BackspaceInTheMiddle", kMiddle, "\x7f",
                                    k200.substr(0, 99) + k200.substr(100), 99, 1.2, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The window resized ------------------------------------------------------------

const std::string kFieldsOf60 = "1       2       3       4       5       6       7";

// A larger window while an entry is typed: the scrolling region and the function-key
// line move to the new bottom, the old line H is blanked, the entry stays where it is
// with the cursor after it, and what follows is laid out for the new width.
TEST(Resize, LargerWindowDuringAnEntry) {
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(
      s.Type("\x14"
             "0.01\r"));
  ASSERT_TRUE(WaitForLine(s, 2, Trimmed(kPromptR), {2, Columns(kPromptR) + 1}));
  ASSERT_TRUE(s.Type("1"));
  ASSERT_TRUE(WaitForLine(s, 2, Cat({kPromptR, "1"}), {2, Columns(kPromptR) + 2}));
  ASSERT_EQ(s.Line(25), kFunctionKeyLine);

  s.Resize(30, 100);
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Line(30) == kFunctionKeyLine && s.Region() == ScrollRegion{1, 29};
      },
      kDefaultTimeout, "the function-key line and the region at the new bottom"));
  ASSERT_TRUE(Settled(s));
  EXPECT_EQ(s.Line(25), "");
  EXPECT_EQ(s.Line(1), Cat({kPromptS, "0.01"}));
  EXPECT_EQ(s.Line(2), Cat({kPromptR, "1"}));
  EXPECT_EQ(s.Cursor(), (CursorPos{2, Columns(kPromptR) + 2}));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Shape(), CursorShape::kUnderline);

  ASSERT_TRUE(s.Type("0\r25\r5\r2\r100\r"));
  ASSERT_TRUE(s.WaitForText(kQuestion));
  ASSERT_TRUE(Settled(s));
  EXPECT_EQ(s.Line(2), Cat({kPromptR, "10"}));
  // 100 columns: the unit stays on the line of each voltage.
  EXPECT_TRUE(s.Contains(Cat({kLabelU, " 711.4716 (B)"}))) << s.Dump();
  EXPECT_TRUE(s.Contains(Cat({kLabelU1, " 498.0301 (B)"}))) << s.Dump();
  EXPECT_EQ(s.Line(30), kFunctionKeyLine);
  ASSERT_TRUE(s.Type("0"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Line(30), "");
  EXPECT_EQ(s.Region(), (ScrollRegion{1, 30}));
}

// An entry wrapped over two lines, the window made wider: the prompt and the entry are
// written again for the new width from where the prompt starts, and the line the old
// layout used below is blank.
TEST(Resize, WiderWindowLaysAWrappedEntryOutAgain) {
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  const std::string entry = Digits(100);
  ASSERT_TRUE(s.Type(entry + Times(kLeft, 10)));
  ASSERT_TRUE(WaitForLine(s, 2, entry.substr(52), {2, 39}));

  s.Resize(25, 132);
  ASSERT_TRUE(WaitForLine(s, 1, Cat({kPromptS, entry}), {1, Columns(kPromptS) + 91}));
  ASSERT_TRUE(Settled(s));
  EXPECT_EQ(s.Line(2), "");
  ASSERT_TRUE(s.Type("x"));
  ASSERT_TRUE(WaitForLine(s, 1, Cat({kPromptS, entry.substr(0, 90), "x", entry.substr(91)}),
                          {1, Columns(kPromptS) + 92}));

  // Narrower than the prompt and the entry: they wrap at the new width.
  s.Resize(25, 50);
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(3).size() == 28 && s.Line(4).empty(); }, kDefaultTimeout,
                          "the entry over three lines of 50"));
  ASSERT_TRUE(Settled(s));
  std::vector<std::string> cells = Characters(Cat({kPromptS, entry.substr(0, 90), "x", entry.substr(91)}));
  auto line = [&](std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < cells.size(); ++i) out += cells[i];
    return out;
  };
  EXPECT_EQ(s.Line(1), line(0, 50));
  EXPECT_EQ(s.Line(2), line(50, 100));
  EXPECT_EQ(s.Line(3), line(100, 150));
  EXPECT_EQ(s.Cursor(), (CursorPos{3, Columns(kPromptS) + 92 - 100}));
}

// A smaller window: the function-key line has the fields of the new width on the new
// bottom line, and no line above it is lost to the old one.
TEST(Resize, SmallerWindowDuringAnEntry) {
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(
      s.Type("\x14"
             "0.01\r1"));
  ASSERT_TRUE(WaitForLine(s, 2, Cat({kPromptR, "1"}), {2, Columns(kPromptR) + 2}));

  s.Resize(20, 60);
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Line(20) == kFieldsOf60 && s.Region() == ScrollRegion{1, 19};
      },
      kDefaultTimeout, "the function-key line and the region at the new bottom"));
  ASSERT_TRUE(Settled(s));
  EXPECT_EQ(s.Line(2), Cat({kPromptR, "1"}));
  EXPECT_EQ(s.Cursor(), (CursorPos{2, Columns(kPromptR) + 2}));

  ASSERT_TRUE(s.Type("0\r25\r5\r2\r100\r"));
  ASSERT_TRUE(s.WaitForText(kQuestion));
  ASSERT_TRUE(Settled(s));
  // 60 columns: each result line fits the new width or is broken by it, and the
  // function-key line keeps the bottom.
  for (int row = 1; row < 20; ++row) {
    EXPECT_LE(Columns(s.Line(row)), 60) << s.Dump();
    EXPECT_NE(s.Line(row), kFieldsOf60) << s.Dump();
  }
  EXPECT_TRUE(s.Contains(Cat({kLabelK, " .8"}))) << s.Dump();
  EXPECT_EQ(s.Line(20), kFieldsOf60);
  ASSERT_TRUE(s.Type("0"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Line(20), "");
}

// ---- Stopped and continued ---------------------------------------------------------

// `kill -TSTP`, the shell writes its lines, `fg`: the program takes the screen again on
// a fresh line with the prompt and the entry, and the function-key line as it was.
TEST(StopAndContinue, RedrawsThePromptAndTheEntryOnAFreshLine) {
  PtySession s(PtyOptions{.argv = {LOADCALC_PATH}, .job_control = true});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(
      s.Type("\x14"
             "12"));
  ASSERT_TRUE(WaitForLine(s, 1, Cat({kPromptS, "12"}), {1, Columns(kPromptS) + 3}));
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(25) == kFunctionKeyLine; }));

  ASSERT_TRUE(s.Signal(SIGTSTP));
  ASSERT_TRUE(s.WaitForStop());
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Region() == ScrollRegion{1, 25} && s.Line(25).empty();
      },
      kDefaultTimeout, "the terminal given back"));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  // What the shell writes meanwhile.
  s.Feed("\r\n$ jobs\r\n[1]+  Stopped                 loadcalc\r\n$ fg\r\nloadcalc\r\n");

  ASSERT_TRUE(s.Signal(SIGCONT));
  ASSERT_TRUE(WaitForLine(s, 6, Cat({kPromptS, "12"}), {6, Columns(kPromptS) + 3}));
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Line(25) == kFunctionKeyLine && s.Region() == ScrollRegion{1, 24};
      },
      kDefaultTimeout, "the function-key line and the region again"));
  ASSERT_TRUE(Settled(s));
  EXPECT_EQ(s.Line(1), Cat({kPromptS, "12"}));
  EXPECT_EQ(s.Line(5), "loadcalc");
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_FALSE(s.TermiosNow().c_lflag & (ECHO | ICANON | ISIG));

  // Ctrl+T turns off the line that is shown; the entry goes on where it is now.
  ASSERT_TRUE(s.Type("\x14"));
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(25).empty(); }, kDefaultTimeout, "the function-key line off"));
  ASSERT_TRUE(s.Type("3\r"));
  ASSERT_TRUE(WaitForLine(s, 7, Trimmed(kPromptR), {7, Columns(kPromptR) + 1}));
  EXPECT_EQ(s.Line(6), Cat({kPromptS, "123"}));
  ASSERT_TRUE(s.Type("\x03"));
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  EXPECT_EQ(PressKeyUntilExit(s, "x"), ExitStatus::Exited(0));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

// Entries from a pipe that has nothing yet, shown on the screen: a stop is not held up
// until the next line comes.
TEST(StopAndContinue, StopsWhileWaitingForAPipe) {
  const std::string fifo = TempPath("calc-stop-fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // open both ways: never blocks
  ASSERT_GE(writer, 0);
  PtySession s(PtyOptions{
      .argv = {LOADCALC_PATH}, .stdin_mode = Stream::kFile, .stdin_file = fifo, .job_control = true});
  ASSERT_TRUE(s.Start());
  ASSERT_EQ(write(writer, "0.01\n", 5), 5);
  ASSERT_TRUE(WaitForLine(s, 2, Trimmed(kPromptR), {2, Columns(kPromptR) + 1}));
  ASSERT_TRUE(s.Signal(SIGTSTP));
  ASSERT_TRUE(s.WaitForStop());
  EXPECT_TRUE(s.WaitUntil(
      [&] {
        return s.Region() == ScrollRegion{1, 25};
      },
      kDefaultTimeout, "the terminal given back"));
  ASSERT_TRUE(s.Signal(SIGCONT));
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Region() == ScrollRegion{1, 24};
      },
      kDefaultTimeout, "the screen taken again"));
  const std::string rest = "10\n25\n5\n2\n100\n0\n";
  ASSERT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(writer);
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(s.Contains(kQuestion)) << s.Dump();
  std::remove(fifo.c_str());
}

// ---- Signals during a long output --------------------------------------------------

// A burst of SIGCONT while a batch is shown on the screen changes nothing of what the
// screen shows: no signal writes into the middle of the program's output.
TEST(SignalsDuringOutput, ABurstOfContinueLeavesTheScreenAsAnUndisturbedRun) {
  const std::string batch = TempPath("calc-burst-batch");
  {
    std::ofstream out(batch, std::ios::binary);
    for (int pass = 0; pass < 1500; ++pass) out << "0.01\n10\n25\n5\n2\n" << 100 + pass << "\n1\n";
    out << "0.01\n10\n25\n5\n2\n100\n0\n";
  }
  auto run = [&](bool burst, std::vector<std::string>& screen, std::vector<std::string>& scrollback) {
    PtySession s(PtyOptions{.argv = {LOADCALC_PATH}, .stdin_mode = Stream::kFile, .stdin_file = batch});
    ASSERT_TRUE(s.Start());
    int sent = 0;
    while (burst && s.Status().running()) {
      if (s.Signal(SIGCONT)) ++sent;
      s.Pump(1ms);
    }
    EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
    if (burst) {
      EXPECT_GT(sent, 20) << "the output ended before the burst";
    }
    screen = s.Screen();
    scrollback = s.Scrollback();
  };
  std::vector<std::string> calm_screen, calm_scrollback, burst_screen, burst_scrollback;
  run(false, calm_screen, calm_scrollback);
  run(true, burst_screen, burst_scrollback);
  std::remove(batch.c_str());
  ASSERT_GT(calm_scrollback.size(), 1000u);
  EXPECT_EQ(burst_screen, calm_screen);
  ASSERT_EQ(burst_scrollback.size(), calm_scrollback.size());
  for (std::size_t i = 0; i < calm_scrollback.size(); ++i)
    ASSERT_EQ(burst_scrollback[i], calm_scrollback[i]) << "line " << i << " of the scrollback";
}

// ---- What the terminal sends of its own ---------------------------------------------

// Over a slow link the answers to the questions at the start (where the cursor
// stands, which cursor style the terminal has) come after the program stopped
// waiting for them: they are no keys wherever they arrive, and the style they name
// is given back at the end all the same.
class LateAnswers : public ::testing::TestWithParam<int> {};

// The rest of the first pass after S, and the closing question's answer.
const std::string kRestOfThePass = "10\r25\r5\r2\r100\r";

TEST_P(LateAnswers, AreNoKeysInTheEntry) {
  const auto started = std::chrono::steady_clock::now();
  PtySession s({LOADCALC_PATH});
  s.Feed("\x1b[6 q");  // a steady bar, the style the terminal will name
  s.HoldReplies();
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s.Type("0.0"));
  ASSERT_TRUE(s.WaitForText(Cat({kPromptS, "0.0"})));
  // The link delivers the answers this late after the questions.
  s.Pump(std::chrono::duration_cast<Millis>(started + Millis{GetParam()} - std::chrono::steady_clock::now()));
  ASSERT_NE(s.HeldReplies().find("R"), std::string::npos) << "no position answer was held back";
  s.ReleaseReplies();
  ASSERT_TRUE(s.Type("1\r"));
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptR)));
  EXPECT_TRUE(s.Contains(Cat({kPromptS, "0.01"}))) << s.Dump();
  EXPECT_EQ(s.Bells(), 0);
  ASSERT_TRUE(s.Type(kRestOfThePass));
  ASSERT_TRUE(s.WaitForText(kQuestion));
  EXPECT_TRUE(s.Contains("U = 711.4716")) << s.Dump();
  ASSERT_TRUE(s.Type("0"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Shape(), CursorShape::kBarLeft) << "the style the late answer named";
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

INSTANTIATE_TEST_SUITE_P(Delays, LateAnswers, ::testing::Values(500, 1000, 3000),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

// The answers arrive while the closing question waits, or the return prompt: neither
// takes them for its key.
TEST(LateAnswersAtTheEnd, AreNoAnswerToTheQuestion) {
  PtySession s({LOADCALC_PATH});
  s.HoldReplies();
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s.Type("0.01\r" + kRestOfThePass));
  ASSERT_TRUE(s.WaitForText(kQuestion));
  s.ReleaseReplies();
  ASSERT_TRUE(s.WaitForQuiet(300ms));
  EXPECT_TRUE(s.Status().running()) << "the answer was taken for the key";
  const std::vector<std::string> screen = s.Screen();
  EXPECT_EQ(std::count_if(screen.begin(), screen.end(),
                          [](const std::string& line) { return line.starts_with(Trimmed(kPromptS)); }),
            1)
      << "no second pass\n"
      << s.Dump();
  ASSERT_TRUE(s.Type("0"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
}

TEST(LateAnswersAtTheEnd, AreNoKeyForTheReturnPrompt) {
  PtySession s({LOADCALC_PATH});
  s.HoldReplies();
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s.Type("\x03"));
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  s.ReleaseReplies();
  ASSERT_TRUE(s.WaitForQuiet(300ms));
  EXPECT_TRUE(s.Status().running()) << "the answer was taken for the key";
  ASSERT_TRUE(s.Type("x"));
  EXPECT_EQ(s.WaitForExit(3s), ExitStatus::Exited(0));
}

// Reports that no key produces, in the middle of an entry: consumed whole, no text
// in the entry, no bell.
struct ReportCase {
  const char* name;
  std::string bytes;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ReportsMidEntry : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportsMidEntry, LeaveNoTraceInTheEntry) {
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s.Type("0.0"));
  ASSERT_TRUE(WaitForLine(s, 1, Cat({kPromptS, "0.0"}), {1, Columns(kPromptS) + 4}));
  ASSERT_TRUE(s.Type(GetParam().bytes));
  ASSERT_TRUE(s.Type("1\r"));
  ASSERT_TRUE(WaitForLine(s, 2, Trimmed(kPromptR), {2, Columns(kPromptR) + 1}));
  EXPECT_EQ(s.Line(1), Cat({kPromptS, "0.01"}));
  EXPECT_EQ(s.Bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportsMidEntry,
                         ::testing::Values(ReportCase{"CursorPosition", "\x1b[12;40R"},
                                           ReportCase{"CursorStyle", "\x1bP1$r2 q\x1b\\"},
                                           ReportCase{"OscEndedByBel", "\x1b]11;rgb:0000/0000/0000\a"},
                                           ReportCase{"OscEndedBySt", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
                                           ReportCase{"ModeReport", "\x1b[?2004;2$y"},
                                           ReportCase{"FocusInAndOut", "\x1b[I\x1b[O"},
                                           ReportCase{"OldMouseReport", "\x1b[M !!"},
                                           ReportCase{"SgrMouseReport", "\x1b[<0;12;5M\x1b[<0;12;5m"},
                                           ReportCase{"PasteMarkers", "\x1b[200~\x1b[201~"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The return prompt -----------------------------------------------------------------

// The first key typed after the prompt appears ends the wait, however soon; the keys
// typed before it are not the answer.
TEST(ReturnPrompt, TakesTheFirstKeyTypedAfterItAppears) {
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s.Type("\x03x"));  // the x is typed before the prompt appears
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  ASSERT_TRUE(s.WaitForQuiet(300ms));
  EXPECT_TRUE(s.Status().running()) << "a key typed before the prompt ended the wait";
  ASSERT_TRUE(s.Type("y"));
  EXPECT_EQ(s.WaitForExit(3s), ExitStatus::Exited(0));
}

TEST(ReturnPrompt, AKeyTypedAtOnceCounts) {
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(s.Type("\x03"));
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  ASSERT_TRUE(s.Type("x"));
  EXPECT_EQ(s.WaitForExit(3s), ExitStatus::Exited(0));
}

// ---- Ending signals while a screen write waits ---------------------------------------

// Whether the process is blocked in a write (the system call's number first in
// /proc/PID/syscall; 1 is write on x86-64, 64 on the 64-bit ARM).
bool BlockedInWrite(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  in >> number;
#if defined(__aarch64__)
  return number == 64;
#else
  return number == 1;
#endif
}

// The terminal stops reading (Ctrl+S, a stalled link) while the program writes a
// long output: SIGTERM, SIGHUP and SIGINT from outside still end it at once, by the
// signal, with the terminal's settings given back.
class SignalWhileWriteWaits : public ::testing::TestWithParam<int> {};

TEST_P(SignalWhileWriteWaits, EndsTheRunAtOnce) {
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(Trimmed(kPromptS)));
  ASSERT_TRUE(Settled(s));
  // Passes typed ahead whose output is far more than the terminal holds; nothing is
  // read from here on.
  std::string keys;
  for (int pass = 0; pass < 60; ++pass) keys += "0.01\r10\r25\r5\r2\r100\r1";
  ASSERT_EQ(write(s.MasterFd(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  const auto limit = std::chrono::steady_clock::now() + kDefaultTimeout;
  while (!BlockedInWrite(s.Pid()) && std::chrono::steady_clock::now() < limit) {
    pollfd none{-1, 0, 0};
    poll(&none, 1, 5);
  }
  ASSERT_TRUE(BlockedInWrite(s.Pid())) << "the program's write never waited for the terminal";
  ASSERT_TRUE(s.Signal(GetParam()));
  EXPECT_EQ(s.WaitForExitUnread(500ms), ExitStatus::Signaled(GetParam()));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWriteWaits, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---- Standard output through another program ---------------------------------------

// `loadcalc | tee log`: the keys come from the terminal, the output reaches it through
// tee. The lines come out as lines, each entry is shown once where it was typed, and
// the log holds what a batch run writes.
TEST(ThroughTee, ShowsTheDialogueAndLogsTheBatchTranscript) {
  const std::string log = TempPath("calc-tee-log");
  PtySession s({"/bin/sh", "-c", "\"$0\" | tee \"$1\"", LOADCALC_PATH, log});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(WaitForLine(s, 1, Trimmed(kPromptS), {1, Columns(kPromptS) + 1}));
  ASSERT_TRUE(s.Type("0.0l"));
  ASSERT_TRUE(WaitForLine(s, 1, Cat({kPromptS, "0.0l"}), {1, Columns(kPromptS) + 5}));
  ASSERT_TRUE(
      s.Type("\x7f"
             "1"));
  ASSERT_TRUE(WaitForLine(s, 1, Cat({kPromptS, "0.01"}), {1, Columns(kPromptS) + 5}));
  ASSERT_TRUE(s.Type("\r"));
  ASSERT_TRUE(WaitForLine(s, 2, Trimmed(kPromptR), {2, Columns(kPromptR) + 1}));
  EXPECT_EQ(s.Line(1), Cat({kPromptS, "0.01"}));
  // A line that is not a number, then the rest of the pass.
  ASSERT_TRUE(s.Type("abc\r"));
  ASSERT_TRUE(WaitForLine(s, 5, Trimmed(kPromptR), {5, Columns(kPromptR) + 1}));
  // Each entry once its prompt has come through tee: keys typed ahead would be
  // echoed before tee has written what comes before them.
  struct Step {
    std::string_view prompt, entry;
  };
  int row = 5;
  for (Step step : {Step{kPromptR, "10"}, Step{kPromptL, "25"}, Step{kPromptN, "5"}, Step{kPromptP, "2"},
                    Step{kPromptA, "100"}}) {
    ASSERT_TRUE(WaitForLine(s, row, Trimmed(step.prompt), {row, Columns(step.prompt) + 1}));
    ASSERT_TRUE(s.Type(step.entry));
    ASSERT_TRUE(WaitForLine(s, row, Cat({step.prompt, step.entry}),
                            {row, Columns(step.prompt) + Columns(step.entry) + 1}));
    ASSERT_TRUE(s.Type("\r"));
    ++row;
  }
  ASSERT_TRUE(s.WaitForText(kQuestion));
  ASSERT_TRUE(s.Type("0"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  const std::vector<std::string> expected = {
      Cat({kPromptS, "0.01"}),
      Cat({kPromptR, "abc"}),
      "",
      "Redo from start",
      Cat({kPromptR, "10"}),
      Cat({kPromptL, "25"}),
      Cat({kPromptN, "5"}),
      Cat({kPromptP, "2"}),
      Cat({kPromptA, "100"}),
      Cat({kLabelK, " .8"}),
      Cat({kLabelI, " 1180.556 (A)"}),
      Cat({kLabelI1, " 944.4445 (A)"}),
      Cat({kLabelM, " 4.795791E-04 (Гн/км)"}),
      Cat({kLabelU, " 711.4716"}),
      "(B)",
      Cat({kLabelU1, " 498.0301"}),
      "(B)",
      Cat({kLabelU2, " 213.4415"}),
      "(B)",
      std::string(kQuestion),
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(s.Line(static_cast<int>(i) + 1), expected[i]) << s.Dump();
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));

  PipedResult batch = RunPiped({LOADCALC_PATH}, "0.01\nabc\n10\n25\n5\n2\n100\n0\n");
  ASSERT_EQ(batch.status, ExitStatus::Exited(0));
  EXPECT_EQ(Escaped(ReadFile(log)), Escaped(batch.out));
  std::remove(log.c_str());
}

}  // namespace
