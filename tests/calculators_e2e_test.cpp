// loadcalc and sccalc through their real binaries: the worked examples, a pass on
// an 80 x 25 terminal rendered by a terminal emulator, batches through pipes byte
// for byte, and the fault rules of the formulas.
//
// The expected numbers were worked out from the formulas' order of operations by
// an independent calculation (every product rounded to a 64-bit significand, every
// store to the nearest single value) and checked by hand against the printing rules.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "sccalc.h"
#include "support/dialogue.h"
#include "support/process.h"
#include "support/pty_session.h"
#include "support/worked_example.h"

namespace {

using namespace testsupport;
using namespace testsupport::dialogue;
using namespace std::chrono_literals;

// Columns of the question: the cursor stands right after its "?".
constexpr int kQuestionColumns = 41;

enum class Calc { kLoad, kShortCircuit };

std::string PathOf(Calc c) { return c == Calc::kLoad ? LOADCALC_PATH : SCCALC_PATH; }

std::string ModuleOf(Calc c) { return c == Calc::kLoad ? "LOADCALC" : "SCCALC  "; }

std::vector<std::string_view> PromptsOf(Calc c) {
  if (c == Calc::kLoad) return {kPromptS, kPromptR, kPromptL, kPromptN, kPromptP, kPromptA};
  return {kPromptS, kPromptR, kPromptI, kPromptA};
}

// Lines joined by LF, as stream output ends them; the last one gets no line end.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// A batch: one line per value, each with the line end.
std::string Batch(const std::vector<std::string>& lines, std::string_view eol = "\n") {
  std::string out;
  for (const std::string& line : lines) out += line + std::string(eol);
  return out;
}

// The stream's record of the entries of one pass: each prompt followed by its entry.
std::vector<std::string> EntryLines(Calc c, const std::vector<std::string>& values) {
  std::vector<std::string> lines;
  auto prompts = PromptsOf(c);
  for (std::size_t i = 0; i < values.size(); ++i) lines.push_back(std::string(prompts[i]) + values[i]);
  return lines;
}

// The fatal message line as the stream holds it (LF before and after).
std::string FatalLines(Calc c, std::string_view message, std::string_view file) {
  return Cat({"\n", message, " in module ", ModuleOf(c), " at address ", file, ":XXXX\n"});
}

// The number that a result line shows after its label (sign position included, the
// trailing blank not), read from stream output; nullopt when the label is absent.
std::optional<std::string> PrintedAfter(const std::string& out, std::string_view label) {
  std::size_t at = out.find(label);
  if (at == std::string::npos) return std::nullopt;
  std::size_t from = at + label.size();
  if (from < out.size() && out[from] == '\n') ++from;  // the item went to the next line
  std::size_t end = out.find(' ', from + 1);
  return out.substr(from, end - from);
}

// --- The worked examples --------------------------------------------------------------

struct Example {
  const char* name;
  Calc calc;
  std::vector<std::string> inputs;
  // As printed, with the sign position; empty when the line is not printed.
  std::string K, I, I1, M, U, U1, U2;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class WorkedExample : public ::testing::TestWithParam<Example> {};

TEST_P(WorkedExample, PrintsTheResults) {
  const Example& e = GetParam();
  std::vector<std::string> lines = e.inputs;
  lines.push_back("0");
  PipedResult r = RunPiped({PathOf(e.calc)}, Batch(lines));
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  const std::pair<std::string_view, const std::string*> expected[] = {
      {kLabelK, &e.K}, {kLabelI, &e.I},   {kLabelI1, &e.I1}, {kLabelM, &e.M},
      {kLabelU, &e.U}, {kLabelU1, &e.U1}, {kLabelU2, &e.U2}};
  for (const auto& [label, value] : expected) {
    std::optional<std::string> printed = PrintedAfter(r.out, label);
    if (value->empty()) {
      EXPECT_FALSE(printed.has_value()) << label << " printed " << *printed;
    } else {
      EXPECT_EQ(printed.value_or("(absent)"), *value) << label;
    }
  }
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Examples, WorkedExample,
    ::testing::Values(Example{"LoadFirst",
                              Calc::kLoad,
                              {"0.01", "10", "25", "5", "2", "100"},
                              " .8",
                              " 1180.556",
                              " 944.4445",
                              " 4.795791E-04",
                              " 711.4716",
                              " 498.0301",
                              " 213.4415"},
                      Example{"LoadSecond",
                              Calc::kLoad,
                              {"0.05", "5", "30", "10", "3", "50"},
                              " .7222222",
                              " 1106.771",
                              " 799.3345",
                              " 4.574711E-04",
                              " 287.1991",
                              " 201.0394",
                              " 86.15974"},
                      Example{"ShortCircuit",
                              Calc::kShortCircuit,
                              {"0.01", "10", "1000", "100"},
                              "",
                              "",
                              "",
                              " 4.795791E-04",
                              " 753.3228",
                              " 527.326",
                              " 225.9969"},
                      // A negative A is squared by its magnitude.
                      Example{"ShortCircuitNegativeA",
                              Calc::kShortCircuit,
                              {"0.01", "10", "1000", "-100"},
                              "",
                              "",
                              "",
                              " 4.795791E-04",
                              " 753.3228",
                              " 527.326",
                              " 225.9969"},
                      Example{"LoadNegativeA",
                              Calc::kLoad,
                              {"0.01", "10", "25", "5", "2", "-100"},
                              " .8",
                              " 1180.556",
                              " 944.4445",
                              " 4.795791E-04",
                              " 711.4716",
                              " 498.0301",
                              " 213.4415"},
                      // One train: K is 1 whatever N and R are.
                      Example{"OneTrain",
                              Calc::kLoad,
                              {"0.01", "10", "25", "5", "1", "100"},
                              " 1",
                              " 885.4167",
                              " 885.4167",
                              " 4.795791E-04",
                              " 667.0046",
                              " 466.9032",
                              " 200.1014"},
                      // N = 0 and R = 2 L: K is 1 / P.
                      Example{"KIsOneOverP",
                              Calc::kLoad,
                              {"0.01", "50", "25", "0", "3", "100"},
                              " .3333333",
                              " 1328.125",
                              " 442.7083",
                              " 4.795791E-04",
                              " 1667.511",
                              " 1167.258",
                              " 500.2534"},
                      // No current, no voltage; below 250 there is no U1 or U2.
                      Example{"NoCurrent",
                              Calc::kShortCircuit,
                              {"0.01", "10", "0", "100"},
                              "",
                              "",
                              "",
                              " 4.795791E-04",
                              " 0",
                              "",
                              ""},
                      Example{"NegativeCurrent",
                              Calc::kShortCircuit,
                              {"0.01", "10", "-1000", "100"},
                              "",
                              "",
                              "",
                              " 4.795791E-04",
                              "-753.3228",
                              "",
                              ""},
                      // A negative S whose d is beyond -600000: the logarithm's argument lies
                      // between 0 and 1, M and U come out negative.
                      Example{"NegativeConductivity",
                              Calc::kShortCircuit,
                              {"-2", "10", "1000", "100"},
                              "",
                              "",
                              "",
                              "-9.162907E-05",
                              "-143.931",
                              "",
                              ""},
                      // -1.2 stores a little below -1.2: the argument is a tiny positive number.
                      Example{"ConductivityAtTheBorder",
                              Calc::kShortCircuit,
                              {"-1.2", "10", "1000", "100"},
                              "",
                              "",
                              "",
                              "-.0017041",
                              "-2676.8",
                              "",
                              ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The voltage threshold and the largest single value ---------------------------------
//
// sccalc with S = 0.01 and A = 100 stores M = 0.000479579059 (the worked example).
// The inputs that give a wanted U are searched with the real chain, run in this
// process; the program is then run on them.

// The U that sccalc stores for a current and a length, or nothing when its store
// overflows.
std::optional<float> StoredU(float current, float length) {
  sccalc::CaseOutcome c = sccalc::RunCase({0.01f, length, current, 100});
  if (!c.ok) return std::nullopt;
  return c.results.U;
}

// The current, typed back to the program with enough digits to give the same single.
std::string Typed(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

struct ChainInputs {
  float current;
  float length;
};

// A current and a length whose stored U is `target`: the currents around an estimate
// for each length from `first_length` on. A step of the current can move U by more
// than a unit of U, so not every length has such a current.
std::optional<ChainInputs> InputsFor(float target, float first_length) {
  float length = first_length;
  for (int tries = 0; tries < 256; ++tries, length = std::nextafter(length, FLT_MAX)) {
    float estimate = static_cast<float>(static_cast<double>(target) / *StoredU(1, length));
    float down = estimate, up = estimate;
    for (int step = 0; step < 8; ++step) {
      if (StoredU(down, length) == target) return ChainInputs{down, length};
      if (StoredU(up, length) == target) return ChainInputs{up, length};
      down = std::nextafter(down, 0.0f);
      up = std::nextafter(up, FLT_MAX);
    }
  }
  return std::nullopt;
}

TEST(Threshold, TheChainInProcessAgreesWithTheWorkedExamples) {
  // Without this the currents found below would prove nothing.
  EXPECT_EQ(StoredU(1000, 10), 753.322815f);
  EXPECT_EQ(StoredU(944.444458f, 10), 711.471558f);
}

struct ThresholdCase {
  const char* name;
  float stored_u;
  float first_length;
  std::vector<std::string> after_m;  // the lines that follow the M line, question included
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class Threshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(Threshold, DecidesOnTheStoredValue) {
  const ThresholdCase& c = GetParam();
  std::optional<ChainInputs> in = InputsFor(c.stored_u, c.first_length);
  ASSERT_TRUE(in.has_value()) << "no current stores U = " << c.stored_u;
  std::vector<std::string> values = {"0.01", Typed(in->length), Typed(in->current), "100"};
  PipedResult r = RunPiped({SCCALC_PATH}, Batch(values) + "0\n");
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  std::vector<std::string> lines = EntryLines(Calc::kShortCircuit, values);
  lines.push_back(Cat({kLabelM, " 4.795791E-04 (Гн/км)"}));
  lines.insert(lines.end(), c.after_m.begin(), c.after_m.end());
  EXPECT_EQ(r.out, Joined(lines));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Threshold,
    ::testing::Values(ThresholdCase{"Exactly250",
                                    250.0f,
                                    10.0f,
                                    {Cat({kLabelU, " 250 (B)"}), Cat({kLabelU1, " 175 (B)"}),
                                     Cat({kLabelU2, " 75 (B)"}), Cat({"\a", kQuestion})}},
                      // The single below 250 prints as 250 too, but U1 and U2 do not follow.
                      ThresholdCase{"JustBelow250",
                                    std::nextafter(250.0f, 0.0f),
                                    10.0f,
                                    {Cat({kLabelU, " 250 (B)"}), Cat({"\a", kQuestion})}},
                      // The number item of 14 characters goes to the next line.
                      ThresholdCase{"LargestSingle",
                                    FLT_MAX,
                                    1e30f,
                                    {std::string(kLabelU), " 3.402823E+38 (B)", std::string(kLabelU1),
                                     " 2.381976E+38 (B)", std::string(kLabelU2), " 1.020847E+38 (B)",
                                     Cat({"\a", kQuestion})}}),
    [](const auto& info) { return std::string(info.param.name); });

// A product at or beyond 2^128 - 2^103 overflows the store; just below it, it is
// stored as the largest single value.
TEST(Threshold, UAtTheStoreLimitOverflows) {
  // Around the current whose product reaches the limit: one whose U rounds to the
  // largest single, and the next one, whose store overflows. The interval below the
  // limit is narrower than a step of the current, so not every length has a current
  // in it: the lengths are walked until one has.
  float length = 1e30f;
  float below = 0, at = 0;
  bool found = false;
  for (int tries = 0; tries < 256; ++tries, length = std::nextafter(length, FLT_MAX)) {
    bool have_below = false, have_at = false;
    float current = static_cast<float>(static_cast<double>(FLT_MAX) / *StoredU(1, length));
    for (int i = 0; i < 16; ++i) current = std::nextafter(current, 0.0f);
    for (int i = 0; i < 32 && !have_at; ++i, current = std::nextafter(current, FLT_MAX)) {
      std::optional<float> u = StoredU(current, length);
      if (u == FLT_MAX) {
        below = current;
        have_below = true;
      }
      if (!u) {
        at = current;
        have_at = true;
      }
    }
    found = have_below && have_at;
    if (found) break;
  }
  ASSERT_TRUE(found);
  PipedResult r = RunPiped({SCCALC_PATH}, Batch({"0.01", Typed(length), Typed(at), "100", "0"}));
  EXPECT_EQ(r.status, ExitStatus::Exited(255)) << r;
  std::vector<std::string> lines = EntryLines(Calc::kShortCircuit, {"0.01", Typed(length), Typed(at), "100"});
  lines.push_back(Cat({kLabelM, " 4.795791E-04 (Гн/км)"}));
  EXPECT_EQ(MaskAddresses(r.out), Joined(lines) + "\n" + FatalLines(Calc::kShortCircuit, "Overflow", "0002"));
  PipedResult ok = RunPiped({SCCALC_PATH}, Batch({"0.01", Typed(length), Typed(below), "100", "0"}));
  EXPECT_EQ(ok.status, ExitStatus::Exited(0)) << ok;
  EXPECT_EQ(PrintedAfter(ok.out, kLabelU).value_or("(absent)"), " 3.402823E+38");
}

// --- The fault rules --------------------------------------------------------------------

struct FaultCase {
  const char* name;
  Calc calc;
  std::vector<std::string> inputs;
  std::vector<std::string> printed;  // result lines before the fault
  const char* message;
  const char* file;  // the code position's first group: the source file of the step
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultRule : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultRule, EndsTheRunAfterTheLinesPrinted) {
  const FaultCase& c = GetParam();
  std::vector<std::string> input = c.inputs;
  input.push_back("0");  // never read
  PipedResult r = RunPiped({PathOf(c.calc)}, Batch(input));
  EXPECT_EQ(r.status, ExitStatus::Exited(255)) << r;
  std::vector<std::string> lines = EntryLines(c.calc, c.inputs);
  lines.insert(lines.end(), c.printed.begin(), c.printed.end());
  // The last line printed ends with its line end; the message's own line end
  // leaves an empty line before it.
  EXPECT_EQ(MaskAddresses(r.out), Joined(lines) + "\n" + FatalLines(c.calc, c.message, c.file))
      << Escaped(r.out);
}

const std::vector<std::string> kLoadLinesOfFirstExample = {
    Cat({kLabelK, " .8 "}), Cat({kLabelI, " 1180.556 (A)"}), Cat({kLabelI1, " 944.4445 (A)"})};

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultRule,
    ::testing::Values(
        FaultCase{"LZero", Calc::kLoad, {"0.01", "10", "0", "5", "2", "100"}, {}, "Division by zero", "0003"},
        FaultCase{"LZeroOneTrain",
                  Calc::kLoad,
                  {"0.01", "10", "0", "5", "1", "100"},
                  {},
                  "Division by zero",
                  "0003"},
        // 0 / 0
        FaultCase{"LZeroNAndRZero", Calc::kLoad, {"0.01", "0", "0", "0", "2", "100"}, {}, "Overflow", "0003"},
        FaultCase{
            "LZeroTwoNIsMinusR", Calc::kLoad, {"0.01", "-10", "0", "5", "2", "100"}, {}, "Overflow", "0003"},
        FaultCase{
            "PZero", Calc::kLoad, {"0.01", "10", "25", "5", "0", "100"}, {}, "Division by zero", "0003"},
        // P = 0 with N = R = 0 makes f zero too.
        FaultCase{"PZeroFZero", Calc::kLoad, {"0.01", "0", "25", "0", "0", "100"}, {}, "Overflow", "0003"},
        // K = 0.4 / 1e-40 does not fit a single value.
        FaultCase{
            "KBeyondSingle", Calc::kLoad, {"0.01", "10", "25", "5", "1e-40", "100"}, {}, "Overflow", "0003"},
        FaultCase{"SZeroLoad",
                  Calc::kLoad,
                  {"0", "10", "25", "5", "2", "100"},
                  kLoadLinesOfFirstExample,
                  "Division by zero",
                  "0002"},
        FaultCase{"AZeroLoad",
                  Calc::kLoad,
                  {"0.01", "10", "25", "5", "2", "0"},
                  kLoadLinesOfFirstExample,
                  "Division by zero",
                  "0002"},
        FaultCase{"SZero", Calc::kShortCircuit, {"0", "10", "1000", "100"}, {}, "Division by zero", "0002"},
        FaultCase{"AZero", Calc::kShortCircuit, {"0.01", "10", "1000", "0"}, {}, "Division by zero", "0002"},
        // The logarithm's argument: -11999, 0 and -1/11.
        FaultCase{"SMinusOneAOne",
                  Calc::kShortCircuit,
                  {"-1", "10", "1000", "1"},
                  {},
                  "Illegal function call",
                  "0002"},
        FaultCase{"LogarithmOfZero",
                  Calc::kShortCircuit,
                  {"-12000", "10", "1000", "1"},
                  {},
                  "Illegal function call",
                  "0002"},
        FaultCase{"SWithinTheBorder",
                  Calc::kShortCircuit,
                  {"-1.1", "10", "1000", "100"},
                  {},
                  "Illegal function call",
                  "0002"},
        FaultCase{"UOverflows",
                  Calc::kShortCircuit,
                  {"0.01", "3e38", "3e38", "100"},
                  {Cat({kLabelM, " 4.795791E-04 (Гн/км)"})},
                  "Overflow",
                  "0002"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Batches through pipes, byte for byte -------------------------------------------------

const std::vector<std::string> kFirstPass = {"0.01", "10", "25", "5", "2", "100"};
const std::vector<std::string> kSecondPass = {"0.05", "5", "30", "10", "3", "50"};
const std::vector<std::string> kThirdPass = {"0.01", "10", "25", "5", "1", "100"};

// The whole record of loadcalc's three passes of kFirstPass, kSecondPass and
// kThirdPass, up to the last closing question.
// The entries of the first pass are those of the worked example's screen.
const std::vector<std::string> kThreePasses = [] {
  std::vector<std::string> lines(kWorkedExampleScreen, kWorkedExampleScreen + kFirstPass.size());
  lines.insert(lines.end(),
               {
                   "Коэф. уменьшения влияющего тока K = .8 ",
                   "Результирующий нагрузочный ток I = 1180.556 (A)",
                   "Эквивалентный влияющий ток I1 = 944.4445 (A)",
                   "Взаимная индуктивность M = 4.795791E-04 (Гн/км)",
                   "Опасное напряжение для кабеля без металлической оболочки и брони U = 711.4716 ",
                   "(B)",
                   "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 498.0301 ",
                   "(B)",
                   "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 213.4415 ",
                   "(B)",
                   "\aСчитать при других исходных данных (1/0)?Проводимость грунта S(См/м) 0.05",
                   "Длина сближения R(км) 5",
                   "Длина плеча питания L(км) 30",
                   "Расстояние от ТП до РШ N(км) 10",
                   "Число поездов Р 3",
                   "Ширина сближения А(м) 50",
                   "Коэф. уменьшения влияющего тока K = .7222222 ",
                   "Результирующий нагрузочный ток I = 1106.771 (A)",
                   "Эквивалентный влияющий ток I1 = 799.3345 (A)",
                   "Взаимная индуктивность M = 4.574711E-04 (Гн/км)",
                   "Опасное напряжение для кабеля без металлической оболочки и брони U = 287.1991 ",
                   "(B)",
                   "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 201.0394 ",
                   "(B)",
                   "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 86.15974 ",
                   "(B)",
                   "\aСчитать при других исходных данных (1/0)?Проводимость грунта S(См/м) 0.01",
                   "Длина сближения R(км) 10",
                   "Длина плеча питания L(км) 25",
                   "Расстояние от ТП до РШ N(км) 5",
                   "Число поездов Р 1",
                   "Ширина сближения А(м) 100",
                   "Коэф. уменьшения влияющего тока K = 1 ",
                   "Результирующий нагрузочный ток I = 885.4167 (A)",
                   "Эквивалентный влияющий ток I1 = 885.4167 (A)",
                   "Взаимная индуктивность M = 4.795791E-04 (Гн/км)",
                   "Опасное напряжение для кабеля без металлической оболочки и брони U = 667.0046 ",
                   "(B)",
                   "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 466.9032 ",
                   "(B)",
                   "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 200.1014 ",
                   "(B)",
                   "\aСчитать при других исходных данных (1/0)?",
               });
  return lines;
}();

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct BatchCase {
  const char* name;
  Calc calc;
  std::vector<std::string> input;  // lines
  std::string expected;            // code positions masked
  int status;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

std::vector<BatchCase> BatchCases() {
  std::vector<BatchCase> cases;
  // The answers: "1", a blank line and a word all go on; only "0" ends.
  cases.push_back({"ThreePassesThenZero", Calc::kLoad,
                   Concat({kFirstPass, {"1"}, kSecondPass, {""}, kThirdPass, {"0"}}), Joined(kThreePasses),
                   0});
  cases.push_back({"AnswerIsTheFirstCharacterOfItsLine", Calc::kLoad,
                   Concat({kFirstPass, {"yes"}, kSecondPass, {"10"}, kThirdPass, {"0 and the rest"}}),
                   Joined(kThreePasses), 0});
  // What follows the answer 0 is never read.
  cases.push_back({"InputAfterZeroIsNotRead", Calc::kLoad,
                   Concat({kFirstPass, {"1"}, kSecondPass, {"1"}, kThirdPass, {"0"}, kFirstPass}),
                   Joined(kThreePasses), 0});
  // A fourth pass with L = 0 ends the run; its remaining lines stay unread.
  cases.push_back({"FaultInTheLastPass", Calc::kLoad,
                   Concat({kFirstPass,
                           {"1"},
                           kSecondPass,
                           {"1"},
                           kThirdPass,
                           {"1"},
                           {"0.01", "10", "0", "5", "2", "100", "1", "0"}}),
                   Joined(kThreePasses) +
                       Joined({"Проводимость грунта S(См/м) 0.01", "Длина сближения R(км) 10",
                               "Длина плеча питания L(км) 0", "Расстояние от ТП до РШ N(км) 5",
                               "Число поездов Р 2", "Ширина сближения А(м) 100"}) +
                       "\n" + FatalLines(Calc::kLoad, "Division by zero", "0003"),
                   255});
  // The input ends where the answer should be: no empty line before the message.
  cases.push_back({"EndsWithoutTheAnswer", Calc::kLoad,
                   Concat({kFirstPass, {"1"}, kSecondPass, {"1"}, kThirdPass}),
                   Joined(kThreePasses) + FatalLines(Calc::kLoad, "Input past end of file", "0001"), 255});
  // The input ends in the middle of a pass: the last entry line is taken, the next
  // prompt meets the end.
  cases.push_back({"EndsInThePass", Calc::kLoad, Concat({kFirstPass, {"1"}, {"0.05", "5"}}),
                   Joined(std::vector<std::string>(kThreePasses.begin(), kThreePasses.begin() + 18)) +
                       "\nДлина плеча питания L(км) " +
                       FatalLines(Calc::kLoad, "Input past end of file", "0001"),
                   255});
  cases.push_back(
      {"ShortCircuitPasses",
       Calc::kShortCircuit,
       {"0.01", "10", "1000", "100", "1", "0.01", "10", "0", "100", "1", "-1", "10", "1000", "1", "0"},
       Joined({"Проводимость грунта S(См/м) 0.01",
               "Длина сближения R(км) 10",
               "Ток к.з. I(A) 1000",
               "Ширина сближения А(м) 100",
               "Взаимная индуктивность M = 4.795791E-04 (Гн/км)",
               "Опасное напряжение для кабеля без металлической оболочки и брони U = 753.3228 ",
               "(B)",
               "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 527.326 ",
               "(B)",
               "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 225.9969 ",
               "(B)",
               "\aСчитать при других исходных данных (1/0)?Проводимость грунта S(См/м) 0.01",
               "Длина сближения R(км) 10",
               "Ток к.з. I(A) 0",
               "Ширина сближения А(м) 100",
               "Взаимная индуктивность M = 4.795791E-04 (Гн/км)",
               "Опасное напряжение для кабеля без металлической оболочки и брони U = 0 (B)",
               "\aСчитать при других исходных данных (1/0)?Проводимость грунта S(См/м) -1",
               "Длина сближения R(км) 10",
               "Ток к.з. I(A) 1000",
               "Ширина сближения А(м) 1"}) +
           "\n" + FatalLines(Calc::kShortCircuit, "Illegal function call", "0002"),
       255});
  return cases;
}

class PipedBatch : public ::testing::TestWithParam<std::tuple<BatchCase, std::string>> {};

TEST_P(PipedBatch, WritesTheRecordByteForByte) {
  const auto& [c, eol] = GetParam();
  PipedResult r = RunPiped({PathOf(c.calc)}, Batch(c.input, eol));
  EXPECT_EQ(r.status, ExitStatus::Exited(c.status)) << r;
  EXPECT_EQ(MaskAddresses(r.out), c.expected) << Escaped(r.out);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Batches, PipedBatch,
                         ::testing::Combine(::testing::ValuesIn(BatchCases()),
                                            ::testing::Values(std::string("\n"), std::string("\r\n"))),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == "\n" ? "Lf" : "CrLf");
                         });

// Standard output into a file while standard input is a file: the same record.
TEST(PipedBatch, FilesGiveTheSameRecordAsPipes) {
  std::string in_path = ::testing::TempDir() + "calc_batch_in_" + std::to_string(::getpid());
  std::string out_path = ::testing::TempDir() + "calc_batch_out_" + std::to_string(::getpid());
  {
    std::FILE* f = std::fopen(in_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string batch = Batch(Concat({kFirstPass, {"1"}, kSecondPass, {"1"}, kThirdPass, {"0"}}), "\r\n");
    std::fwrite(batch.data(), 1, batch.size(), f);
    std::fclose(f);
  }
  PipedOptions o;
  o.argv = {LOADCALC_PATH};
  o.input.file = in_path;
  o.stdout_file = out_path;
  PipedResult r = RunPiped(o);
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  std::string out;
  if (std::FILE* f = std::fopen(out_path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  EXPECT_EQ(out, Joined(kThreePasses));
}

// --- In a terminal -----------------------------------------------------------------------

// Types the entries one line at a time, each after its prompt has appeared.
::testing::AssertionResult TypeEntries(PtySession& s, Calc c, const std::vector<std::string>& values) {
  auto prompts = PromptsOf(c);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string prompt = Trimmed(prompts[i]);
    if (auto r =
            s.WaitUntil([&] { return s.Line(s.Cursor().row).ends_with(prompt); }, kDefaultTimeout, prompt);
        !r)
      return r;
    if (auto r = s.Type(values[i] + "\r"); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

// The closing question of pass `pass` (from 1): the bell before each question tells
// a new one from the last one still on the screen.
::testing::AssertionResult WaitForQuestion(PtySession& s, int pass = 1) {
  return s.WaitUntil(
      [&] {
        return s.Bells() >= pass && s.Line(s.Cursor().row) == kQuestion &&
               s.Cursor().col == kQuestionColumns + 1;
      },
      kDefaultTimeout, "the closing question");
}

TEST(Terminal, WorkedExampleShowsElevenLinesAndWaitsAfterTheQuestion) {
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(TypeEntries(s, Calc::kLoad, kFirstPass));
  ASSERT_TRUE(WaitForQuestion(s));
  ASSERT_TRUE(s.WaitForQuiet());
  for (std::size_t i = 0; i < kWorkedExampleLines; ++i)
    EXPECT_EQ(s.Line(static_cast<int>(i) + 1), kWorkedExampleScreen[i]) << s.Dump();
  for (int row = 18; row <= 25; ++row) EXPECT_EQ(s.Line(row), "") << row;
  EXPECT_EQ(s.Cursor(), (CursorPos{17, kQuestionColumns + 1}));
  EXPECT_FALSE(s.CursorVisible()) << "no cursor during the single-key answer";
  EXPECT_EQ(s.Bells(), 1);

  // Any key but 0: the next pass's first prompt continues the question's line.
  ASSERT_TRUE(s.Type("1"));
  ASSERT_TRUE(s.WaitForText(Trimmed(Cat({kQuestion, kPromptS}))));
  EXPECT_EQ(s.Line(17), Trimmed(Cat({kQuestion, kPromptS})));
  EXPECT_EQ(s.Cursor(), (CursorPos{17, kQuestionColumns + 29}));
  EXPECT_TRUE(s.CursorVisible());

  // The second example on the same screen: it scrolls the lines above the bottom one.
  ASSERT_TRUE(TypeEntries(s, Calc::kLoad, kSecondPass));
  ASSERT_TRUE(WaitForQuestion(s, 2));
  EXPECT_EQ(s.Cursor(), (CursorPos{24, kQuestionColumns + 1}));
  EXPECT_EQ(s.Line(22), "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 86.15974");
  EXPECT_EQ(s.Line(23), "(B)");
  EXPECT_EQ(s.Line(25), "") << "the bottom line is outside the scrolling region";
  EXPECT_EQ(s.Bells(), 2);

  // 0 ends at once: nothing more is shown, and a line end after the "?" leaves the
  // shell's prompt a fresh line (the region above the bottom line scrolls for it).
  std::vector<std::string> before = s.Screen();
  ASSERT_TRUE(s.Type("0"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  std::vector<std::string> scrolled(before.begin() + 1, before.begin() + 24);
  scrolled.push_back("");
  scrolled.push_back(before[24]);
  EXPECT_EQ(s.Screen(), scrolled);
  EXPECT_EQ(s.Cursor(), (CursorPos{24, 1}));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Region(), (ScrollRegion{1, 25}));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

TEST(Terminal, ShortCircuitExampleAndAValueThatFillsTheLine) {
  PtySession s({SCCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(TypeEntries(s, Calc::kShortCircuit, {"0.01", "10", "1000", "100"}));
  ASSERT_TRUE(WaitForQuestion(s));
  EXPECT_EQ(s.Line(5), "Взаимная индуктивность M = 4.795791E-04 (Гн/км)");
  EXPECT_EQ(s.Line(6), "Опасное напряжение для кабеля без металлической оболочки и брони U = 753.3228");
  EXPECT_EQ(s.Line(7), "(B)");
  EXPECT_EQ(s.Line(8), "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 527.326");
  EXPECT_EQ(s.Line(9), "(B)");
  EXPECT_EQ(s.Line(10), "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 225.9969");
  EXPECT_EQ(s.Line(11), "(B)");
  EXPECT_EQ(s.Line(12), kQuestion);

  // U = -143.931: label, item and unit fill exactly 80 columns, and the line end
  // after the full line leaves no empty line.
  ASSERT_TRUE(s.Type("1"));
  ASSERT_TRUE(TypeEntries(s, Calc::kShortCircuit, {"-2", "10", "1000", "100"}));
  ASSERT_TRUE(WaitForQuestion(s, 2));
  EXPECT_EQ(s.Line(16), "Взаимная индуктивность M =-9.162907E-05 (Гн/км)");
  EXPECT_EQ(s.Line(17), "Опасное напряжение для кабеля без металлической оболочки и брони U =-143.931 (B)");
  EXPECT_EQ(s.Line(18), kQuestion);
  ASSERT_TRUE(s.Type("0"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
}

// The single-key answer: only the character 0 ends; Enter, Esc, a cursor key and
// Ctrl+C (no break here) start another pass.
struct AnswerCase {
  const char* name;
  const char* keys;
  bool ends;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answer, OnlyZeroEnds) {
  const AnswerCase& c = GetParam();
  PtySession s({SCCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(TypeEntries(s, Calc::kShortCircuit, {"0.01", "10", "1000", "100"}));
  ASSERT_TRUE(WaitForQuestion(s));
  ASSERT_TRUE(s.Type(c.keys));
  if (c.ends) {
    EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
    EXPECT_EQ(s.Line(12), kQuestion);
    EXPECT_EQ(s.Cursor(), (CursorPos{13, 1}));
  } else {
    ASSERT_TRUE(s.WaitForText(Trimmed(Cat({kQuestion, kPromptS}))));
    ASSERT_TRUE(s.WaitForQuiet());
    EXPECT_EQ(s.Line(12), Trimmed(Cat({kQuestion, kPromptS}))) << "the key is not shown";
    EXPECT_EQ(s.Line(13), "");
    EXPECT_TRUE(s.Status().running());
    EXPECT_EQ(s.Bells(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Answer,
    ::testing::Values(AnswerCase{"Zero", "0", true}, AnswerCase{"KeypadZeroApplicationMode", "\x1bOp", true},
                      AnswerCase{"One", "1", false}, AnswerCase{"Blank", " ", false},
                      AnswerCase{"Letter", "n", false}, AnswerCase{"Enter", "\r", false},
                      AnswerCase{"Esc", "\x1b", false}, AnswerCase{"Up", "\x1b[A", false},
                      AnswerCase{"F1", "\x1bOP", false}, AnswerCase{"CtrlC", "\x03", false},
                      AnswerCase{"CyrillicO", "О", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A key typed while the results are written is the answer as soon as the question
// is there.
TEST(Terminal, KeyTypedAheadAnswersTheQuestion) {
  PtySession s({SCCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(std::string(Trimmed(kPromptS))));
  ASSERT_TRUE(s.Type("0.01\r10\r1000\r100\r0"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Line(12), kQuestion);
  EXPECT_EQ(s.Cursor(), (CursorPos{13, 1}));
}

// A fault: an empty line, the message, an empty line and the return prompt; a key
// ends the run with 255 and the terminal as it was.
struct ScreenFaultCase {
  const char* name;
  Calc calc;
  std::vector<std::string> inputs;
  std::vector<std::string> printed;  // result lines before the fault, as the screen shows them
  const char* message;
  const char* file;
};

void PrintTo(const ScreenFaultCase& c, std::ostream* os) { *os << c.name; }

class ScreenFault : public ::testing::TestWithParam<ScreenFaultCase> {};

TEST_P(ScreenFault, ShowsTheMessageAndTheReturnPrompt) {
  const ScreenFaultCase& c = GetParam();
  PtySession s({PathOf(c.calc)});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(TypeEntries(s, c.calc, c.inputs));
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  ASSERT_TRUE(s.WaitForQuiet());
  int row = static_cast<int>(c.inputs.size());
  for (const std::string& line : c.printed) EXPECT_EQ(s.Line(++row), line);
  EXPECT_EQ(s.Line(row + 1), "") << s.Dump();
  std::string message = s.Line(row + 2);
  std::string expected_head = Cat({c.message, " in module ", ModuleOf(c.calc), " at address ", c.file, ":"});
  EXPECT_TRUE(message.starts_with(expected_head)) << message;
  EXPECT_EQ(message.size(), expected_head.size() + 4) << message;
  EXPECT_TRUE(IsHex4(std::string_view(message).substr(std::min(message.size(), expected_head.size()))))
      << message;
  EXPECT_EQ(s.Line(row + 3), "");
  EXPECT_EQ(s.Line(row + 4), kReturnPrompt);
  EXPECT_TRUE(s.Status().running()) << "waits for a key";
  EXPECT_EQ(PressKeyUntilExit(s, "x"), ExitStatus::Exited(255));
  EXPECT_EQ(s.Cursor(), (CursorPos{row + 5, 1})) << "a line end after the key";
  EXPECT_EQ(s.Line(row + 5), "") << "the key is not shown";
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFault,
    ::testing::Values(
        ScreenFaultCase{
            "LZero", Calc::kLoad, {"0.01", "10", "0", "5", "2", "100"}, {}, "Division by zero", "0003"},
        ScreenFaultCase{
            "LZeroNAndRZero", Calc::kLoad, {"0.01", "0", "0", "0", "2", "100"}, {}, "Overflow", "0003"},
        ScreenFaultCase{
            "SZeroLoad",
            Calc::kLoad,
            {"0", "10", "25", "5", "2", "100"},
            {"Коэф. уменьшения влияющего тока K = .8", "Результирующий нагрузочный ток I = 1180.556 (A)",
             "Эквивалентный влияющий ток I1 = 944.4445 (A)"},
            "Division by zero",
            "0002"},
        ScreenFaultCase{
            "SZero", Calc::kShortCircuit, {"0", "10", "1000", "100"}, {}, "Division by zero", "0002"},
        ScreenFaultCase{"SMinusOneAOne",
                        Calc::kShortCircuit,
                        {"-1", "10", "1000", "1"},
                        {},
                        "Illegal function call",
                        "0002"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, CtrlCDuringAnEntryBreaks) {
  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(TypeEntries(s, Calc::kLoad, {"0.01", "10"}));
  ASSERT_TRUE(s.WaitForText(std::string(Trimmed(kPromptL))));
  ASSERT_TRUE(s.Type("25"));
  ASSERT_TRUE(s.WaitForText(Cat({kPromptL, "25"})));
  ASSERT_TRUE(s.Type("\x03"));
  ASSERT_TRUE(s.WaitForText(kReturnPrompt));
  EXPECT_EQ(s.Line(3), Cat({kPromptL, "25*Break*"}));
  EXPECT_EQ(s.Line(4), kReturnPrompt);
  EXPECT_TRUE(s.Status().running());
  EXPECT_EQ(PressKeyUntilExit(s, "\x1b[A"), ExitStatus::Exited(0));  // a special key ends the wait too
  EXPECT_EQ(s.Cursor(), (CursorPos{5, 1}));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
}

// --- A hundred passes, typed and piped ------------------------------------------------------

std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "&H%X", value);
  return text;
}

// Inputs of pass k: all positive, L at least 10, so no pass faults; some passes stay
// below 250 and some go above, and some values use the other number forms.
std::vector<std::string> HundredPassInputs(int k) {
  static const char* const kS[] = {"0.01", "0.02", "0.05", "0.1", "5e-3", ".2"};
  std::vector<std::string> v;
  v.push_back(kS[k % 6]);
  v.push_back(std::to_string(1 + k % 20));
  int l = 10 + (k * 7) % 41;
  v.push_back(k % 10 == 3 ? Hex(l) : std::to_string(l));
  v.push_back(std::to_string((k * 3) % l) + (k % 7 == 0 ? ".5" : ""));
  v.push_back(std::to_string(1 + k % 5));
  v.push_back(k % 9 == 4 ? "1 5 0" : std::to_string(10 + (k * 13) % 190));
  return v;
}

// The result lines of each pass: those between the A prompt's line and the question.
std::vector<std::vector<std::string>> ResultBlocks(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> blocks;
  bool in = false;
  for (std::string line : lines) {
    if (!line.empty() && line[0] == '\a') line.erase(0, 1);
    line = Trimmed(line);
    if (line.starts_with(kQuestion)) {
      in = false;
    } else if (line.starts_with(kPromptA)) {
      blocks.emplace_back();
      in = true;
    } else if (in) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

TEST(HundredPasses, TypedAndPipedPrintTheSame) {
  constexpr int kPasses = 100;
  std::vector<std::string> batch;
  for (int k = 0; k < kPasses; ++k) {
    auto v = HundredPassInputs(k);
    batch.insert(batch.end(), v.begin(), v.end());
    batch.push_back(k + 1 < kPasses ? "1" : "0");
  }
  PipedResult piped = RunPiped({LOADCALC_PATH}, Batch(batch));
  ASSERT_EQ(piped.status, ExitStatus::Exited(0)) << piped;
  std::vector<std::string> piped_lines;
  for (std::size_t from = 0; from <= piped.out.size();) {
    std::size_t end = piped.out.find('\n', from);
    if (end == std::string::npos) end = piped.out.size();
    piped_lines.push_back(piped.out.substr(from, end - from));
    from = end + 1;
  }
  auto piped_blocks = ResultBlocks(piped_lines);
  ASSERT_EQ(piped_blocks.size(), static_cast<std::size_t>(kPasses));

  PtySession s({LOADCALC_PATH});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(std::string(Trimmed(kPromptS))));
  std::vector<std::vector<std::string>> typed_blocks;
  int below_250 = 0;
  for (int k = 0; k < kPasses; ++k) {
    std::string keys;
    for (const std::string& value : HundredPassInputs(k)) keys += value + "\r";
    ASSERT_TRUE(s.Type(keys));
    ASSERT_TRUE(WaitForQuestion(s, k + 1)) << "pass " << k;
    // The whole pass is on the screen: from its A prompt's line to the question.
    int question = s.Cursor().row;
    int a_line = question;
    while (a_line > 1 && !s.Line(a_line).starts_with(kPromptA)) --a_line;
    ASSERT_TRUE(s.Line(a_line).starts_with(kPromptA)) << s.Dump();
    std::vector<std::string> block;
    for (int row = a_line + 1; row < question; ++row) block.push_back(s.Line(row));
    if (block.size() < 10) ++below_250;
    typed_blocks.push_back(block);
    ASSERT_TRUE(s.Type(k + 1 < kPasses ? "1" : "0"));
  }
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Bells(), kPasses);
  EXPECT_GT(below_250, 0);
  EXPECT_LT(below_250, kPasses);
  for (int k = 0; k < kPasses; ++k) {
    EXPECT_GE(typed_blocks[k].size(), 5u) << "pass " << k;
    EXPECT_EQ(typed_blocks[k], piped_blocks[k]) << "pass " << k;
  }
}

}  // namespace
