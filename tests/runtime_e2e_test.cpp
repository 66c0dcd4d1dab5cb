// The console runtime end to end: a small program that calls its operations,
// run in a pseudo-terminal rendered by a terminal emulator and through pipes.
// Covers what only the whole program shows: the layout of result lines on the
// screen and in the stream, the start-up, the ends of a run and the terminal
// given back after each of them, signals, and the encodings of the output.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/dialogue.h"
#include "support/process.h"
#include "support/pty_session.h"

extern char** environ;

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// The texts of the result lines, as the calculators print them.
const std::string kLabelK = "Коэф. уменьшения влияющего тока K =";
const std::string kLabelI = "Результирующий нагрузочный ток I =";
const std::string kLabelI1 = "Эквивалентный влияющий ток I1 =";
const std::string kLabelM = "Взаимная индуктивность M =";
const std::string kLabelU = "Опасное напряжение для кабеля без металлической оболочки и брони U =";
const std::string kLabelU1 = "Опасное напряжение для кабеля в металлической оболочке без брони U1 =";
const std::string kLabelU2 = "Опасное напряжение для кабеля в металлической оболочке с броней U2 =";
const std::string kQuestion = "Считать при других исходных данных (1/0)?";
const std::string kPromptL = "Длина плеча питания L(км) ";
const std::string kPromptShown = "Длина плеча питания L(км)";  // as a screen line reads it
const std::string kReturnPrompt = "Press any key to return to system";

// Characters (columns) of a UTF-8 text.
int Columns(std::string_view utf8) {
  int n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::vector<std::string> ProbeArgv(const std::vector<std::string>& ops) {
  std::vector<std::string> argv = {CONSOLE_PROBE_PATH};
  argv.insert(argv.end(), ops.begin(), ops.end());
  return argv;
}

PtyOptions OnScreen(const std::vector<std::string>& ops, int rows = 25, int cols = 80) {
  PtyOptions o;
  o.argv = ProbeArgv(ops);
  o.rows = rows;
  o.cols = cols;
  return o;
}

// Both standard streams piped, no terminal at all.
PipedResult Piped(const std::vector<std::string>& ops, std::string input = {}, Environment env = {}) {
  PipedOptions o;
  o.argv = ProbeArgv(ops);
  o.input.bytes = std::move(input);
  o.env = std::move(env);
  o.env.unset.push_back("NO87");
  return RunPiped(o);
}

// Where the end of a run leaves the cursor after output that stopped at `p`: on a
// fresh line, the region above the bottom line scrolling when `p` is on its last line.
CursorPos FreshLineAfter(CursorPos p, int rows = 25) {
  if (p.col == 1) return p;
  return {std::min(p.row + 1, rows - 1), 1};
}

// Lines from `first` on are `lines`; every line after them is blank.
::testing::AssertionResult ScreenIs(const PtySession& s, const std::vector<std::string>& lines,
                                    int first = 1) {
  for (int row = first; row <= s.Rows(); ++row) {
    std::size_t k = static_cast<std::size_t>(row - first);
    std::string want = k < lines.size() ? lines[k] : "";
    if (s.Line(row) != want)
      return ::testing::AssertionFailure()
             << "line " << row << " is \"" << s.Line(row) << "\", expected \"" << want << "\"\n"
             << s.Dump();
  }
  return ::testing::AssertionSuccess();
}

// The terminal as the program found it: settings, no scrolling region, the
// cursor visible in the terminal's default shape.
void ExpectTerminalGivenBack(PtySession& s) {
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  EXPECT_EQ(s.Region(), (ScrollRegion{1, s.Rows()}));
  EXPECT_TRUE(s.CursorVisible()) << s.Dump();
  EXPECT_EQ(s.Shape(), CursorShape::kBlock);
}

ExitStatus PressKeyToReturn(PtySession& s, std::string_view key = "k") {
  return dialogue::PressKeyUntilExit(s, key);
}

std::string FatalLinePattern(const std::string& text) {
  return "^" + text + " in module PROBE    at address [0-9A-F]{4}:[0-9A-F]{4}$";
}

bool MatchesFatalLine(const std::string& line, const std::string& text) {
  return std::regex_match(line, std::regex(FatalLinePattern(text)));
}

// ---- The layout of result lines ------------------------------------------------

struct LayoutCase {
  const char* name;
  std::vector<std::string> ops;
  std::vector<std::string> screen;  // the lines from line 1, at W = 80
  CursorPos cursor;                 // where the last output left the cursor
  std::string stream;               // standard output as a stream
  int bells = 0;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

// The result lines of the first worked example of the load mode.
std::vector<std::string> WorkedExampleOps() {
  return {"T:" + kLabelK, "NL:0.8", "T:" + kLabelI,  "N:1180.556",     "TL:(A)",     "T:" + kLabelI1,
          "N:944.4445",   "TL:(A)", "T:" + kLabelM,  "N:4.795791E-04", "TL:(Гн/км)", "T:" + kLabelU,
          "N:711.4716",   "TL:(B)", "T:" + kLabelU1, "N:498.0301",     "TL:(B)",     "T:" + kLabelU2,
          "N:213.4415",   "TL:(B)", "BEEP",          "T:" + kQuestion};
}

const std::string k75(75, 'x');
const std::string k80(80, 'y');
const std::string k100(100, 'z');

std::vector<LayoutCase> LayoutCases() {
  return {
      {"WorkedExample",
       WorkedExampleOps(),
       {kLabelK + " .8", kLabelI + " 1180.556 (A)", kLabelI1 + " 944.4445 (A)",
        kLabelM + " 4.795791E-04 (Гн/км)", kLabelU + " 711.4716", "(B)", kLabelU1 + " 498.0301", "(B)",
        kLabelU2 + " 213.4415", "(B)", kQuestion},
       {11, Columns(kQuestion) + 1},
       kLabelK + " .8 \n" + kLabelI + " 1180.556 (A)\n" + kLabelI1 + " 944.4445 (A)\n" + kLabelM +
           " 4.795791E-04 (Гн/км)\n" + kLabelU + " 711.4716 \n(B)\n" + kLabelU1 + " 498.0301 \n(B)\n" +
           kLabelU2 + " 213.4415 \n(B)\n\a" + kQuestion,
       1},
      // The item " 250 " ends in column 80: the line is full, so even "a" starts a new line.
      {"NumberItemEndingInColumnW",
       {"T:" + k75, "N:250", "T:a"},
       {k75 + " 250", "a"},
       {2, 2},
       k75 + " 250 \na"},
      // A full line and then its line end: one screen line, no empty one.
      {"FullLineThenNewLine",
       {"T:" + k75, "NL:250", "TL:a", "NEWLINE", "T:b"},
       {k75 + " 250", "a", "", "b"},
       {4, 2},
       k75 + " 250 \na\n\nb"},
      {"TextOfExactlyWThenLineEnd", {"TL:" + k80, "T:b"}, {k80, "b"}, {2, 2}, k80 + "\nb"},
      // U1 = 1234.5: label 69, item 8, unit 3: exactly 80 columns.
      {"U1LineOfExactly80Columns",
       {"T:" + kLabelU1, "N:1234.5", "TL:(B)", "BEEP", "T:" + kQuestion},
       {kLabelU1 + " 1234.5 (B)", kQuestion},
       {2, Columns(kQuestion) + 1},
       kLabelU1 + " 1234.5 (B)\n\a" + kQuestion,
       1},
      {"ULineOf76Columns",
       {"T:" + kLabelU, "N:300", "TL:(B)"},
       {kLabelU + " 300 (B)"},
       {2, 1},
       kLabelU + " 300 (B)\n"},
      // An item of 14 characters does not fit after the U label: it starts the next
      // line, and the unit follows it there.
      {"NumberItemMovesToTheNextLine",
       {"T:" + kLabelU, "N:12345678", "TL:(B)"},
       {kLabelU, " 1.234568E+07 (B)"},
       {3, 1},
       kLabelU + "\n 1.234568E+07 (B)\n"},
      // An item longer than a line, at column 1, is written where it stands: the screen
      // breaks it at W, the stream does not. The next item then fits on the screen, but
      // in the stream the column is far past W, so it starts a new line.
      {"ItemLongerThanALine",
       {"T:" + k100, "TL:end"},
       {std::string(80, 'z'), std::string(20, 'z') + "end"},
       {3, 1},
       k100 + "\nend\n"},
      {"NegativeNumberInPlaceOfTheBlank",
       {"T:" + kLabelM, "N:-0.5", "TL:(Гн/км)"},
       {kLabelM + "-.5 (Гн/км)"},
       {2, 1},
       kLabelM + "-.5 (Гн/км)\n"},
  };
}

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST(LayoutTexts, TheLabelsHaveTheirLengths) {
  // The worked example's counts, so a slip in a label above cannot go unnoticed.
  EXPECT_EQ(Columns(kLabelK + " .8 "), 39);
  EXPECT_EQ(Columns(kLabelI + " 1180.556 (A)"), 47);
  EXPECT_EQ(Columns(kLabelI1 + " 944.4445 (A)"), 44);
  EXPECT_EQ(Columns(kLabelM + " 4.795791E-04 (Гн/км)"), 47);
  EXPECT_EQ(Columns(kLabelU), 68);
  EXPECT_EQ(Columns(kLabelU1), 69);
  EXPECT_EQ(Columns(kLabelU2), 68);
}

TEST_P(Layout, OnTheScreen) {
  const LayoutCase& c = GetParam();
  PtySession s(OnScreen(c.ops));
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, c.screen));
  EXPECT_EQ(s.Cursor(), FreshLineAfter(c.cursor)) << s.Dump();
  EXPECT_EQ(s.Bells(), c.bells);
  ExpectTerminalGivenBack(s);
}

