/*
 * Runs command lines through the same two stages as the programs, the cli parse and then
 * CheckStudyOptions, and compares the resulting options or message. The local Parse joins the
 * stages and has three outcomes: options, no options with a message, and no options with an empty
 * message, which means that no study was asked for. The accepting tests look at input positions,
 * sweep counts and value texts. The refusing ones go through tables of argument lists, in English
 * by a part of the message and in Russian by the whole of it.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <vector>

#include "arguments.h"
#include "loadcalc.h"
#include "programs.h"
#include "sccalc.h"

namespace studies {
namespace {

using Mode = console::Calculator;
// Parse picks the command by comparing addresses with kLoadMode, so tests pass these references
// themselves. A copy of the loadcalc mode would have another address and be parsed as sccalc.
const Mode& kLoadMode = loadcalc::kCalculator;
const Mode& kShortCircuitMode = sccalc::kCalculator;

// The arguments through the command line's parse, as the programs read them, and
// then checked; a fault of the parse gives its message, on one line.
std::optional<StudyOptions> Parse(const Mode& mode, std::vector<std::string_view> args, std::string& error,
                                  Language language = Language::kEnglish) {
  // Tests reuse one string over several calls, and an empty one has a meaning of its own, so a
  // message left from an earlier call must not survive.
  error.clear();
  const cli::Command& command = &mode == &kLoadMode ? cli::LoadcalcCommand(mode) : cli::SccalcCommand(mode);
  const cli::Parsed parsed = cli::Parse(command, args);
  if (parsed.error) {
    error = cli::ErrorText(command, parsed, language);
    // Drops the one line end that closes the text. pop_back on an empty string is undefined, so
    // this relies on ErrorText giving at least one character for a fault.
    error.pop_back();
    return std::nullopt;
  }
  // nullopt from here may still come with an empty error, as for no arguments or a lone "--".
  return CheckStudyOptions(mode, cli::StudyRequestOf(parsed), error, language);
}

TEST(StudyOptions, NoStudyOptionsMeansTheDialogue) {
  std::string error;
  EXPECT_FALSE(Parse(kLoadMode, {}, error));
  EXPECT_EQ(error, "");
}

TEST(StudyOptions, TableAndSweepForms) {
  std::string error;
  // The upper-case U.SVG passes, so the check of the plot's extension ignores case.
  EXPECT_TRUE(Parse(kLoadMode, {"--table", "a", "--plot", "U.SVG"}, error)) << error;
  // An option's value may be the next argument or follow "=" in the same one; both forms are mixed
  // here.
  auto t = Parse(kLoadMode, {"--table", "cases.csv", "--plot=u.svg", "--plot-x", "km"}, error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->table, "cases.csv");
  EXPECT_EQ(t->plot, "u.svg");
  EXPECT_EQ(t->plot_x, "km");
  EXPECT_FALSE(t->sweep);

  // The lower-case l is taken for L, just as the Cyrillic letters are taken for their Latin
  // lookalikes.
  auto s = Parse(kLoadMode, {"--sweep", "а=10:1000:10", "S=0.01", "R=10", "l=25", "N=5", "Р=2"}, error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->sweep);
  // Positions count from 0 in the program's own order of inputs, here S R L N P A, so A is 5.
  EXPECT_EQ(s->swept, 5u);  // A, written with the Cyrillic а
  // Both ends count: (1000 - 10) / 10 + 1 = 100.
  EXPECT_EQ(s->sweep->count, 100u);
  ASSERT_EQ(s->fixed.size(), 5u);
  // A fixed input is a pair of its position and its value, which stays the text that was typed.
  EXPECT_EQ(s->fixed[4], (std::pair<std::size_t, std::string>{4, "2"}));  // Р is P

  auto grid = Parse(kShortCircuitMode,
                    {"--sweep", "I=100:1000:100", "--sweep", "A=50:200:50", "S=0.01", "R=10"}, error);
  ASSERT_TRUE(grid) << error;
  EXPECT_EQ(grid->swept, 2u);
  ASSERT_TRUE(grid->family_sweep);
  EXPECT_EQ(grid->family_swept, 3u);
  EXPECT_EQ(grid->family_sweep->count, 4u);
  // The option ends at the first "="; the second belongs to the sweep's own NAME=FROM:TO:STEP.
  auto sc = Parse(kShortCircuitMode, {"--sweep=I=100:1000:100", "S=0.01", "R=10", "A=100"}, error);
  ASSERT_TRUE(sc) << error;
  EXPECT_EQ(sc->swept, 2u);
  // "-" is accepted as the table, while UsageErrors shows it refused as the plot.
  EXPECT_TRUE(Parse(kLoadMode, {"--table", "-"}, error)) << error;
  // After "--" only NAME=VALUE, even one that begins with a minus.
  auto after = Parse(kShortCircuitMode, {"--sweep", "A=1:2:1", "--", "S=0.01", "R=10", "I=-5"}, error);
  ASSERT_TRUE(after) << error;
  EXPECT_EQ(after->fixed.back().second, "-5");
  EXPECT_FALSE(Parse(kShortCircuitMode, {"--"}, error));
  EXPECT_EQ(error, "") << "no study: the dialogue";
}

TEST(StudyOptions, UsageErrors) {
  struct Case {
    const Mode* mode;
    std::vector<std::string_view> args;
    // A part of the expected message, enough to tell which rule refused the arguments.
    std::string_view says;
  };
  // Some cases sit right at a rule's edge: I=1:25:1 gives 25 curves, one more than the 24 allowed,
  // and S=1 with s=2 is a repeat because names are compared without case. A case should break one
  // rule, or another message may come first.
  const Case cases[] = {
      {&kLoadMode, {"--table"}, "option '--table' needs a value"},
      {&kLoadMode, {"--table="}, "--table wants a file"},
      {&kLoadMode, {"--table", "a", "--table", "b"}, "twice"},
      {&kLoadMode, {"--table", "a", "--sweep", "A=1:2:1"}, "do not go together"},
      {&kLoadMode, {"--plot", "u.svg"}, "--plot goes with"},
      {&kLoadMode, {"--table", "a", "--plot-x", "km"}, "--plot-x goes with --plot"},
      {&kLoadMode, {"--table", "a", "S=1"}, "NAME=VALUE goes with --sweep"},
      {&kLoadMode, {"S=1"}, "NAME=VALUE goes with --sweep"},
      {&kLoadMode, {"--frobnicate"}, "unknown argument '--frobnicate'"},
      {&kLoadMode, {"cases.csv"}, "unknown argument 'cases.csv'"},
      {&kLoadMode, {"--sweep", "A=1:2:1", "--", "--help"}, "unknown argument '--help'"},
      {&kLoadMode, {"--sweep", "A=1:2:1", "S=1", "R=1", "L=1", "N=1"}, "needs P=VALUE"},
      {&kLoadMode, {"--sweep", "A=1:2:1"}, "needs S=VALUE R=VALUE L=VALUE N=VALUE P=VALUE"},
      {&kShortCircuitMode,
       {"--sweep", "A=1:2:1", "S=1", "R=1", "L=1"},
       "\"L\" is not an input of sccalc (S R I A)"},
      {&kShortCircuitMode, {"--sweep", "Q=1:2:1", "S=1", "R=1", "I=1"}, "\"Q\" is not an input"},
      {&kShortCircuitMode, {"--sweep", "A=1:2:1", "S=1", "R=1", "I=1", "A=5"}, "both swept and given"},
      {&kShortCircuitMode, {"--sweep", "A=1:2:1", "S=1", "s=2", "R=1", "I=1"}, "S is given twice"},
      {&kShortCircuitMode, {"--sweep", "A=1:2:1", "S=abc", "R=1", "I=1"}, "S=abc: not a number"},
      // An unset shell variable is no 0.
      {&kShortCircuitMode, {"--sweep", "A=1:2:1", "S=", "R=1", "I=1"}, "S=: the value is empty"},
      {&kShortCircuitMode, {"--sweep", "A=1:2:1", "S=0.1", "R= ", "I=1"}, "R= : the value is empty"},
      // A plot is SVG, named so.
      {&kLoadMode, {"--table", "a", "--plot", "u.png"}, "--plot u.png: the plot is an SVG picture"},
      {&kLoadMode, {"--table", "a", "--plot", "-"}, "--plot -: the plot is an SVG picture"},
      {&kLoadMode, {"--table", "a", "--plot", "dir/.svg"}, "ends in .svg"},
      {&kShortCircuitMode, {"--sweep", "A=1:2:1", "S=0,01", "R=1", "I=1"}, "S=0,01: not a number"},
      {&kShortCircuitMode, {"--sweep", "A=1:2:1", "S=1e39", "R=1", "I=1"}, "too large"},
      {&kShortCircuitMode, {"--sweep", "A=1:2:0", "S=1", "R=1", "I=1"}, "step is zero"},
      {&kShortCircuitMode, {"--sweep", "A=5:2:1", "S=1", "R=1", "I=1"}, "range is empty"},
      {&kShortCircuitMode,
       {"--sweep", "A=1:2:1", "S=1", "R=1", "I=1", "--plot", "u.svg", "--plot-x", "S"},
       "--plot-x goes with --table"},
      // Two sweeps form a grid; of one input, or three, they do not.
      {&kShortCircuitMode, {"--sweep", "A=1:2:1", "--sweep", "A=1:2:1"}, "A is swept twice"},
      {&kShortCircuitMode, {"--sweep", "A=1:2:1", "--sweep", "I=1:2:1", "--sweep", "S=1:2:1"}, "three times"},
      {&kShortCircuitMode,
       {"--sweep", "A=1:2:1", "--sweep", "I=1:25:1", "S=1", "R=1", "--plot", "u.svg"},
       "at most 24 curves"},
      {&kLoadMode, {"--table", "a", "--curves", "N"}, "--curves goes with --plot"},
      {&kShortCircuitMode,
       {"--sweep", "A=1:2:1", "S=1", "R=1", "I=1", "--plot", "u.svg", "--curves", "S"},
       "--curves goes with --table"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(*c.mode, c.args, error));
    // The message is put in the failure text, since a mismatch here often means that another rule
    // answered first.
    EXPECT_NE(error.find(c.says), std::string::npos) << "got: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
}

TEST(StudyOptions, UsageErrorsInRussian) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view says;
  };
  const Case cases[] = {
      {{"--sweep", "A=1:2:1", "S=1", "R=1"}, "для перебора нужно I=ЗНАЧЕНИЕ"},
      {{"--sweep", "A=1:2:0", "S=1", "R=1", "I=1"}, "--sweep A: шаг равен нулю"},
      {{"--sweep", "A=1:2:1", "S=abc", "R=1", "I=1"}, "S=abc: не число"},
      {{"--sweep", "Q=1:2:1", "S=1", "R=1", "I=1"}, "\"Q\" - не исходная величина sccalc (S R I A)"},
      {{"--table", "a", "--sweep", "A=1:2:1"}, "--table и --sweep несовместимы"},
      {{"x"}, "неизвестный аргумент 'x'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(kShortCircuitMode, c.args, error, Language::kRussian));
    // Unlike the English cases this compares the whole message, so a stray line end or any change
    // of wording fails.
    EXPECT_EQ(error, c.says);
  }
}

}  // namespace
}  // namespace studies
