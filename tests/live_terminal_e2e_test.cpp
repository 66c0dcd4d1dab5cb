// The calculators in a terminal that does not hold still: keys that the terminal
// changed before the program took it, a window resized while an entry is typed, a
// job stopped and continued, signals during a long output, the screen's output
// sent through another program. Rendered by a terminal emulator and read back.
#include <signal.h>
#include <unistd.h>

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
  ASSERT_TRUE(s.WaitUntil([&] { return s.Contains(Cat({kQuestion, kPromptS, "7"})); }, kDefaultTimeout,
                          "the next pass with the entry 7"));
  ASSERT_TRUE(s.Type("\x03"));
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  EXPECT_EQ(PressKeyUntilExit(s, "x"), ExitStatus::Exited(0));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TypedEnter,
                         ::testing::Values(LineEndCase{"Lf", "\n"}, LineEndCase{"CrLf", "\r\n"},
                                           LineEndCase{"Cr", "\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