TEST_P(Layout, InTheStream) {
  const LayoutCase& c = GetParam();
  PipedResult r = Piped(c.ops);
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(Escaped(r.out), Escaped(c.stream));
}

// The stream is laid out for 80 columns whatever the terminal it was started from.
TEST_P(Layout, InTheStreamFromANarrowTerminal) {
  const LayoutCase& c = GetParam();
  PtyOptions o = OnScreen(c.ops, 25, 60);
  o.stdout_mode = Stream::kPipe;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(Escaped(s.Stdout()), Escaped(c.stream));
  EXPECT_TRUE(ScreenIs(s, {})) << "the screen is not the output";
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

INSTANTIATE_TEST_SUITE_P(Cases, Layout, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutWidth, AWiderScreenKeepsTheUnitsOnTheirLines) {
  PtySession s(OnScreen(WorkedExampleOps(), 25, 100));
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {kLabelK + " .8", kLabelI + " 1180.556 (A)", kLabelI1 + " 944.4445 (A)",
                           kLabelM + " 4.795791E-04 (Гн/км)", kLabelU + " 711.4716 (B)",
                           kLabelU1 + " 498.0301 (B)", kLabelU2 + " 213.4415 (B)", kQuestion}));
  EXPECT_EQ(s.Cursor(), (CursorPos{9, 1}));
}

TEST(LayoutWidth, ANarrowScreenBreaksAtItsOwnWidth) {
  PtySession s(OnScreen({"T:" + k75, "N:250", "TL:(B)"}, 25, 60));
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {std::string(60, 'x'), std::string(15, 'x') + " 250 (B)"}));
}

// ---- Texts --------------------------------------------------------------------

// Control codes of the code page show their graphic forms on the screen, never act
// as controls there (byte 7 rings nothing, ESC starts no sequence); the stream keeps
// the bytes they are. The rest of the code page is shown in UTF-8.
TEST(Texts, ControlCodesAreGraphicOnTheScreenAndBytesInTheStream) {
  const std::string text = "W:a\x01\x07\x1b[2J⌂ ░▒▓ Ёё";
  PtySession s(OnScreen({"TL:above", text}));
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {"above", "a☺•←[2J⌂ ░▒▓ Ёё"}));
  EXPECT_EQ(s.Bells(), 0);

  PipedResult r = Piped({"TL:above", text});
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(Escaped(r.out), Escaped("above\na\x01\x07\x1b[2J\x7f ░▒▓ Ёё"));
}

TEST(Texts, TheBellIsAByteInTheStreamAndMovesNothing) {
  PipedResult r = Piped({"T:ab", "BEEP", "T:c"});
  EXPECT_EQ(Escaped(r.out), Escaped("ab\ac"));
  PtySession s(OnScreen({"T:ab", "BEEP", "T:c"}));
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Line(1), "abc");
  EXPECT_EQ(s.Bells(), 1);
}

// A locale whose codeset is code page 866 gets the bytes as they are. The locale is
// compiled into a private directory; where that cannot be done the test is skipped.
class Cp866Locale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = ::testing::TempDir() + "runtime_e2e_locale_" + std::to_string(getpid());
    std::filesystem::create_directories(dir_);
    std::string command = "localedef -f IBM866 -i ru_RU '" + dir_ + "/ru_RU.IBM866' >/dev/null 2>&1";
    made_ = std::system(command.c_str()) == 0 && std::filesystem::exists(dir_ + "/ru_RU.IBM866");
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  static inline std::string dir_;
  static inline bool made_ = false;
};

TEST_F(Cp866Locale, StreamGetsTheBytesAsTheyAre) {
  if (!made_) GTEST_SKIP() << "no code page 866 locale can be compiled here (localedef, locales)";
  Environment env;
  env.set = {{"LOCPATH", dir_}, {"LC_ALL", "ru_RU.IBM866"}};
  PipedResult r = Piped({"TL:Привет", "W:a\x01░"}, {}, env);
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(Escaped(r.out), Escaped("\x8f\xe0\xa8\xa2\xa5\xe2\na\x01\xb0"));
}

TEST(Texts, ALocaleWithoutCyrillicStillGetsUtf8) {
  Environment env;
  env.set = {{"LANG", "C"}, {"LC_ALL", "C"}};
  PipedResult r = Piped({"TL:Привет"}, {}, env);
  EXPECT_EQ(r.out, "Привет\n");
}

// ---- Start-up -----------------------------------------------------------------

// The screen of a terminal whose prompt line scrolled up and left the cursor in
// column 1 of the bottom line, with something on that line.
void FillAboveAndPutCursorOnTheBottomLine(PtySession& s) {
  for (int row = 1; row <= 24; ++row) s.Feed("\x1b[" + std::to_string(row) + ";1Hrow " + std::to_string(row));
  s.Feed("\x1b[25;1Hstatus\x1b[25;1H");
}

TEST(StartUp, OnTheBottomLineTheFirstOutputIsOnTheLineAbove) {
  std::vector<std::string> ops = {"T:first", "KEY"};
  for (int i = 1; i <= 30; ++i) ops.push_back("TL:a" + std::to_string(i));
  ops.push_back("T:last");
  PtySession s(OnScreen(ops));
  FillAboveAndPutCursorOnTheBottomLine(s);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Line(24) == "first" && s.Region() == ScrollRegion{1, 24};
      },
      kDefaultTimeout, "the first output on line 24"));
  EXPECT_EQ(s.Line(23), "row 24");
  EXPECT_EQ(s.Line(1), "row 2");
  EXPECT_EQ(s.Line(25), "status");
  EXPECT_FALSE(s.CursorVisible()) << "no cursor during the single-key answer";
  // The cursor was hidden before the first character was written.
  std::size_t hide = s.Raw().find("\x1b[?25l");
  ASSERT_NE(hide, std::string::npos);
  EXPECT_LT(hide, s.Raw().find("first"));

  ASSERT_TRUE(s.Type("x"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  // The end's line end scrolls the region once more; the bottom line keeps its text.
  EXPECT_EQ(s.Line(25), "status") << s.Dump();
  EXPECT_EQ(s.Line(24), "");
  EXPECT_EQ(s.Line(23), "last");
  EXPECT_EQ(s.Line(22), "a30");
  EXPECT_EQ(s.Line(1), "a9");
  EXPECT_EQ(s.Cursor(), (CursorPos{24, 1}));
  ExpectTerminalGivenBack(s);
}

TEST(StartUp, InMidScreenWhatIsAboveStays) {
  PtySession s(OnScreen({"T:hello", "NEWLINE", "T:" + std::string(79, 'w'), "T:next"}));
  for (int row = 1; row <= 10; ++row) s.Feed("row " + std::to_string(row) + "\r\n");
  s.Feed("$ probe ");
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  std::vector<std::string> want;
  for (int row = 1; row <= 10; ++row) want.push_back("row " + std::to_string(row));
  want.insert(want.end(), {"$ probe hello", std::string(79, 'w'), "next"});
  EXPECT_TRUE(ScreenIs(s, want));
  EXPECT_EQ(s.Scrollback().size(), 0u);
  ExpectTerminalGivenBack(s);
}

// Answers to the cursor query that name no cell of the screen, arriving before
// the terminal's own: each is dropped, and the program starts where the real
// answer puts it.
class HostileAnswer : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileAnswer, IsIgnored) {
  PtyOptions o = OnScreen({"T:hello", "INPUT:" + kPromptL});
  // Typed before the program takes the terminal: not shown by the terminal itself.
  o.adjust_termios = [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ECHO); };
  PtySession s(o);
  for (int row = 1; row <= 3; ++row) s.Feed("row " + std::to_string(row) + "\r\n");
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.Type(GetParam()));
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.Type("5\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {"row 1", "row 2", "row 3", "hello" + kPromptL + "5", " 5"}));
  ExpectTerminalGivenBack(s);
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileAnswer,
                         ::testing::Values("\x1b[3000000000;1R", "\x1b[1;3000000000R",
                                           "\x1b[99999999999999999999999;99999999999999999999R", "\x1b[26;1R",
                                           "\x1b[1;81R", "\x1b[0;0R", "\x1b[;R",
                                           "\x1b[2147483647;2147483647R"));

TEST(StartUp, TheScrollingRegionLeavesOutTheBottomLineWhileRunning) {
  PtySession s(OnScreen({"INPUT:" + kPromptL}, 30, 90));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Region() == ScrollRegion{1, 29};
      },
      kDefaultTimeout, "the scrolling region 1..29"));
  ASSERT_TRUE(s.Type("7\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {kPromptL + "7", " 7"}));
  ExpectTerminalGivenBack(s);
}

struct No87Case {
  const char* name;
  const char* value;
  const char* written;  // what comes before the program's own output
};

class No87 : public ::testing::TestWithParam<No87Case> {};

TEST_P(No87, OnTheScreen) {
  PtyOptions o = OnScreen({"TL:first"});
  o.env.set["NO87"] = GetParam().value;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  std::string written = GetParam().written;
  if (written.empty())
    EXPECT_TRUE(ScreenIs(s, {"first"}));
  else
    EXPECT_TRUE(ScreenIs(s, {written, "first"}));
}

TEST_P(No87, InTheStream) {
  Environment env;
  env.set["NO87"] = GetParam().value;
  PipedOptions o;
  o.argv = ProbeArgv({"TL:first"});
  o.env = env;
  PipedResult r = RunPiped(o);
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  std::string written = GetParam().written;
  EXPECT_EQ(r.out, (written.empty() ? "" : written + "\n") + "first\n");
}

INSTANTIATE_TEST_SUITE_P(Values, No87,
                         ::testing::Values(No87Case{"Text", "Hello there", "Hello there"},
                                           No87Case{"LeadingBlanks", "   hello", "hello"},
                                           No87Case{"BlanksOnly", "   ", ""}, No87Case{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Fatal errors -------------------------------------------------------------

struct FatalCase {
  const char* name;
  const char* op;
  const char* text;
};

std::ostream& operator<<(std::ostream& os, const FatalCase& c) { return os << c.name; }

// Two result lines, the failing step, and a step that must never be reached.
std::vector<std::string> FailingOps(const FatalCase& c) {
  return {"T:" + kLabelI, "N:1180.556", "TL:(A)", "T:" + kLabelK, "NL:0.8", c.op, "TL:never"};
}
const std::string kResultLinesStream = kLabelI + " 1180.556 (A)\n" + kLabelK + " .8 \n";

class Fatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(Fatal, OnTheScreenThenTheReturnPrompt) {
  PtySession s(OnScreen(FailingOps(GetParam())));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  EXPECT_EQ(s.Line(1), kLabelI + " 1180.556 (A)");
  EXPECT_EQ(s.Line(2), kLabelK + " .8");
  EXPECT_EQ(s.Line(3), "");
  EXPECT_PRED2(MatchesFatalLine, s.Line(4), GetParam().text);
  EXPECT_EQ(s.Line(5), "");
  EXPECT_EQ(s.Line(6), kReturnPrompt);
  EXPECT_FALSE(s.Contains("never"));
  EXPECT_FALSE(s.CursorVisible()) << "no cursor while the return prompt waits";
  EXPECT_TRUE(s.Status().running()) << "the program waits for a key";

  EXPECT_EQ(PressKeyToReturn(s), ExitStatus::Exited(255));
  EXPECT_EQ(s.Cursor(), (CursorPos{7, 1})) << "a line end after the key";
  EXPECT_TRUE(ScreenIs(s, {s.Line(1), s.Line(2), "", s.Line(4), "", kReturnPrompt}));
  ExpectTerminalGivenBack(s);
}

TEST_P(Fatal, InTheStreamWithoutATerminal) {
  PipedResult r = Piped(FailingOps(GetParam()));
  EXPECT_EQ(r.status, ExitStatus::Exited(255)) << r;
  ASSERT_EQ(r.out.rfind(kResultLinesStream + "\n", 0), 0u) << Escaped(r.out);
  std::string rest = r.out.substr(kResultLinesStream.size() + 1);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), '\n') << Escaped(rest);
  rest.pop_back();
  EXPECT_PRED2(MatchesFatalLine, rest, GetParam().text);
  EXPECT_EQ(r.out.find(kReturnPrompt), std::string::npos);
}

// Standard output redirected, the keyboard still the terminal: the message goes into
// the stream, there is no return prompt and nothing waits for a key.
TEST_P(Fatal, InTheStreamFromATerminal) {
  PtyOptions o = OnScreen(FailingOps(GetParam()));
  o.stdout_mode = Stream::kPipe;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(255));
  std::string out = s.Stdout();
  ASSERT_EQ(out.rfind(kResultLinesStream + "\n", 0), 0u) << Escaped(out);
  std::string rest = out.substr(kResultLinesStream.size() + 1);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), '\n');
  rest.pop_back();
  EXPECT_PRED2(MatchesFatalLine, rest, GetParam().text);
  EXPECT_FALSE(s.Contains(kReturnPrompt));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  EXPECT_EQ(s.Region(), (ScrollRegion{1, 25}));
  EXPECT_TRUE(s.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Faults, Fatal,
                         ::testing::Values(FatalCase{"DivisionByZero", "DIV:1/0", "Division by zero"},
                                           FatalCase{"ZeroByZero", "DIV:0/0", "Overflow"},
                                           FatalCase{"StoreOverflow", "STORE:4e38", "Overflow"},
                                           FatalCase{"LogarithmOfZero", "LN:0", "Illegal function call"},
                                           FatalCase{"LogarithmOfNegative", "LN:-1", "Illegal function call"},
                                           FatalCase{"InputPastEnd", "FATAL:62", "Input past end of file"},
                                           FatalCase{"OutOfStringSpace", "FATAL:14", "Out of string space"},
                                           FatalCase{"CodeWithoutText", "FATAL:99", "Unprintable error"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The keyboard redirected, the screen the terminal: the message on the screen, no
// return prompt.
TEST(FatalEnd, ScreenWithRedirectedInputHasNoReturnPrompt) {
  PtyOptions o = OnScreen({"TL:one", "DIV:1/0"});
  o.stdin_mode = Stream::kPipe;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(255));
  EXPECT_EQ(s.Line(1), "one");
  EXPECT_EQ(s.Line(2), "");
  EXPECT_PRED2(MatchesFatalLine, s.Line(3), "Division by zero");
  EXPECT_FALSE(s.Contains(kReturnPrompt));
  EXPECT_EQ(s.Cursor(), (CursorPos{4, 1}));
  ExpectTerminalGivenBack(s);
}

// The code position tells the failing steps apart.
TEST(FatalEnd, CodePositionsNameTheFailingStep) {
  std::set<std::string> positions;
  for (const char* op : {"DIV:1/0", "STORE:4e38", "LN:0"}) {
    PipedResult r = Piped({op});
    std::size_t at = r.out.find(" at address ");
    ASSERT_NE(at, std::string::npos) << r;
    std::string position = r.out.substr(at + 12, 9);
    EXPECT_TRUE(std::regex_match(position, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << position;
    EXPECT_EQ(Piped({op}).out, r.out) << "the same step, the same position";
    positions.insert(position);
  }
  EXPECT_EQ(positions.size(), 3u);
}

// Keys typed before the return prompt appears, break keys included, do not end its
// wait: they arrive here while the program waits for the cursor position.
TEST(FatalEnd, KeysTypedAheadDoNotEndTheReturnPrompt) {
  PtySession s(OnScreen({"TL:one", "FATAL:6"}));
  ASSERT_TRUE(s.Start());
  // Raw mode first, so that the terminal neither echoes the keys nor turns
  // Ctrl+C into a signal; the position report is answered only when we pump.
  auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
  while ((s.TermiosNow().c_lflag & ICANON) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(s.TermiosNow().c_lflag & ICANON);
  ASSERT_TRUE(s.Type("ab\x03 "));
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  ASSERT_TRUE(s.WaitForQuiet(300ms));
  EXPECT_TRUE(s.Status().running()) << s.Dump();
  // A special key: its whole sequence is taken.
  EXPECT_EQ(PressKeyToReturn(s, "\x1b[A"), ExitStatus::Exited(255));
  EXPECT_TRUE(ScreenIs(s, {"one", "", s.Line(3), "", kReturnPrompt}));
  EXPECT_PRED2(MatchesFatalLine, s.Line(3), "Overflow");
  ExpectTerminalGivenBack(s);
}

// ---- The break ----------------------------------------------------------------

struct BreakCase {
  const char* name;
  const char* keys;
  const char* entry;  // the entry's text, after which "*Break*" stands
};

class Break : public ::testing::TestWithParam<BreakCase> {};

TEST_P(Break, EndsAfterTheEntryWithTheReturnPrompt) {
  PtySession s(OnScreen({"TL:one", "INPUT:" + kPromptL, "TL:never"}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.Type(GetParam().keys));
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  EXPECT_TRUE(ScreenIs(s, {"one", kPromptL + GetParam().entry + "*Break*", kReturnPrompt}));
  EXPECT_FALSE(s.CursorVisible());
  // Any key ends the wait, the break key too.
  EXPECT_EQ(PressKeyToReturn(s, "\x03"), ExitStatus::Exited(0));
  EXPECT_EQ(s.Cursor(), (CursorPos{4, 1}));
  ExpectTerminalGivenBack(s);
}

INSTANTIATE_TEST_SUITE_P(Keys, Break,
                         ::testing::Values(BreakCase{"AfterTypedText", "25\x03", "25"},
                                           BreakCase{"WithTheCursorEarlierInTheLine", "123\x1b[D\x1b[D\x03",
                                                     "123"},
                                           BreakCase{"OnAnEmptyLine", "\x03", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BreakEnd, InTheStreamFromATerminal) {
  PtyOptions o = OnScreen({"TL:one", "INPUT:" + kPromptL, "TL:never"});
  o.stdout_mode = Stream::kPipe;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitUntil([&] { return s.Stdout().find(kPromptL) != std::string::npos; }, kDefaultTimeout,
                          "the prompt in the stream"));
  ASSERT_TRUE(s.Type("25\x03"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  std::string out = s.Stdout();
  EXPECT_EQ(out.rfind("one\n" + kPromptL, 0), 0u) << Escaped(out);
  EXPECT_TRUE(out.ends_with("*Break*")) << Escaped(out);
  EXPECT_EQ(out.find(kReturnPrompt), std::string::npos);
  EXPECT_FALSE(s.Contains(kReturnPrompt));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

TEST(BreakEnd, ByteThreeInStreamInput) {
  PipedResult r = Piped({"TL:one", "INPUT:" + kPromptL, "TL:never"}, "25\x03\n");
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(r.out.rfind("one\n" + kPromptL, 0), 0u) << Escaped(r.out);
  EXPECT_TRUE(r.out.ends_with("*Break*")) << Escaped(r.out);
  EXPECT_EQ(r.out.find("never"), std::string::npos);
}

// ---- Signals ------------------------------------------------------------------

// SIGQUIT would dump a core: none from these tests.
class EndingSignal : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    struct rlimit none {
      0, 0
    };
    setrlimit(RLIMIT_CORE, &none);
  }
};

// Ended from outside while number entry waits (the cursor shown, in its entry
// shape, the scrolling region set): the terminal is given back and the program
// ends as the signal asks.
TEST_P(EndingSignal, GivesTheTerminalBack) {
  PtySession s(OnScreen({"TL:one", "INPUT:" + kPromptL}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.Type("12"));
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(2) == kPromptL + "12" && s.CursorVisible(); }, kDefaultTimeout,
                          "the typed entry with the cursor"));
  EXPECT_EQ(s.Region(), (ScrollRegion{1, 24}));
  EXPECT_EQ(s.Shape(), CursorShape::kUnderline);
  EXPECT_FALSE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  ASSERT_TRUE(s.Signal(GetParam()));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Signaled(GetParam()));
  // The entry cut off, and the shell's prompt on a fresh line after it.
  EXPECT_EQ(s.Cursor(), (CursorPos{3, 1}));
  EXPECT_EQ(s.Region(), (ScrollRegion{1, 25}));
  EXPECT_TRUE(ScreenIs(s, {"one", kPromptL + "12"}));
  ExpectTerminalGivenBack(s);
}

// The end of a run on the screen leaves the cursor at the start of a fresh line
// after everything written, wherever the editing cursor stood.
TEST(EndOfRun, AnEntryCutOffWithTheCursorInsideItEndsItsLine) {
  PtySession s(OnScreen({"TL:one", "INPUT:" + kPromptL}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.Type("123\x1b[D\x1b[D"));
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Cursor() == CursorPos{2, Columns(kPromptL) + 2};
      },
      kDefaultTimeout, "the cursor on the entry's second character"));
  ASSERT_TRUE(s.Signal(SIGTERM));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Signaled(SIGTERM));
  EXPECT_TRUE(ScreenIs(s, {"one", kPromptL + "123"}));
  EXPECT_EQ(s.Cursor(), (CursorPos{3, 1}));
  ExpectTerminalGivenBack(s);
}

TEST(EndOfRun, ABreakWithoutTheReturnPromptEndsItsLine) {
  char name[] = "/tmp/calc-break-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "12\x03", 3), 3);
  close(fd);
  PtyOptions o = OnScreen({"TL:one", "INPUT:" + kPromptL});
  o.stdin_mode = Stream::kFile;
  o.stdin_file = name;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  std::filesystem::remove(name);
  EXPECT_TRUE(ScreenIs(s, {"one", kPromptL + "12*Break*"}));
  EXPECT_EQ(s.Cursor(), (CursorPos{3, 1}));
  ExpectTerminalGivenBack(s);
}

// Every signal whose default action ends a process, the real-time ones included.
INSTANTIATE_TEST_SUITE_P(FromOutside, EndingSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM, SIGSYS, SIGTRAP, SIGIO,
                                           SIGPWR, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGRTMIN + 1,
                                           SIGRTMAX),
                         [](const auto& info) {
                           const char* name = sigabbrev_np(info.param);
                           return name ? std::string(name) : "RT" + std::to_string(info.param);
                         });

// Started with SIGHUP ignored, as `nohup` starts a program: a hang-up ends nothing,
// and the dialogue goes on to its normal end.
TEST(IgnoredSignal, StaysIgnored) {
  PtyOptions o = OnScreen({"TL:one", "INPUT:" + kPromptL});
  o.argv.insert(o.argv.begin(), {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.Type("7"));
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(2) == kPromptL + "7"; }, kDefaultTimeout, "the typed entry"));
  ASSERT_TRUE(s.Signal(SIGHUP));
  ASSERT_TRUE(s.Type("\x14"));  // Ctrl+T: an answer shows the program is still there
  ASSERT_TRUE(
      s.WaitUntil([&] { return s.Line(25).starts_with("1"); }, kDefaultTimeout, "the function-key line"));
  EXPECT_TRUE(s.Status().running());
  ASSERT_TRUE(s.Type("\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {"one", kPromptL + "7", " 7"}));
  ExpectTerminalGivenBack(s);
}

// Stopped by job control: the terminal is given back while stopped, raw mode and
// the screen set-up are taken again when continued, the prompt and the entry are
// written again on a fresh line, and the dialogue goes on.
TEST(JobControl, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  PtyOptions o = OnScreen({"TL:one", "INPUT:" + kPromptL});
  o.job_control = true;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.Type("4"));
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(2) == kPromptL + "4" && s.CursorVisible(); }, kDefaultTimeout,
                          "the typed entry with the cursor"));

  ASSERT_TRUE(s.Signal(SIGTSTP));
  ASSERT_TRUE(s.WaitForStop());
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Region() == ScrollRegion{1, 25};
      },
      kDefaultTimeout, "the scrolling region reset"));
  ExpectTerminalGivenBack(s);

  ASSERT_TRUE(s.Signal(SIGCONT));
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        return s.Region() == ScrollRegion{1, 24} && !(s.TermiosNow().c_lflag & (ECHO | ICANON));
      },
      kDefaultTimeout, "raw mode and the scrolling region again"));
  EXPECT_FALSE(s.TermiosNow().c_lflag & ISIG) << "Ctrl+C must be a key again";
  ASSERT_TRUE(s.WaitForQuiet(50ms));
  EXPECT_TRUE(s.CursorVisible()) << "number entry still waits with its cursor\n" << s.Dump();
  EXPECT_EQ(s.Shape(), CursorShape::kUnderline);

  ASSERT_TRUE(s.Type("2\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {"one", kPromptL + "4", kPromptL + "42", " 42"}));
  ExpectTerminalGivenBack(s);
}

// ---- Where the keys and the screen are ---------------------------------------------

// A pipe on standard input that stays open: a named pipe the test holds for writing.
class HeldPipe {
 public:
  HeldPipe() {
    char dir[] = "/tmp/calc-pipe-XXXXXX";
    if (mkdtemp(dir)) dir_ = dir;
    path = dir_ + "/in";
    if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~HeldPipe() {
    if (fd_ >= 0) close(fd_);
    std::filesystem::remove_all(dir_);
  }
  bool ok() const { return fd_ >= 0; }
  bool Write(std::string_view bytes) {
    return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  std::string path;

 private:
  std::string dir_;
  int fd_ = -1;
};

PtyOptions InputFrom(const HeldPipe& pipe, const std::vector<std::string>& ops) {
  PtyOptions o = OnScreen(ops);
  o.stdin_mode = Stream::kFile;
  o.stdin_file = pipe.path;
  return o;
}

// With its input from elsewhere the program leaves the terminal's settings as they
// are, while it waits and at the end.
TEST(KeysFromElsewhere, TheSettingsStay) {
  HeldPipe pipe;
  ASSERT_TRUE(pipe.ok());
  PtySession s(InputFrom(pipe, {"TL:one", "INPUT:" + kPromptL}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.WaitForQuiet(50ms));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  EXPECT_EQ(s.Region(), (ScrollRegion{1, 24}));
  ASSERT_TRUE(pipe.Write("5\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {"one", kPromptL + "5", " 5"}));
  ExpectTerminalGivenBack(s);
}

// The terminal's own interrupt and quit keys stop it as they stop any program,
// and the screen is given back.
class TerminalKey : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(TerminalKey, StopsTheProgram) {
  struct rlimit none {
    0, 0
  };
  setrlimit(RLIMIT_CORE, &none);
  HeldPipe pipe;
  ASSERT_TRUE(pipe.ok());
  PtySession s(InputFrom(pipe, {"TL:one", "INPUT:" + kPromptL}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.Type(GetParam().first));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Signaled(GetParam().second));
  EXPECT_TRUE(s.WaitUntil(
      [&] {
        return s.Region() == ScrollRegion{1, 25};
      },
      kDefaultTimeout, "the whole screen scrolling"));
  ExpectTerminalGivenBack(s);
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKey,
                         ::testing::Values(std::pair{"\x03", SIGINT}, std::pair{"\x1c", SIGQUIT}),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param.second)); });

// A job in the background with its input from a file: no setting changed, no
// question asked, the output a plain stream on the terminal.
TEST(Background, AJobWritesAPlainStream) {
  char name[] = "/tmp/calc-batch-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "5\r", 2), 2);
  close(fd);
  PtyOptions o = OnScreen({"TL:one", "INPUT:" + kPromptL});
  o.stdin_mode = Stream::kFile;
  o.stdin_file = name;
  o.job_control = true;
  o.background = true;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  std::filesystem::remove(name);
  EXPECT_EQ(s.Raw().find('\x1b'), std::string::npos) << Escaped(s.Raw());
  EXPECT_TRUE(ScreenIs(s, {"one", kPromptL + "5", " 5"}));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

// A job in the background that reads the keys stops, as the terminal would stop
// it, before it has changed or asked anything.
TEST(Background, AJobThatReadsTheKeysStopsUntouched) {
  PtyOptions o = OnScreen({"TL:one", "INPUT:" + kPromptL});
  o.job_control = true;
  o.background = true;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForStop());
  EXPECT_EQ(s.Raw(), "");
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

// Standard output on another terminal: the screen is that terminal, at its size, and
// the keys come from the program's own, which gets no output.
TEST(SecondTerminal, TheScreenIsTheOutputsTerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  char name[128];
  ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
  int keep = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);  // the other terminal stays open
  ASSERT_GE(keep, 0);
  struct winsize size {};
  size.ws_row = 30;
  size.ws_col = 100;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  termios other_before{};
  ASSERT_EQ(tcgetattr(keep, &other_before), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string other;
  auto read_other = [&] {
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
      other.append(buffer, static_cast<std::size_t>(n));
  };

  PtyOptions o = OnScreen({"TL:one", "INPUT:" + kPromptL});
  o.argv.insert(o.argv.begin(), {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" > ") + name});
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitUntil(
      [&] {
        read_other();
        return other.find("(км) ") != std::string::npos;
      },
      kDefaultTimeout, "the prompt on the other terminal", {master}));
  EXPECT_FALSE(s.TermiosNow().c_lflag & ICANON) << "the keys are read from the program's terminal";
  ASSERT_TRUE(s.Type("5\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  read_other();
  EXPECT_NE(other.find("\x1b[1;29r"), std::string::npos) << "the other terminal's height: " << Escaped(other);
  EXPECT_EQ(other.find("\x1b[6n"), std::string::npos) << "its answer would go to another reader";
  EXPECT_NE(other.find(" 5 "), std::string::npos) << Escaped(other);
  EXPECT_TRUE(ScreenIs(s, {}));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  termios other_after{};
  ASSERT_EQ(tcgetattr(keep, &other_after), 0);
  EXPECT_TRUE(SameTermios(other_before, other_after));
  close(keep);
  close(master);
}

// ---- The cursor's shape ------------------------------------------------------------

// The terminal says which cursor style it has at the start (here a steady bar, set
// before the program runs), and gets that style back at the end, not its default.
TEST(CursorShape, TheStyleTheTerminalNamedComesBack) {
  PtySession s(OnScreen({"INPUT:" + kPromptL}));
  s.Feed("\x1b[6 q");
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.WaitUntil([&] { return s.CursorVisible() && s.Shape() == CursorShape::kUnderline; },
                          kDefaultTimeout, "the entry's cursor"));
  ASSERT_TRUE(s.Type("5\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_NE(s.Raw().find("\x1bP$q q\x1b\\"), std::string::npos);
  EXPECT_EQ(s.Shape(), CursorShape::kBarLeft);
  EXPECT_FALSE(s.CursorBlink());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

// A terminal that is not asked (the Linux console reads ESC P as a palette), and a
// run that never changes the shape (the entries come from a file): nothing about the
// shape is sent at all.
TEST(CursorShape, AnUnchangedShapeIsLeftAlone) {
  char name[] = "/tmp/calc-shape-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "5\r", 2), 2);
  close(fd);
  PtyOptions o = OnScreen({"INPUT:" + kPromptL});
  o.env.set["TERM"] = "linux";
  o.stdin_mode = Stream::kFile;
  o.stdin_file = name;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  std::filesystem::remove(name);
  EXPECT_EQ(s.Raw().find("\x1bP"), std::string::npos) << Escaped(s.Raw());
  EXPECT_EQ(s.Raw().find("\x1b[?0c"), std::string::npos) << Escaped(s.Raw());
  EXPECT_TRUE(ScreenIs(s, {kPromptL + "5", " 5"}));
}

// ---- A terminal that cannot address its cursor ---------------------------------------

PtyOptions OnADumbTerminal(const std::vector<std::string>& ops) {
  PtyOptions o = OnScreen(ops);
  o.env.set["TERM"] = "dumb";
  return o;
}

// TERM=dumb: the terminal's own line editing and echo, each line one entry, the
// answer a line too, and not one escape sequence.
TEST(DumbTerminal, ALineTerminalDialogue) {
  PtySession s(OnADumbTerminal({"TL:one", "INPUT:" + kPromptL, "KEY", "INPUT:" + kPromptL}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  ASSERT_TRUE(
      s.Type("12\x7f"
             "3\r"));  // the terminal's own erase key
  // The line of the result, not the echoed entry, which has " 13" in it too.
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(3) == " 13"; }));
  ASSERT_TRUE(s.Type("0\r"));
  ASSERT_TRUE(s.WaitForText(" 48"));
  ASSERT_TRUE(s.Type("abc\r"));
  ASSERT_TRUE(s.WaitForText("Redo from start"));
  ASSERT_TRUE(s.Type("7\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {"one", kPromptL + "13", " 13", "0", " 48", kPromptL + "abc", "", "Redo from start",
                           kPromptL + "7", " 7"}));
  EXPECT_EQ(s.Raw().find('\x1b'), std::string::npos) << Escaped(s.Raw());
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

// The terminal's interrupt key stops the program as any other; the end of input
// (Ctrl+D on an empty line) is the end of a redirected input.
TEST(DumbTerminal, InterruptAndEndOfInput) {
  PtySession interrupted(OnADumbTerminal({"INPUT:" + kPromptL}));
  ASSERT_TRUE(interrupted.Start());
  ASSERT_TRUE(interrupted.WaitForText(kPromptShown));
  ASSERT_TRUE(interrupted.Type("\x03"));
  EXPECT_EQ(interrupted.WaitForExit(), ExitStatus::Signaled(SIGINT));
  EXPECT_TRUE(SameTermios(interrupted.TermiosBefore(), interrupted.TermiosNow()));

  PtySession ended(OnADumbTerminal({"INPUT:" + kPromptL}));
  ASSERT_TRUE(ended.Start());
  ASSERT_TRUE(ended.WaitForText(kPromptShown));
  ASSERT_TRUE(ended.Type("\x04"));
  EXPECT_EQ(ended.WaitForExit(), ExitStatus::Exited(255));
  EXPECT_TRUE(ended.Contains("Input past end of file in module PROBE")) << ended.Dump();
  EXPECT_FALSE(ended.Contains(kReturnPrompt));
  EXPECT_EQ(ended.Raw().find('\x1b'), std::string::npos) << Escaped(ended.Raw());
}

// ---- Closed standard streams ----------------------------------------------------

// The program started by a shell with one of its standard streams closed.
PtyOptions WithClosed(const char* redirection, const std::vector<std::string>& ops) {
  PtyOptions o = OnScreen(ops);
  o.argv.insert(o.argv.begin(), {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + redirection});
  return o;
}

// Standard input closed reads as an empty file: the end of the input at once.
TEST(ClosedStream, InputIsAnEmptyFile) {
  PtySession s(WithClosed("<&-", {"TL:one", "INPUT:" + kPromptL, "TL:never"}));
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(255));
  EXPECT_TRUE(s.Contains("Input past end of file in module PROBE")) << s.Dump();
  EXPECT_FALSE(s.Contains("never"));
  EXPECT_FALSE(s.Contains(kReturnPrompt));
  ExpectTerminalGivenBack(s);
}

// Standard output closed writes nowhere: the terminal shows only the typed entries.
TEST(ClosedStream, OutputGoesNowhere) {
  PtySession s(WithClosed(">&-", {"TL:one", "INPUT:" + kPromptL, "TL:two"}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitUntil([&] { return !(s.TermiosNow().c_lflag & ECHO); }, kDefaultTimeout,
                          "the terminal taken for the keys"));
  ASSERT_TRUE(s.Type("5"));
  ASSERT_TRUE(s.WaitUntil([&] { return s.Line(1) == "5"; }, kDefaultTimeout, "the echo of the entry"));
  ASSERT_TRUE(s.Type("\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_TRUE(ScreenIs(s, {"5"}));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

// Without a terminal at all, both closed: the same end, in no output.
TEST(ClosedStream, BothWithoutATerminal) {
  PipedOptions o;
  o.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" <&- >&-", CONSOLE_PROBE_PATH, "TL:one", "INPUT:x"};
  PipedResult r = RunPiped(o);
  EXPECT_EQ(r.status, ExitStatus::Exited(255)) << r;
  EXPECT_EQ(r.out, "");
}

// ---- Output that cannot be written --------------------------------------------

// Runs the probe with its standard output into a pipe whose reader is already
// closed, SIGPIPE at its default action as a shell would leave it.
ExitStatus RunIntoClosedPipe(const std::vector<std::string>& ops, const std::string& input) {
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return {};
  close(out[0]);
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return {};
  close(in[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
  std::vector<std::string> argv = ProbeArgv(ops);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(in[0]);
  close(out[1]);
  if (rc != 0) return {};
  auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {};
    }
    std::this_thread::sleep_for(2ms);
  }
  return ExitStatus::FromWait(status);
}

// The output is written when the program waits for its input; a closed reader
// must not end the run there: it reads both numbers and ends normally.
TEST(BrokenOutput, AClosedPipeDoesNotEndTheRun) {
  EXPECT_EQ(RunIntoClosedPipe({"TL:first", "INPUT:a ", "INPUT:b ", "TL:last"}, "5\n7\n"),
            ExitStatus::Exited(0));
}

// A full disk does not end the run either; but its end says so, once, and the
// status is 1, so that a script can tell its result file is not whole.
TEST(BrokenOutput, AFullDiskDoesNotEndTheRunButIsReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  PipedOptions o;
  o.argv = ProbeArgv({"TL:first", "INPUT:a ", "INPUT:b ", "TL:last"});
  o.input.bytes = "5\n7\n";
  o.stdout_file = "/dev/full";
  PipedResult r = RunPiped(o);
  EXPECT_EQ(r.status, ExitStatus::Exited(1)) << r;
  EXPECT_EQ(r.err, std::string("probe: standard output: ") + std::strerror(ENOSPC) + "\n");
}

// ---- Cursor sequences of the terminal kinds -----------------------------------

struct TerminalKind {
  const char* name;
  const char* term;
  bool linux_console;
};

class CursorSequences : public ::testing::TestWithParam<TerminalKind> {};

TEST_P(CursorSequences, FitTheTerminal) {
  PtyOptions o = OnScreen({"INPUT:" + kPromptL});
  o.env.set["TERM"] = GetParam().term;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(kPromptShown));
  ASSERT_TRUE(s.Type("1\x1b[2~"));  // a key, then Insert: both entry shapes are shown
  ASSERT_TRUE(s.WaitForQuiet(50ms));
  ASSERT_TRUE(s.Type("\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  const std::string& raw = s.Raw();
  bool decscusr = std::regex_search(raw, std::regex("\x1b\\[[0-9]* q"));
  bool own = std::regex_search(raw, std::regex("\x1b\\[\\?[0-9]+c"));
  if (GetParam().linux_console) {
    EXPECT_FALSE(decscusr) << Escaped(raw);
    EXPECT_TRUE(own) << Escaped(raw);
    EXPECT_TRUE(raw.ends_with("\x1b[?0c\x1b[?25h")) << "the default cursor at the end: " << Escaped(raw);
  } else {
    EXPECT_TRUE(decscusr) << Escaped(raw);
    EXPECT_FALSE(own) << Escaped(raw);
  }
  EXPECT_TRUE(ScreenIs(s, {kPromptL + "1", " 1"}));
  ExpectTerminalGivenBack(s);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CursorSequences,
                         ::testing::Values(TerminalKind{"Xterm", "xterm-256color", false},
                                           TerminalKind{"LinuxConsole", "linux", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testsupport
