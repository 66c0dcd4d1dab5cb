// Parameter studies through the real programs: tables of cases and sweeps, their
// results compared figure by figure with the dialogue's own batch transcript.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cells.h"
#include "loadcalc.h"
#include "sccalc.h"
#include "support/compiled_locale.h"
#include "support/dialogue.h"
#include "support/process.h"
#include "support/pty_session.h"
#include "table.h"

extern char** environ;

namespace {

using testsupport::Environment;
using testsupport::ExitStatus;
using testsupport::PipedOptions;
using testsupport::PipedResult;
using testsupport::RunPiped;
namespace dlg = testsupport::dialogue;

using Row = std::vector<std::string>;

// What a calculator asks and prints, in the words of its dialogue.
struct Calculator {
  const char* path;
  std::vector<std::string> inputs;  // column names, in the order of the prompts
  std::vector<std::string_view> prompts;
  std::vector<std::string> results;
  std::vector<std::string_view> labels;  // of the results
};

const Calculator kLoad{
    LOADCALC_PATH,
    {"S", "R", "L", "N", "P", "A"},
    {dlg::kPromptS, dlg::kPromptR, dlg::kPromptL, dlg::kPromptN, dlg::kPromptP, dlg::kPromptA},
    {"K", "I", "I1", "M", "U", "U1", "U2"},
    {dlg::kLabelK, dlg::kLabelI, dlg::kLabelI1, dlg::kLabelM, dlg::kLabelU, dlg::kLabelU1, dlg::kLabelU2}};
const Calculator kShortCircuit{SCCALC_PATH,
                               {"S", "R", "I", "A"},
                               {dlg::kPromptS, dlg::kPromptR, dlg::kPromptI, dlg::kPromptA},
                               {"M", "U", "U1", "U2"},
                               {dlg::kLabelM, dlg::kLabelU, dlg::kLabelU1, dlg::kLabelU2}};

const Environment kUtf8{{{"LC_ALL", "C.UTF-8"}}, {"NO87"}};

// ---- Tables as text ------------------------------------------------------

std::string Field(const std::string& f, char delimiter) {
  if (f.find_first_of(std::string{delimiter, '"', '\n', '\r'}) == std::string::npos) return f;
  std::string out = "\"";
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string TableText(const std::vector<Row>& rows, char delimiter = ',', std::string_view eol = "\n") {
  std::string out;
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i)
      out += (i ? std::string(1, delimiter) : "") + Field(row[i], delimiter);
    out += eol;
  }
  return out;
}

std::vector<Row> ParseTable(const std::string& text) {
  studies::StringSource source(text);
  studies::TableReader reader(source);
  std::vector<Row> rows;
  Row fields;
  if (!reader.ReadHeader(fields)) return rows;
  rows.push_back(fields);
  while (reader.Next(fields)) rows.push_back(fields);
  return rows;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/studies_e2e.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  PipedResult Study(const Calculator& calc, std::vector<std::string> args, std::string input = "") {
    args.insert(args.begin(), calc.path);
    PipedOptions o;
    o.argv = args;
    o.env = kUtf8;
    o.input.bytes = std::move(input);
    return RunPiped(o);
  }
  std::string dir_;
};

// ---- Random cases --------------------------------------------------------

// Cells as people type them, now and then not a number, and cases that fault.
class CaseMaker {
 public:
  explicit CaseMaker(unsigned seed) : rng_(seed) {}

  std::string Number(double lo, double hi) {
    double v = std::uniform_real_distribution<double>(lo, hi)(rng_);
    char b[64];
    switch (Pick(6)) {
      case 0: std::snprintf(b, sizeof b, "%.0f", v); break;
      case 1: std::snprintf(b, sizeof b, "%.1f", v); break;
      case 2: std::snprintf(b, sizeof b, "%.3f", v); break;
      case 3: std::snprintf(b, sizeof b, "%.6g", v); break;
      case 4: std::snprintf(b, sizeof b, "%.4e", v); break;
      default: std::snprintf(b, sizeof b, "%.9g", v); break;
    }
    return b;
  }

  // An odd cell: other forms of numbers, and lines the dialogue refuses.
  std::string Odd() {
    static const char* const kOdd[] = {
        "0",    "-0",    "",   " 7 ",  "1 000", "&H1F", "5#",   "12%", "2.5%", "abc",  "1,5", "1e39", "-1",
        "3e38", "1e-40", ".5", "-.25", "12abc", "7!",   "&O17", "\t3", "1E+2", "-3.5", "4e",  "1 e 1"};
    return kOdd[Pick(std::size(kOdd))];
  }

  Row LoadCase() {
    Row r = {Number(0.001, 0.1), Number(1, 30), Number(10, 50), Number(0, 20), Number(1, 6), Number(10, 500)};
    if (Pick(3) == 0) r[4] = std::to_string(1 + Pick(6));  // whole numbers of trains, mostly
    Spoil(r);
    return r;
  }

  Row ShortCircuitCase() {
    Row r = {Number(0.001, 0.1), Number(1, 30), Number(100, 20000), Number(10, 500)};
    Spoil(r);
    return r;
  }

  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  void Spoil(Row& r) {
    for (std::string& cell : r) {
      if (Pick(14) == 0) cell = Odd();
    }
    bool blank = true;
    for (const std::string& cell : r) blank = blank && cell.find_first_not_of(" \t") == std::string::npos;
    if (blank) r[0] = "1";  // a row of empty cells is no case
  }
  std::mt19937 rng_;
};

// ---- The dialogue's own transcript ---------------------------------------

std::string WithoutCR(std::string s) {
  std::erase(s, '\r');
  return s;
}

// The figure printed after a label: the number item without its blanks (a long
// one stands at the start of the next line).
std::optional<std::string> FigureAfter(std::string_view pass, std::string_view label) {
  std::size_t at = pass.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t b = pass.find_first_not_of(" \n", at + label.size());
  std::size_t e = pass.find_first_of(" \n", b);
  return std::string(pass.substr(b, e - b));
}

// Compares the results table of `cases` (each row's inputs in prompt order) with
// the dialogue run in batch over the same entries. A pass that ends the dialogue
// (a fault) or that the dialogue refuses ("Redo from start") starts a new batch at
// the next case. Returns the number of cases that the table gave a fault.
int CompareWithDialogue(const Calculator& calc, const std::vector<Row>& cases,
                        const std::vector<Row>& results) {
  const std::size_t n_in = calc.inputs.size();
  int faulty = 0;
  std::size_t first = 0;
  while (first < cases.size()) {
    std::string batch;
    for (std::size_t c = first; c < cases.size(); ++c) {
      for (const std::string& cell : cases[c]) batch += cell + "\n";
      batch += c + 1 < cases.size() ? "1\n" : "0\n";
    }
    PipedOptions o;
    o.argv = {calc.path};
    o.env = kUtf8;
    o.input.bytes = batch;
    PipedResult run = RunPiped(o);
    std::string transcript = WithoutCR(run.out);
    std::size_t next = cases.size();
    std::size_t pos = 0;
    for (std::size_t c = first; c < cases.size(); ++c) {
      SCOPED_TRACE("case " + std::to_string(c + 1) + ": " + TableText({cases[c]}));
      std::size_t q = transcript.find(dlg::kQuestion, pos);
      std::string_view pass = std::string_view(transcript).substr(pos, q == std::string::npos ? q : q - pos);
      pos = q == std::string::npos ? transcript.size() : q + dlg::kQuestion.size();
      const Row& got = results[c];
      EXPECT_EQ(got.size(), n_in + calc.results.size() + 1);
      if (got.size() != n_in + calc.results.size() + 1) return faulty;
      const std::string& outcome = got.back();
      faulty += !outcome.empty();

      std::size_t redo = pass.find("Redo from start");
      if (redo != std::string_view::npos) {
        // The prompt of the refused entry is the last one before the message.
        std::size_t best = 0, column = 0;
        for (std::size_t i = 0; i < n_in; ++i) {
          std::size_t at = pass.rfind(calc.prompts[i], redo);
          if (at != std::string_view::npos && at >= best) {
            best = at;
            column = i;
          }
        }
        std::string expected = "Redo from start: " + calc.inputs[column];
        std::string_view before = pass.substr(0, redo);
        if (before.ends_with("\nOverflow\n")) expected += " (Overflow)";
        if (before.ends_with("\nType mismatch\n")) expected += " (Type mismatch)";
        EXPECT_EQ(outcome, expected);
        for (std::size_t i = 0; i < calc.results.size(); ++i) EXPECT_EQ(got[n_in + i], "") << calc.results[i];
        next = c + 1;
        break;
      }
      std::size_t module = pass.find(" in module ");
      std::string fault;
      if (module != std::string_view::npos) {
        std::size_t line = pass.rfind('\n', module);
        fault = std::string(pass.substr(line + 1, module - line - 1));
      }
      EXPECT_EQ(outcome, fault);
      for (std::size_t i = 0; i < calc.results.size(); ++i) {
        EXPECT_EQ(got[n_in + i], FigureAfter(pass, calc.labels[i]).value_or("")) << calc.results[i];
      }
      if (!fault.empty()) {
        EXPECT_EQ(run.status, ExitStatus::Exited(255));
        next = c + 1;
        break;
      }
    }
    if (next == cases.size()) {
      EXPECT_EQ(run.status, ExitStatus::Exited(0)) << "the batch ran to the answer 0";
    }
    first = next;
  }
  return faulty;
}

// The result rows of a table written with its input columns first.
std::vector<Row> ResultRows(const std::vector<Row>& table) { return {table.begin() + 1, table.end()}; }

// ---- Tables of cases -----------------------------------------------------

struct RandomTable {
  const Calculator* calc;
  unsigned seed;
  int rows;
};

class RandomTableTest : public TempDir, public ::testing::WithParamInterface<RandomTable> {};

TEST_P(RandomTableTest, EveryFigureAndFaultIsTheDialogues) {
  const RandomTable& p = GetParam();
  const Calculator& calc = *p.calc;
  CaseMaker maker(p.seed);
  std::vector<Row> cases;
  for (int i = 0; i < p.rows; ++i)
    cases.push_back(&calc == &kLoad ? maker.LoadCase() : maker.ShortCircuitCase());
  // Rarer faults, a few of each, in the middle of the table.
  if (&calc == &kLoad) {
    cases[3][2] = "0";                              // L = 0: Division by zero
    cases[7][1] = cases[7][2] = cases[7][3] = "0";  // 0 / 0: Overflow
    cases[11][4] = "0";                             // P = 0
  }
  cases[5][0] = "-1", cases[5].back() = "1";  // Illegal function call
  cases[9][0] = "0";                          // S = 0
  cases[13].back() = "1e-30";                 // A^2 S 50 vanishes: Division by zero

  // The table as a spreadsheet writes it: a name first, the inputs in another
  // order, a kilometre post at the end.
  std::vector<std::size_t> order(calc.inputs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  std::vector<Row> table;
  Row header = {"Участок"};
  for (std::size_t i : order) header.push_back(calc.inputs[i]);
  header.push_back("км");
  table.push_back(header);
  for (std::size_t c = 0; c < cases.size(); ++c) {
    Row row = {"ПК " + std::to_string(c + 1) + (c % 10 == 0 ? ", мост" : "")};
    for (std::size_t i : order) row.push_back(cases[c][i]);
    row.push_back(std::to_string(100 + c) + "+" + std::to_string(c % 10 * 100));
    table.push_back(row);
  }
  PipedResult r = Study(calc, {"--table", Write("cases.csv", TableText(table))});
  std::vector<Row> out = ParseTable(r.out);
  ASSERT_EQ(out.size(), table.size()) << r;

  Row expected_header = header;
  for (const std::string& name : calc.results) expected_header.push_back(name);
  expected_header.push_back("Сообщение");
  EXPECT_EQ(out[0], expected_header);

  // The passed-through columns unchanged; the results in the dialogue's order.
  std::vector<Row> results;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Row& row = out[c + 1];
    ASSERT_EQ(row.size(), expected_header.size());
    EXPECT_TRUE(std::equal(table[c + 1].begin(), table[c + 1].end(), row.begin())) << "row " << c + 1;
    Row result = cases[c];
    result.insert(result.end(), row.begin() + static_cast<long>(header.size()), row.end());
    results.push_back(result);
  }
  int faulty = CompareWithDialogue(calc, cases, results);
  EXPECT_GE(faulty, 5);
  EXPECT_LT(faulty, p.rows / 2);
  EXPECT_EQ(r.status, ExitStatus::Exited(1)) << "some rows ended with a fault";
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomTableTest,
                         ::testing::Values(RandomTable{&kLoad, 20261224, 300},
                                           RandomTable{&kShortCircuit, 1224, 200}),
                         [](const auto& info) { return info.param.calc == &kLoad ? "loadcalc" : "sccalc"; });

// The same cases in the dialects of the spreadsheets: the same figures, with the
// separator of the table.
TEST_F(TempDir, DelimitersAndTheDecimalComma) {
  CaseMaker maker(7);
  std::vector<Row> table = {{"s", "r", "l", "n", "р", "а"}};  // case-insensitive; Cyrillic р and а
  for (int i = 0; i < 40; ++i) {
    table.push_back({maker.Number(0.001, 0.1), maker.Number(1, 30), maker.Number(10, 50), maker.Number(0, 20),
                     maker.Number(1, 6), maker.Number(10, 500)});
  }
  table[4][2] = "0";  // a fault
  PipedResult comma = Study(kLoad, {"--table", Write("comma.csv", TableText(table))});
  ASSERT_EQ(comma.status, ExitStatus::Exited(1)) << comma;

  auto with_comma = [](std::vector<Row> rows) {
    for (Row& row : rows) {
      for (std::string& cell : row) std::replace(cell.begin(), cell.end(), '.', ',');
    }
    return rows;
  };
  struct Dialect {
    const char* name;
    char delimiter;
    bool decimal_comma;
    std::string eol;
  };
  for (const Dialect& d : {Dialect{"semicolon.csv", ';', true, "\r\n"}, Dialect{"tab.tsv", '\t', true, "\n"},
                           Dialect{"tab-point.tsv", '\t', false, "\r\n"}}) {
    SCOPED_TRACE(d.name);
    std::vector<Row> in = d.decimal_comma ? with_comma(table) : table;
    PipedResult r = Study(kLoad, {"--table", Write(d.name, TableText(in, d.delimiter, d.eol))});
    EXPECT_EQ(r.status, ExitStatus::Exited(1));
    std::vector<Row> expected = ParseTable(comma.out);
    if (d.decimal_comma) expected = with_comma(expected);
    EXPECT_EQ(r.out, TableText(expected, d.delimiter, d.eol)) << "the same delimiter, separator and line end";
  }
}

TEST_F(TempDir, ExitStatusesAndMessages) {
  const std::string good = "S,R,I,A\n0.01,10,1000,100\n0.02,5,500,200";  // no line end after the last row
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;  // standard input
    int status;
    std::string err;  // a part of the message; empty: none at all
    bool has_output;
  };
  const std::string missing = Write("missing.csv", "S,R,A,name\n1,2,3,x\n");
  const std::string twice = Write("twice.csv", "S,R,I,A,a\n1,2,3,4,5\n");
  const std::string empty = Write("empty.csv", "");
  const std::string ok = Write("ok.csv", good);
  const std::string faulty = Write("faulty.csv", good + "\n0,10,1000,100\n");
  const Case cases[] = {
      {"all computed", {"--table", ok}, "", 0, "", true},
      {"one fault", {"--table", faulty}, "", 1, "", true},
      {"standard input", {"--table", "-"}, good, 0, "", true},
      {"a missing input column is named",
       {"--table", missing},
       "",
       2,
       "sccalc: " + missing + ": no column I",
       false},
      {"a column named twice", {"--table", twice}, "", 2, "two columns are named A", false},
      {"an empty file", {"--table", empty}, "", 2, "the table is empty", false},
      {"a file that is not there",
       {"--table", dir_ + "/none.csv"},
       "",
       2,
       "No such file or directory",
       false},
      {"a directory", {"--table", dir_}, "", 2, "Is a directory", false},
      {"a plot that cannot be written",
       {"--table", ok, "--plot", dir_ + "/no/such/dir/u.svg"},
       "",
       2,
       "No such file or directory",
       false},
      {"--plot-x names no column",
       {"--table", ok, "--plot", dir_ + "/u.svg", "--plot-x", "km"},
       "",
       2,
       "no column \"km\"",
       false},
      {"an unknown argument", {"--frobnicate"}, "", 2, "sccalc: unknown argument", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipedResult r = Study(kShortCircuit, c.args, c.input);
    EXPECT_EQ(r.status, ExitStatus::Exited(c.status)) << r;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
    EXPECT_EQ(!r.out.empty(), c.has_output) << r.out;
  }
}

TEST_F(TempDir, RowsOfEveryShape) {
  // CR LF line ends, a byte order mark, a quoted heading, an empty line, a row of
  // empty cells, one of blanks, one whose only number is its last cell, a short
  // row, a row with a cell too many, a quoted decimal comma in a comma table, a
  // line end inside a quoted cell.
  std::string in =
      "\xEF\xBB\xBF\"S\";R;I;A\r\n"
      "0,01;10;1000;100\r\n"
      "\r\n"
      ";;;\r\n"
      " ;\t; ;  \r\n"
      ";; ;100\r\n"
      "0,01;10\r\n"
      "0,01;10;1000;100;лишнее\r\n"
      "\"0,01\";10;1000;\"1\r\n00\"\r\n";
  PipedResult r = Study(kShortCircuit, {"--table", Write("shapes.csv", in)});
  EXPECT_EQ(r.status, ExitStatus::Exited(1)) << r;
  EXPECT_EQ(r.out,
            "\xEF\xBB\xBFS;R;I;A;M;U;U1;U2;Сообщение\r\n"
            "0,01;10;1000;100;4,795791E-04;753,3228;527,326;225,9969;\r\n"
            "\r\n"
            ";;;\r\n"
            " ;\t; ;  \r\n"
            ";; ;100;;;;;Division by zero\r\n"
            "0,01;10;;;;;;;Redo from start: I\r\n"
            "0,01;10;1000;100;4,795791E-04;753,3228;527,326;225,9969;;лишнее\r\n"
            "0,01;10;1000;\"1\r\n00\";;;;;Redo from start: A\r\n");
}

// ---- Sweeps --------------------------------------------------------------

TEST_F(TempDir, SweepOverTheWidthIsTheDialoguesTable) {
  PipedResult r = Study(kLoad, {"--sweep", "A=10:1000:10", "S=0.01", "R=10", "L=25", "N=5", "P=2"});
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  std::vector<Row> out = ParseTable(r.out);
  ASSERT_EQ(out.size(), 101u);
  EXPECT_EQ(out[0], (Row{"S", "R", "L", "N", "P", "A", "K", "I", "I1", "M", "U", "U1", "U2", "Сообщение"}));
  std::vector<Row> cases;
  for (std::size_t k = 1; k < out.size(); ++k) {
    EXPECT_EQ(out[k][5], std::to_string(10 * k));
    cases.push_back(Row(out[k].begin(), out[k].begin() + 6));
  }
  EXPECT_EQ(CompareWithDialogue(kLoad, cases, ResultRows(out)), 0);
}

TEST_F(TempDir, SweepThroughFaultsAndFractionalSteps) {
  // S from -0.5 to 0.5: negative soil gives "Illegal function call", zero a division.
  PipedResult r = Study(kShortCircuit, {"--sweep", "s=-0.5:0.5:0.1", "R=10", "I=1000", "A=1"});
  EXPECT_EQ(r.status, ExitStatus::Exited(1)) << r;
  std::vector<Row> out = ParseTable(r.out);
  ASSERT_EQ(out.size(), 12u);
  std::vector<Row> cases;
  std::vector<std::string> swept;
  for (std::size_t k = 1; k < out.size(); ++k) {
    swept.push_back(out[k][0]);
    cases.push_back(Row(out[k].begin(), out[k].begin() + 4));
  }
  EXPECT_EQ(swept, (std::vector<std::string>{"-0.5", "-0.4", "-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3",
                                             "0.4", "0.5"}));
  EXPECT_EQ(CompareWithDialogue(kShortCircuit, cases, ResultRows(out)), 6);
}

TEST_F(TempDir, SweepUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--sweep", "A=1:10:0", "S=1", "R=1", "I=1"}, "the step is zero"},
      {{"--sweep", "A=10:1:1", "S=1", "R=1", "I=1"}, "the range is empty"},
      {{"--sweep", "A=1:10:1", "S=1", "R=1"}, "the sweep needs I=VALUE"},
      {{"--sweep", "A=1:10:1", "S=1", "R=1", "I=x"}, "I=x: not a number"},
      {{"--sweep", "A=1:10", "S=1", "R=1", "I=1"}, "FROM:TO:STEP"},
      {{"S=1"}, "NAME=VALUE goes with --sweep"},
  };
  for (const Case& c : cases) {
    PipedResult r = Study(kShortCircuit, c.args);
    EXPECT_EQ(r.status, ExitStatus::Exited(2)) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(StudyArguments, HelpNamesTheOptionsAndUsageErrorsPointToIt) {
  for (const Calculator* calc : {&kLoad, &kShortCircuit}) {
    PipedOptions o;
    o.argv = {calc->path, "--help"};
    o.env = {{{"LC_ALL", "C.UTF-8"}}, {"LANGUAGE"}};
    PipedResult help = RunPiped(o);
    EXPECT_EQ(help.status, ExitStatus::Exited(0));
    for (const char* option :
         {"--table FILE", "--sweep NAME=FROM:TO:STEP", "--plot FILE.svg", "--plot-x COLUMN"}) {
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    std::string name = calc == &kLoad ? "loadcalc" : "sccalc";
    o.argv = {calc->path, "--table", "a.csv", "S=1"};
    PipedResult bad = RunPiped(o);
    EXPECT_EQ(bad.status, ExitStatus::Exited(2));
    EXPECT_EQ(bad.err, name +
                           ": NAME=VALUE goes with --sweep; a table gives the inputs in its columns; see '" +
                           name + " --help'\n");
    EXPECT_EQ(bad.out, "");

    // In a Russian locale the messages are Russian, as the help is.
    o.env = {{{"LANG", "ru_RU.UTF-8"}}, {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}};
    PipedResult ru = RunPiped(o);
    EXPECT_EQ(ru.status, ExitStatus::Exited(2));
    EXPECT_EQ(ru.err,
              name +
                  ": ИМЯ=ЗНАЧЕНИЕ задаётся только с --sweep; таблица даёт исходные данные в столбцах; см. '" +
                  name + " --help'\n");
  }
}

// ---- Plots ---------------------------------------------------------------

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) out += "[failed]";
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string XPath(const std::string& svg, const std::string& expr) {
  return Shell("xmllint --xpath '" + expr + "' '" + svg + "' 2>&1");
}

TEST_F(TempDir, SweepPlotIsSvgThatRenders) {
  std::string svg = dir_ + "/u.svg";
  PipedResult r =
      Study(kLoad, {"--sweep", "A=10:1000:10", "S=0.01", "R=10", "L=25", "N=5", "P=2", "--plot", svg});
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(Shell("xmllint --noout '" + svg + "' 2>&1"), "");
  std::string u = XPath(svg, "string(//*[@id=\"curve-U\"]/*[local-name()=\"polyline\"]/@points)");
  EXPECT_EQ(std::count(u.begin(), u.end(), ','), 100) << "one point a case";
  // U falls below 250 on the way: U1 and U2 end there.
  std::string u1 = XPath(svg, "string(//*[@id=\"curve-U1\"]/*[local-name()=\"polyline\"]/@points)");
  EXPECT_GT(std::count(u1.begin(), u1.end(), ','), 10);
  EXPECT_LT(std::count(u1.begin(), u1.end(), ','), 100);
  EXPECT_EQ(XPath(svg, "count(//*[@id=\"threshold\"])"), "1");
  EXPECT_EQ(XPath(svg, "string(//*[@id=\"x-label\"])"), "Ширина сближения А, м");
  EXPECT_EQ(XPath(svg, "string(//*[@id=\"y-label\"])"), "Опасное напряжение, В");
  EXPECT_EQ(XPath(svg, "string(//*[@id=\"subtitle\"])"),
            "S = .01 См/м, R = 10 км, L = 25 км, N = 5 км, Р = 2");
  EXPECT_EQ(Shell("rsvg-convert -o '" + dir_ + "/u.png' '" + svg + "' 2>&1 && echo rendered"), "rendered");
  EXPECT_GT(Read(dir_ + "/u.png").size(), 10000u);
}

TEST_F(TempDir, PlotYChoosesTheCurvesAndTheLimitFollowsTheVoltages) {
  struct Case {
    const Calculator* calc;
    std::vector<std::string> args;
    std::vector<std::string> curves;  // drawn, in order
    std::string y_label;
    bool limit;
  };
  const std::vector<std::string> load = {"--sweep", "A=10:1000:10", "S=0.01", "R=10", "L=25", "N=5", "P=2"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = load;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Case cases[] = {
      {&kLoad, with({"--plot-y", "M"}), {"M"}, "Взаимная индуктивность, Гн/км", false},
      {&kLoad, with({"--plot-y", "U,u1"}), {"U", "U1"}, "Опасное напряжение, В", true},
      {&kLoad, with({"--plot-y=I1"}), {"I1"}, "Ток, А", false},
      {&kLoad, with({"--plot-y", "K,I"}), {"K", "I"}, "Коэффициент уменьшения K; Ток, А", false},
      {&kLoad, load, {"U", "U1", "U2"}, "Опасное напряжение, В", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--plot", dir_ + "/y.svg"});
    SCOPED_TRACE(args[args.size() - 3]);
    PipedResult r = Study(*c.calc, args);
    ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
    const std::string svg = dir_ + "/y.svg";
    EXPECT_EQ(Shell("xmllint --noout '" + svg + "' 2>&1"), "");
    // The curves' ids one by one (xmllint knows XPath 1.0 only).
    std::string ids;
    for (std::size_t i = 1; i <= c.curves.size() + 1; ++i) {
      std::string id =
          XPath(svg, "string((//*[starts-with(@id,\"curve-\")])[" + std::to_string(i) + "]/@id)");
      if (!id.empty()) ids += (ids.empty() ? "" : " ") + id;
    }
    std::string expected;
    for (const std::string& curve : c.curves) expected += (expected.empty() ? "curve-" : " curve-") + curve;
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(XPath(svg, "string(//*[@id=\"y-label\"])"), c.y_label);
    EXPECT_EQ(XPath(svg, "count(//*[@id=\"threshold\"])"), c.limit ? "1" : "0");
    EXPECT_EQ(XPath(svg, "string(//*[@id=\"legend\"])").find("250 В") != std::string::npos, c.limit);
  }
  PipedResult r = Study(
      kShortCircuit, {"--sweep", "A=1:2:1", "S=1", "R=1", "I=1", "--plot", dir_ + "/y.svg", "--plot-y", "K"});
  EXPECT_EQ(r.status, ExitStatus::Exited(2));
  EXPECT_EQ(r.err, "sccalc: --plot-y: \"K\" is not a result of sccalc (M U U1 U2); see 'sccalc --help'\n");
  r = Study(kShortCircuit, {"--sweep", "A=1:2:1", "S=1", "R=1", "I=1", "--log-x"});
  EXPECT_EQ(r.status, ExitStatus::Exited(2));
  EXPECT_NE(r.err.find("go with --plot"), std::string::npos) << r.err;
}

// The points of one polyline: how many, and whether x grows along it.
std::pair<std::size_t, bool> PolylineShape(const std::string& points) {
  std::size_t count = 0;
  bool growing = true;
  double last = -1e300;
  std::istringstream in(points);
  std::string pair;
  while (in >> pair) {
    const double x = std::stod(pair.substr(0, pair.find(',')));
    growing &= x > last;
    last = x;
    ++count;
  }
  return {count, growing};
}

TEST_F(TempDir, TwoSweepsAreAGridAndAFamilyOfCurves) {
  const std::string svg = dir_ + "/grid.svg";
  PipedResult grid = Study(kShortCircuit, {"--sweep", "A=10:30:10", "--sweep", "R=5:10:5", "S=0.01", "I=1000",
                                           "--plot", svg, "--plot-y", "U"});
  ASSERT_EQ(grid.status, ExitStatus::Exited(0)) << grid;
  std::vector<Row> rows = ParseTable(grid.out);
  ASSERT_EQ(rows.size(), 7u) << grid.out;
  // Every combination, the first name varying fastest, each row a sweep's row.
  for (const char* r : {"5", "10"}) {
    PipedResult one =
        Study(kShortCircuit, {"--sweep", "A=10:30:10", "S=0.01", "I=1000", std::string("R=") + r});
    std::vector<Row> expected = ParseTable(one.out);
    for (std::size_t i = 1; i < expected.size(); ++i)
      EXPECT_EQ(rows[(std::string(r) == "5" ? 0 : 3) + i], expected[i]);
  }
  EXPECT_EQ(XPath(svg, "count(//*[starts-with(@id,\"curve-\")])"), "2");
  for (const char* id : {"curve-U-1", "curve-U-2"}) {
    auto [count, growing] = PolylineShape(
        XPath(svg, std::string("string(//*[@id=\"") + id + "\"]/*[local-name()=\"polyline\"]/@points)"));
    EXPECT_EQ(count, 3u) << id;
    EXPECT_TRUE(growing) << id;
  }
  const std::string legend = XPath(svg, "string(//*[@id=\"legend\"])");
  EXPECT_NE(legend.find("U, R = 5 км"), std::string::npos) << legend;
  EXPECT_NE(legend.find("U, R = 10 км"), std::string::npos) << legend;
  EXPECT_EQ(XPath(svg, "string(//*[@id=\"subtitle\"])"), "S = .01 См/м, I = 1000 А");

  // A table's grid: one curve per value of a column, none a saw-tooth.
  std::string table = "A;R;S;I\n";
  for (int a = 10; a <= 50; a += 10) {
    for (const char* r : {"5", "10", "20"}) table += std::to_string(a) + ";" + r + ";0,01;1000\n";
  }
  const std::string tsvg = dir_ + "/table.svg";
  PipedResult t = Study(kShortCircuit, {"--table", Write("grid.csv", table), "--plot", tsvg, "--plot-x", "A",
                                        "--curves", "R", "--plot-y", "U"});
  ASSERT_EQ(t.status, ExitStatus::Exited(0)) << t;
  EXPECT_EQ(XPath(tsvg, "count(//*[starts-with(@id,\"curve-\")])"), "3");
  for (const char* id : {"curve-U-1", "curve-U-2", "curve-U-3"}) {
    auto [count, growing] = PolylineShape(
        XPath(tsvg, std::string("string(//*[@id=\"") + id + "\"]/*[local-name()=\"polyline\"]/@points)"));
    EXPECT_EQ(count, 5u) << id;
    EXPECT_TRUE(growing) << id;
  }
  EXPECT_NE(XPath(tsvg, "string(//*[@id=\"legend\"])").find("U, R = 20 км"), std::string::npos);
  EXPECT_EQ(Shell("rsvg-convert -o '" + dir_ + "/t.png' '" + tsvg + "' 2>&1 && echo rendered"), "rendered");
}

// A family's legend shows its value as the dialogue prints numbers (".5"), in a
// table with the table's decimal separator; values that are one number are one
// family, and a column that is not an input shows its cells as given.
TEST_F(TempDir, FamilyLegendsShowTheirValuesInTheNumberForm) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> legends;  // of the curves, in order
  };
  const std::string svg = dir_ + "/family.svg";
  const Case cases[] = {
      {"sweep",
       {"--sweep", "A=10:30:10", "--sweep", "R=0.50:1.0:0.5", "S=0.01", "I=1000"},
       {"U, R = .5 км", "U, R = 1 км"}},
      {"semicolon table",
       {"--table",
        Write("comma.csv",
              "A;R;S;I\n10;5;0,01;1000\n20;5,0;0,01;1000\n10;0,50;0,01;1000\n"
              "20;,5;0,01;1000\n"),
        "--plot-x", "A", "--curves", "R"},
       {"U, R = 5 км", "U, R = ,5 км"}},
      {"column that is not an input",
       {"--table", Write("name.csv", "A,R,S,I,line\n10,5,0.01,1000,Л-1.2\n20,5,0.01,1000,Л-1.2\n"),
        "--plot-x", "A", "--curves", "line"},
       {"U, line = Л-1.2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--plot-y", "U", "--plot", svg});
    PipedResult r = Study(kShortCircuit, args);
    ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
    // The curves' entries, before the limit's.
    std::vector<std::string> legends;
    for (std::size_t i = 1; i <= c.legends.size() + 1; ++i) {
      std::string legend =
          XPath(svg, "string((//*[@id=\"legend\"]/*[local-name()=\"text\"])[" + std::to_string(i) + "])");
      if (legend.starts_with("U, ")) legends.push_back(legend);
    }
    EXPECT_EQ(legends, c.legends);
  }
}

TEST_F(TempDir, AMillionCasesPlotSmallWithEachPixelColumnsExtremes) {
#ifdef CALC_SANITIZED_BUILD
  constexpr int kRows = 100000;  // the checked build is ten times slower
#else
  constexpr int kRows = 1000000;
#endif
  // A table whose length R jumps from row to row: within one pixel column of S the
  // curve goes up and down, so its extremes are not its first and last points.
  std::string table = "S,R,I,A\n";
  std::mt19937 rng(5);
  for (int i = 0; i < kRows; ++i) {
    char row[64];
    std::snprintf(row, sizeof row, "%.7f,%d,1000,100\n", 0.001 + 0.099 * i / kRows,
                  1 + static_cast<int>(rng() % 20));
    table += row;
  }
  const std::string svg = dir_ + "/big.svg";
  PipedOptions o;
  o.argv = {SCCALC_PATH, "--table", Write("big-in.csv", table), "--plot", svg, "--plot-x", "S",
            "--plot-y",  "U"};
  o.env = kUtf8;
  o.stdout_file = dir_ + "/big.csv";
  PipedResult r = RunPiped(o);
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_LT(std::filesystem::file_size(svg), 200000u);
  EXPECT_EQ(Shell("rsvg-convert -o '" + dir_ + "/big.png' '" + svg + "' 2>&1 && echo rendered"), "rendered");
  // The file is reduced as it is read; standard input keeps every point until the
  // end. Both draw the same picture, but for the table's name in the subtitle.
  auto without_subtitle = [](std::string picture) {
    const std::size_t at = picture.find("<text id=\"subtitle\"");
    return at == std::string::npos ? picture : picture.erase(at, picture.find('\n', at) - at);
  };
  PipedOptions piped = o;
  piped.argv = {SCCALC_PATH, "--table", "-", "--plot", dir_ + "/piped.svg", "--plot-x", "S", "--plot-y", "U"};
  piped.input.file = dir_ + "/big-in.csv";
  piped.stdout_file = dir_ + "/piped.csv";
  ASSERT_EQ(RunPiped(piped).status, ExitStatus::Exited(0));
  EXPECT_EQ(without_subtitle(Read(svg)), without_subtitle(Read(dir_ + "/piped.svg")));

  // The axes' mapping, from their first and last ticks.
  auto tick = [&](const char* axis, const char* which, const char* coordinate) {
    const std::string node = std::string("(//*[@id=\"") + axis + "\"]/*)[" + which + "]";
    return std::pair<double, double>{std::stod(XPath(svg, "string(" + node + ")")),
                                     std::stod(XPath(svg, "string(" + node + "/@" + coordinate + ")"))};
  };
  const auto [xv0, xp0] = tick("x-ticks", "1", "x");
  const auto [xv1, xp1] = tick("x-ticks", "last()", "x");
  const auto [yv0, yp0] = tick("y-ticks", "1", "y");
  const auto [yv1, yp1] = tick("y-ticks", "last()", "y");
  auto px = [&](double v) { return xp0 + (v - xv0) / (xv1 - xv0) * (xp1 - xp0); };
  auto py = [&](double v) { return yp0 - 4 + (v - yv0) / (yv1 - yv0) * (yp1 - yp0); };

  // Each pixel column's lowest and highest point, drawn and computed. The table's
  // figures have 7 digits and the picture's two decimals, so a point is surely in
  // a column only clear of its edges ("narrow"), and may be in it a little beyond
  // them ("wide"): the extremes of each side lie within the other's wide ones.
  struct Extremes {
    double lo = 1e300, hi = -1e300;
    void Add(double y) { lo = std::min(lo, y), hi = std::max(hi, y); }
  };
  std::map<long, Extremes> drawn, drawn_wide, wide, narrow;
  const std::string polyline =
      XPath(svg, "string(//*[@id=\"curve-U\"]/*[local-name()=\"polyline\"]/@points)");
  EXPECT_LT(PolylineShape(polyline).first, 4 * 800u) << "at most four points a column";
  constexpr double kEdge = 0.02;
  std::istringstream points(polyline);
  std::string pair;
  // A drawn point has two decimals: one at a column's edge may belong to either.
  while (points >> pair) {
    const double x = std::stod(pair.substr(0, pair.find(','))),
                 y = std::stod(pair.substr(pair.find(',') + 1));
    const auto column = static_cast<long>(std::floor(x));
    drawn_wide[column].Add(y);
    if (x - column < kEdge) drawn_wide[column - 1].Add(y);
    if (column + 1 - x < kEdge) drawn_wide[column + 1].Add(y);
    if (x - column >= kEdge && column + 1 - x >= kEdge) drawn[column].Add(y);
  }
  std::ifstream csv(dir_ + "/big.csv");
  std::string line;
  std::getline(csv, line);
  std::size_t rows = 0;
  while (std::getline(csv, line)) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    const double x = px(std::stod(cells[0])), y = py(std::stod(cells[5]));
    const auto column = static_cast<long>(std::floor(x));
    wide[column].Add(y);
    if (x - column < kEdge) wide[column - 1].Add(y);
    if (column + 1 - x < kEdge) wide[column + 1].Add(y);
    if (x - column >= kEdge && column + 1 - x >= kEdge) narrow[column].Add(y);
    ++rows;
  }
  EXPECT_GT(rows, 99999u);
  std::size_t compared = 0;
  for (const auto& [column, d] : drawn) {
    SCOPED_TRACE(column);
    ASSERT_TRUE(wide.count(column));
    EXPECT_GE(d.lo, wide[column].lo - 0.05);
    EXPECT_LE(d.hi, wide[column].hi + 0.05);
  }
  for (const auto& [column, n] : narrow) {
    SCOPED_TRACE(column);
    ASSERT_TRUE(drawn_wide.count(column));
    EXPECT_LE(drawn_wide[column].lo, n.lo + 0.05);
    EXPECT_GE(drawn_wide[column].hi, n.hi - 0.05);
    ++compared;
  }
  EXPECT_GT(compared, 500u);
}

TEST_F(TempDir, SmallFixesOfTablePlots) {
  const std::string svg = dir_ + "/p.svg";
  // A --plot-x column with no numbers is a usage error, and no plot is left.
  PipedResult r = Study(kShortCircuit,
                        {"--table", Write("nox.csv", "km;S;R;I;A\n;0,01;10;1000;100\nx;0,01;10;1000;100\n"),
                         "--plot", svg, "--plot-x", "km"});
  EXPECT_EQ(r.status, ExitStatus::Exited(2)) << r;
  EXPECT_EQ(r.err, "sccalc: --plot-x km: the column holds no numbers\n");
  EXPECT_FALSE(std::filesystem::exists(svg));
  // An empty x or one that is not a number is no place on the axis, not 0: a
  // cross beside the axis and the count in the legend.
  r = Study(kShortCircuit, {"--table",
                            Write("somex.csv",
                                  "km;S;R;I;A\n;0,01;10;1000;100\n5;0,01;10;1000;100\n"
                                  "пк7;0,01;10;1000;100\n7;0,01;10;1000;100\n"),
                            "--plot", svg, "--plot-x", "km"});
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(XPath(svg, "count(//*[@id=\"x-ticks\"]/*[text()=\"0\"])"), "0") << "no point at x = 0";
  EXPECT_EQ(XPath(svg, "count(//*[@id=\"no-x\"]/*[local-name()=\"line\"])"), "2") << "one cross";
  const std::string no_x_legend = XPath(svg, "string(//*[@id=\"legend\"])");
  EXPECT_NE(no_x_legend.find("строк без числа по горизонтальной оси: 2"), std::string::npos) << no_x_legend;
  const std::string drawn = XPath(svg, "string(//*[@id=\"curve-U\"]/*[local-name()=\"polyline\"]/@points)");
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), ','), 2) << "the rows with a number drawn: " << drawn;
  // Row numbers have whole ticks; a long name is shortened to its end.
  const std::string long_name = std::string(70, 'd') + "-участки.csv";
  r = Study(kShortCircuit,
            {"--table", Write(long_name, "S;R;I;A\n0,01;10;1000;100\n0,01;20;1000;100\n0,01;30;1000;100\n"),
             "--plot", svg});
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(XPath(svg, "count(//*[@id=\"x-ticks\"]/*[contains(text(),\",\") or contains(text(),\".\")])"),
            "0");
  const std::string subtitle = XPath(svg, "string(//*[@id=\"subtitle\"])");
  EXPECT_TRUE(subtitle.starts_with("таблица …")) << subtitle;
  EXPECT_NE(subtitle.find("-участки.csv, строк: 3"), std::string::npos) << subtitle;
  EXPECT_LT(subtitle.size(), 120u) << subtitle;
}

// A sweep's plot writes its numbers with the locale's decimal separator, a comma
// in a Russian one, while its table keeps the point that its options are typed
// with.
TEST_F(TempDir, ASweepPlotTakesTheLocalesDecimalSeparator) {
  const testsupport::CompiledLocale russian("ru_RU.UTF-8", "ru_RU", "UTF-8");
  if (!russian.made()) GTEST_SKIP() << "no ru_RU.UTF-8 locale can be compiled here (localedef, locales)";
  const struct {
    Environment env;
    const char* tick;  // the first tick of S after 0
  } cases[] = {
      {kUtf8, "0.0015"},
      {{{{"LOCPATH", russian.dir()}, {"LC_ALL", "ru_RU.UTF-8"}}, {"NO87"}}, "0,0015"},
  };
  const std::string svg = dir_ + "/s.svg";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tick);
    PipedOptions o;
    o.argv = {SCCALC_PATH, "--sweep", "S=0.001:0.005:0.001", "R=10", "I=1000", "A=100", "--plot", svg};
    o.env = c.env;
    PipedResult r = RunPiped(o);
    ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
    EXPECT_EQ(ParseTable(r.out).at(1).at(0), "0.001");
    EXPECT_EQ(XPath(svg, "string((//*[@id=\"x-ticks\"]/*)[2])"), c.tick);
    const std::string ticks =
        XPath(svg, "string(//*[@id=\"x-ticks\"])") + XPath(svg, "string(//*[@id=\"y-ticks\"])");
    EXPECT_EQ(ticks.find(c.tick[1] == '.' ? ',' : '.'), std::string::npos) << ticks;
  }
}

TEST_F(TempDir, LogarithmicAxesPutTheDecadesAtEqualSteps) {
  const std::string svg = dir_ + "/log.svg";
  PipedResult r = Study(kShortCircuit, {"--sweep", "S=0.001:0.1:0.001", "R=10", "I=1000", "A=100", "--plot",
                                        svg, "--log-x", "--log-y"});
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(Shell("xmllint --noout '" + svg + "' 2>&1"), "");
  auto x_of = [&](const std::string& label) {
    return std::stod(XPath(svg, "string(//*[@id=\"x-ticks\"]/*[text()=\"" + label + "\"]/@x)"));
  };
  const double x1 = x_of("0.001"), x2 = x_of("0.01"), x3 = x_of("0.1");
  EXPECT_NEAR(x2 - x1, x3 - x2, 0.02) << "a decade is a decade";
  EXPECT_GT(x_of("0.002"), x1);
  EXPECT_LT(x_of("0.005"), x2);
  EXPECT_GT(x_of("0.005") - x_of("0.002"), x_of("0.002") - x1) << "log 5/2 is wider than log 2";
  EXPECT_EQ(XPath(svg, "count(//*[@id=\"y-ticks\"]/*[text()=\"100\" or text()=\"1000\"])"), "2");
  EXPECT_EQ(Shell("rsvg-convert -o '" + dir_ + "/log.png' '" + svg + "' 2>&1 && echo rendered"), "rendered");
}

TEST_F(TempDir, TablePlotAgainstAColumnWithGapsAtFaults) {
  std::string table = "km;S;R;I;A\n";
  for (int i = 0; i < 30; ++i) {
    // Rows 10 and 20 fault; the posts run backwards.
    table += std::to_string(300 - 10 * i) + ";" + (i == 10 ? "0" : "0,01") + ";10;" +
             (i == 20 ? "abc" : "1000") + ";" + std::to_string(20 + 10 * i) + "\n";
  }
  std::string svg = dir_ + "/t.svg";
  PipedResult r = Study(kShortCircuit, {"--table", Write("t.csv", table), "--plot", svg, "--plot-x", "KM"});
  ASSERT_EQ(r.status, ExitStatus::Exited(1)) << r;
  EXPECT_EQ(Shell("xmllint --noout '" + svg + "' 2>&1"), "");
  EXPECT_EQ(XPath(svg, "count(//*[@id=\"curve-U\"]/*[local-name()=\"polyline\"])"), "3");
  EXPECT_EQ(XPath(svg, "count(//*[@id=\"faults\"]/*[local-name()=\"line\"])"), "4");
  EXPECT_EQ(XPath(svg, "string(//*[@id=\"x-label\"])"), "km");
  EXPECT_EQ(XPath(svg, "count(//*[@id=\"x-ticks\"]/*[text()=\"300\"])"), "1");
  EXPECT_EQ(Shell("rsvg-convert -o '" + dir_ + "/t.png' '" + svg + "' 2>&1 && echo rendered"), "rendered");

  // Against the row number when no column is named.
  r = Study(kShortCircuit, {"--table", dir_ + "/t.csv", "--plot", svg});
  EXPECT_EQ(XPath(svg, "string(//*[@id=\"x-label\"])"), "Номер строки таблицы");
  EXPECT_EQ(XPath(svg, "count(//*[@id=\"x-ticks\"]/*[text()=\"30\"])"), "1");
}

// ---- Nothing lost --------------------------------------------------------

// The names in a directory, sorted.
std::string Listing(const std::string& dir) { return Shell("ls -A '" + dir + "' | tr '\\n' ' '"); }

TEST_F(TempDir, OutputsThatWouldDestroyTheTableAreRefused) {
  const std::string table = "S,R,I,A\n0.01,10,1000,100\n";
  const std::string path = Write("same.csv", table);
  ASSERT_EQ(symlink(path.c_str(), (dir_ + "/link.svg").c_str()), 0);
  const std::string sc = SCCALC_PATH;
  struct Case {
    const char* what;
    std::string command;  // through the shell, in the directory
    std::string err;
    std::string listing;  // afterwards
  };
  const Case cases[] = {
      {"the plot is the table", sc + " --table same.csv --plot same.csv",
       "--plot same.csv: the plot is an SVG", "link.svg same.csv "},
      {"the plot is a link to the table", sc + " --table same.csv --plot link.svg",
       "link.svg: the plot would overwrite the table", "link.svg same.csv "},
      {"not an SVG name", sc + " --table same.csv --plot u.png", "the plot is an SVG picture",
       "link.svg same.csv "},
      {"standard output as a name", sc + " --table same.csv --plot -", "the plot is an SVG picture",
       "link.svg same.csv "},
      {"the results appended to the table", sc + " --table same.csv >> same.csv",
       "same.csv: the results would be written into the table itself", "link.svg same.csv "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipedOptions o;
    o.argv = {"/bin/sh", "-c", "cd '" + dir_ + "' && " + c.command};
    o.env = kUtf8;
    PipedResult r = RunPiped(o);
    EXPECT_EQ(r.status, ExitStatus::Exited(2)) << r;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(Read(path), table) << "the table is untouched";
    EXPECT_EQ(Listing(dir_), c.listing);
  }
}

TEST_F(TempDir, APlotIsInPlaceWholeOrNotAtAll) {
  const std::string table = Write("t.csv", "S,R,I,A\n0.01,10,1000,100\n");
  const std::string svg = dir_ + "/u.svg";
  // Complete: renamed into place, nothing else left, the permissions of a new file.
  PipedResult r = Study(kShortCircuit, {"--table", table, "--plot", svg});
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(Listing(dir_), "t.csv u.svg ");
  EXPECT_EQ(Shell("cd '" + dir_ + "' && umask 022 && " + SCCALC_PATH +
                  " --table t.csv --plot v.svg >/dev/null && stat -c %a v.svg"),
            "644");
  ASSERT_EQ(unlink((dir_ + "/v.svg").c_str()), 0);
  // Through a link: the link stays, its file gets the plot.
  Write("old.svg", "old");
  ASSERT_EQ(symlink((dir_ + "/old.svg").c_str(), (dir_ + "/link.svg").c_str()), 0);
  r = Study(kShortCircuit, {"--table", table, "--plot", dir_ + "/link.svg"});
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(Shell("test -L '" + dir_ + "/link.svg' && head -c 5 '" + dir_ + "/old.svg'"), "<?xml");
  // A run that fails leaves the old plot as it was and no temporary file.
  Write("u.svg", "old");
  EXPECT_EQ(Shell("cd '" + dir_ + "' && " + SCCALC_PATH + " --table t.csv --plot u.svg > /dev/full; echo $?"),
            "2");
  EXPECT_EQ(Read(svg), "old");
  EXPECT_EQ(Listing(dir_), "link.svg old.svg t.csv u.svg ");
}

TEST_F(TempDir, AnUnclosedQuoteNamesItsLine) {
  const std::string table =
      Write("q.csv", "S,R,I,A\n0.01,10,1000,100\n\"0.01,10,1000,100\n0.01,10,1000,100\n");
  PipedResult r = Study(kShortCircuit, {"--table", table});
  EXPECT_EQ(r.status, ExitStatus::Exited(2)) << r;
  EXPECT_EQ(r.err, "sccalc: " + table + ": line 3: a quoted field begins here and is never closed\n");
  EXPECT_EQ(ParseTable(r.out).size(), 2u) << "the rows before it are answered: " << r.out;
}

TEST(StudyStreams, AFailedWriteEndsTheRunAtOnce) {
  const std::string sc = SCCALC_PATH;
  // Inputs that never end, and a sweep of millions: the run ends at the first failed write.
  for (const std::string& command :
       {"{ echo S,R,I,A; yes 0.01,10,1000,100; } | " + sc + " --table - > /dev/full",
        sc + " --sweep I=1:9000000:1 S=0.01 R=10 A=100 > /dev/full"}) {
    SCOPED_TRACE(command);
    PipedOptions o;
    o.argv = {"/bin/sh", "-c", command};
    o.env = kUtf8;
    PipedResult r = RunPiped(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, ExitStatus::Exited(2)) << r;
    EXPECT_EQ(r.err, "sccalc: writing the results: No space left on device\n");
  }
}

// ---- Tables as spreadsheets write them ------------------------------------

// UTF-8 text in another encoding, through the C library's converter.
std::string Encoded(const std::string& utf8, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), static_cast<std::size_t>(-1)) << encoding;
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

TEST_F(TempDir, EachEncodingIsReadAndAnsweredInKind) {
  // Cyrillic in the headings (the А of the prompt) and in a column of names.
  const std::string table =
      "Участок;S;R;I;А\r\nПК 12;0,01;10;1000;100\r\nПК 13;0;10;1000;100\r\nмост;0,02;5;500;200\r\n";
  PipedResult plain = Study(kShortCircuit, {"--table", Write("utf8.csv", table)});
  ASSERT_EQ(plain.status, ExitStatus::Exited(1)) << plain;
  ASSERT_EQ(ParseTable(plain.out).size(), 4u) << plain.out;
  ASSERT_NE(plain.out.find("Участок;S;R;I;А;M;U;U1;U2;Сообщение\r\n"), std::string::npos) << plain.out;
  struct Case {
    const char* name;
    std::string input, answer;
  };
  const Case cases[] = {
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + table, "\xEF\xBB\xBF" + plain.out},
      {"UTF-16 LE", "\xFF\xFE" + Encoded(table, "UTF-16LE"), "\xFF\xFE" + Encoded(plain.out, "UTF-16LE")},
      {"UTF-16 BE", "\xFE\xFF" + Encoded(table, "UTF-16BE"), "\xFE\xFF" + Encoded(plain.out, "UTF-16BE")},
      {"Windows-1251", Encoded(table, "CP1251"), Encoded(plain.out, "CP1251")},
      {"a delimiter hint", "sep=;\r\n" + table, "sep=;\r\n" + plain.out},
      {"a hint in Windows-1251", Encoded("sep=;\r\n" + table, "CP1251"),
       Encoded("sep=;\r\n" + plain.out, "CP1251")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipedResult r = Study(kShortCircuit, {"--table", Write("t.csv", c.input)});
    EXPECT_EQ(r.status, ExitStatus::Exited(1)) << r;
    EXPECT_EQ(r.out, c.answer);
    // Read from a pipe a byte at a time the same.
    PipedResult piped = Study(kShortCircuit, {"--table", "-"}, c.input);
    EXPECT_EQ(piped.out, c.answer);
  }
}

TEST_F(TempDir, TheResultsTakeTheTablesDecimalSeparator) {
  struct Case {
    const char* what;
    std::string table;
    std::string first_row;  // of the answer
  };
  const Case cases[] = {
      {"semicolons and points", "S;R;I;A\n0.01;10;1000;100\n",
       "0.01;10;1000;100;4.795791E-04;753.3228;527.326;225.9969;"},
      {"semicolons and commas", "S;R;I;A\n0,01;10;1000;100\n",
       "0,01;10;1000;100;4,795791E-04;753,3228;527,326;225,9969;"},
      {"semicolons, whole numbers", "S;R;I;A\n1;10;1000;100\n", "1;10;1000;100;7,884573E-05;123,8509;;;"},
      {"tabs and points", "S\tR\tI\tA\n0.01\t10\t1000\t100\n",
       "0.01\t10\t1000\t100\t4.795791E-04\t753.3228\t527.326\t225.9969\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipedResult r = Study(kShortCircuit, {"--table", Write("t.csv", c.table)});
    EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
    std::size_t eol = r.out.find('\n');
    ASSERT_NE(eol, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(eol + 1), c.first_row + "\n");
  }
  // In a tab table a comma is a decimal comma in every row, whatever the first wrote.
  PipedResult r = Study(
      kShortCircuit, {"--table", Write("t.tsv", "S\tR\tI\tA\n0.01\t10\t1000\t100\n0,01\t10\t1000\t100\n")});
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  std::vector<Row> rows = ParseTable(r.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 4, rows[1].end()),
            std::vector<std::string>(rows[2].begin() + 4, rows[2].end()));
}

// ---- The boundary --------------------------------------------------------

// Where U (or another result) crosses the limit, by trying every single value
// from `from` to `to` with the dialogue's own pass: each value on the other side
// of the limit from the value before it.
std::vector<float> BruteForceCrossings(const std::function<std::optional<float>(float)>& result, float from,
                                       float to, float limit) {
  std::vector<float> crossings;
  std::optional<bool> side;
  for (float x = from;; x = std::nextafter(x, to)) {
    std::optional<float> v = result(x);
    std::optional<bool> s = v ? std::optional<bool>(*v >= limit) : std::nullopt;
    if (s && side && *s != *side) crossings.push_back(x);
    side = s;
    if (x == to) break;
  }
  return crossings;
}

TEST(Solve, TheBoundaryIsTheFirstSingleValueAcrossTheLimit) {
  sccalc::CaseRunner sc;
  loadcalc::CaseRunner load;
  auto sc_u = [&](float s, float r, float i) {
    return [&, s, r, i](float a) -> std::optional<float> {
      sccalc::CaseOutcome o = sc.Run({s, r, i, a});
      return o.ok ? std::optional<float>(o.results.U) : std::nullopt;
    };
  };
  // A result of the load mode over R, the other inputs fixed.
  auto load_over_r = [&](float loadcalc::Results::*result) {
    return [&load, result](float r) -> std::optional<float> {
      loadcalc::CaseOutcome o = load.Run({0.01f, r, 25, 5, 2, 50});
      return o.ok ? std::optional<float>(o.results.*result) : std::nullopt;
    };
  };
  struct Case {
    const char* what;
    const Calculator* calc;
    std::vector<std::string> args;
    std::function<std::optional<float>(float)> result;
    float from, to, limit;
  };
  const Case cases[] = {
      {"U falls with A",
       &kShortCircuit,
       {"--solve", "A=553:555", "--limit", "U=250", "S=0.01", "R=10", "I=1000"},
       sc_u(0.01f, 10, 1000),
       553,
       555,
       250},
      {"from the far end",
       &kShortCircuit,
       {"--solve", "A=555:553", "--limit", "u=250", "S=0.01", "R=10", "I=1000"},
       sc_u(0.01f, 10, 1000),
       555,
       553,
       250},
      {"U rises with R, load mode",
       &kLoad,
       {"--solve", "R=2.49:2.5", "--limit", "U=250", "S=0.01", "A=50", "L=25", "N=5", "P=2"},
       load_over_r(&loadcalc::Results::U),
       2.49f,
       2.5f,
       250},
      {"K, a result that is no voltage",
       &kLoad,
       {"--solve", "R=39.99:40.01", "--limit", "K=0.5", "S=0.01", "A=50", "L=25", "N=5", "P=2"},
       load_over_r(&loadcalc::Results::K),
       39.99f,
       40.01f,
       0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> expected = BruteForceCrossings(c.result, c.from, c.to, c.limit);
    ASSERT_EQ(expected.size(), 1u);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), c.calc->path);
    PipedOptions o;
    o.argv = args;
    o.env = kUtf8;
    PipedResult r = RunPiped(o);
    ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
    std::vector<Row> rows = ParseTable(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    const std::string name = c.args[1].substr(0, 1);
    const std::size_t column = std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin();
    ASSERT_LT(column, rows[1].size());
    const std::string& text = rows[1][column];
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), expected[0]) << text << " reads back as the boundary";
    EXPECT_LE(text.size(), 11u) << "at most 9 digits: " << text;
    // The row's results are those of the boundary, in the dialogue's form.
    std::optional<float> at = c.result(expected[0]);
    ASSERT_TRUE(at);
    const std::string limit_name = c.args[3].substr(0, c.args[3].find('='));
    const std::string upper = limit_name == "u" ? "U" : limit_name;
    const std::size_t result_column = std::find(rows[0].begin(), rows[0].end(), upper) - rows[0].begin();
    ASSERT_LT(result_column, rows[1].size());
    EXPECT_EQ(rows[1][result_column], studies::NumberCell(*at, '.'));
  }
}

TEST(Solve, EveryCrossingOverAWideRangeAndTheRangesWithout) {
  // U over R rises and falls again: two crossings, on a logarithmic scale of
  // samples from 0.1 to 100.
  PipedOptions o;
  o.env = kUtf8;
  o.argv = {LOADCALC_PATH, "--solve", "R=0.1:100", "--limit", "U=250",
            "S=0.01",      "A=50",    "L=25",      "N=5",     "P=2"};
  PipedResult r = RunPiped(o);
  ASSERT_EQ(r.status, ExitStatus::Exited(0)) << r;
  std::vector<Row> rows = ParseTable(r.out);
  ASSERT_EQ(rows.size(), 3u) << r.out;
  loadcalc::CaseRunner load;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const float b = std::strtof(rows[i][1].c_str(), nullptr);
    const float before = std::nextafter(b, 0.1f);
    const bool side = load.Run({0.01f, b, 25, 5, 2, 50}).results.U >= 250;
    EXPECT_NE(load.Run({0.01f, before, 25, 5, 2, 50}).results.U >= 250, side) << rows[i][1];
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{SCCALC_PATH, "--solve", "A=1:1000", "--limit", "U=250", "S=0.01", "R=1", "I=100"},
       1,
       "sccalc: U stays below 250 from A=1 to A=1000\n"},
      {{SCCALC_PATH, "--solve", "A=1:10", "--limit", "M=0", "S=0.01", "R=1", "I=100"},
       1,
       "sccalc: M stays at or above 0 from A=1 to A=10\n"},
      {{SCCALC_PATH, "--solve", "S=-1:0", "--limit", "U=250", "A=1", "R=1", "I=100"},
       1,
       "sccalc: every case faults from S=-1 to S=0\n"},
      {{SCCALC_PATH, "--solve", "A=1:10", "--limit", "U1=250", "S=0.01", "R=1", "I=100"},
       2,
       "sccalc: --limit U1=250: RESULT is one of the results of every pass (M U); see 'sccalc --help'\n"},
      {{SCCALC_PATH, "--solve", "A=1:10", "S=0.01", "R=1", "I=100"},
       2,
       "sccalc: --solve needs --limit RESULT=VALUE; see 'sccalc --help'\n"},
      {{SCCALC_PATH, "--solve", "A=1:1", "--limit", "U=1", "S=0.01", "R=1", "I=100"},
       2,
       "sccalc: --solve A: the range is empty; see 'sccalc --help'\n"},
      {{SCCALC_PATH, "--solve", "A=1:10", "--limit", "U=1", "S=0.01", "R=1"},
       2,
       "sccalc: --solve needs I=VALUE; see 'sccalc --help'\n"},
      {{SCCALC_PATH, "--limit", "U=1", "--sweep", "A=1:2:1", "S=0.01", "R=1", "I=1"},
       2,
       "sccalc: --limit goes with --solve; see 'sccalc --help'\n"},
  };
  for (const Case& c : cases) {
    o.argv = c.args;
    r = RunPiped(o);
    EXPECT_EQ(r.status, ExitStatus::Exited(c.status)) << r;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(TempDir, SolveOnceForEachRowOfATable) {
  const std::string table =
      "Участок;S;R;I\nПК 1;0,01;10;1000\nПК 2;0,02;5;500\nПК 3;0,01;1;100\nПК 4;abc;1;1\n";
  PipedResult r =
      Study(kShortCircuit, {"--table", Write("s.csv", table), "--solve", "A=10:1000", "--limit", "U=250"});
  EXPECT_EQ(r.status, ExitStatus::Exited(1)) << r;
  std::vector<Row> rows = ParseTable(r.out);
  ASSERT_EQ(rows.size(), 5u) << r.out;
  EXPECT_EQ(rows[0], (Row{"Участок", "S", "R", "I", "A", "M", "U", "U1", "U2", "Сообщение"}));
  // Each row's boundary is that of a --solve with the row's inputs.
  for (std::size_t i : {1u, 2u}) {
    std::string s = rows[i][1], rr = rows[i][2], cur = rows[i][3];
    std::replace(s.begin(), s.end(), ',', '.');
    PipedResult one =
        Study(kShortCircuit, {"--solve", "A=10:1000", "--limit", "U=250", "S=" + s, "R=" + rr, "I=" + cur});
    std::vector<Row> expected = ParseTable(one.out);
    ASSERT_EQ(expected.size(), 2u) << one.out;
    std::string a = expected[1][3];
    std::replace(a.begin(), a.end(), '.', ',');
    EXPECT_EQ(rows[i][4], a) << "in the table's decimal separator";
  }
  EXPECT_EQ(rows[3].back(), "U stays below 250 from A=10 to A=1000");
  EXPECT_EQ(rows[4].back(), "Redo from start: S");
}

// ---- Progress --------------------------------------------------------------

TEST_F(TempDir, ALongRunShowsItsProgressOnATerminalOnly) {
  // The line shows from the first second on. A sweep of a fixed size can end before
  // that on a fast machine, so its size comes from a short one: about three seconds.
  const std::vector<std::string> given = {"S=0.01", "R=10", "A=100"};
  auto sweep_of = [&](long long n) {
    std::vector<std::string> argv = {SCCALC_PATH, "--sweep", "I=1:" + std::to_string(n) + ":1"};
    argv.insert(argv.end(), given.begin(), given.end());
    return argv;
  };
  constexpr long long kProbe = 100000;
  const auto start = std::chrono::steady_clock::now();
  PipedResult probe = RunPiped({.argv = sweep_of(kProbe), .env = kUtf8, .stdout_file = "/dev/null"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(probe.status, ExitStatus::Exited(0)) << probe;
  const long long count = std::clamp(static_cast<long long>(3.0 / seconds * kProbe), kProbe, 1'000'000'000LL);
  const std::string cases = std::to_string(count);

  // Standard error a terminal, standard output not: a line that counts.
  std::string command;
  for (const std::string& word : sweep_of(count)) command += word + " ";
  testsupport::PtySession s({.argv = {"/bin/sh", "-c", command + "> /dev/null"}, .env = kUtf8});
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText("sccalc: cases done: "));
  EXPECT_TRUE(s.WaitForText(" of " + cases + ", "));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Line(1), "") << "the line is erased at the end";
  // Standard error a pipe: nothing, over the same long run.
  PipedResult r = RunPiped({.argv = sweep_of(count), .env = kUtf8, .stdout_file = "/dev/null"});
  EXPECT_EQ(r.status, ExitStatus::Exited(0));
  EXPECT_EQ(r.err, "");
}

// ---- Streams -------------------------------------------------------------

// The program with its standard input and output on pipes of the test's own.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Child() {
    if (to_ >= 0) close(to_);
    close(from_);
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void Send(const std::string& s) {
    ASSERT_EQ(write(to_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void CloseInput() {
    close(to_);
    to_ = -1;
  }
  // Reads until the output holds `count` line ends, or the timeout passes.
  bool WaitForLines(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + testsupport::kDefaultTimeout;
    while (static_cast<std::size_t>(std::count(out_.begin(), out_.end(), '\n')) < count) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(from_, buf, sizeof buf);
      if (n <= 0) return false;
      out_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  int Wait() {
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  const std::string& out() const { return out_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string out_;
};

TEST(StudyStreams, EachRowIsAnsweredBeforeTheNextIsGiven) {
  Child child({SCCALC_PATH, "--table", "-"});
  child.Send("S,R,I,A\n0.01,10,1000,100\n");
  ASSERT_TRUE(child.WaitForLines(2)) << child.out();
  EXPECT_EQ(child.out(),
            "S,R,I,A,M,U,U1,U2,Сообщение\n0.01,10,1000,100,4.795791E-04,753.3228,527.326,225.9969,\n");
  child.Send("0,10,1000,100\n");
  ASSERT_TRUE(child.WaitForLines(3)) << child.out();
  EXPECT_TRUE(child.out().ends_with("\n0,10,1000,100,,,,,Division by zero\n"));
  child.CloseInput();
  EXPECT_EQ(child.Wait(), 1);
}

// The peak resident set (KiB) of a program run as this test's own child, so that
// the figure is its alone, with its output going nowhere; -1 when it failed.
// A large table written in blocks of a thousand rows through one buffer: the
// spawned child's peak starts from this process's own, and a checked build holds
// back no freed blocks that it would count. `row` forms row n into its buffer.
template <typename FormRow>
bool WriteRows(const std::string& path, std::string_view header, int rows, FormRow row) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::string block(header);
  block.reserve(64 * 1000);
  bool written = true;
  for (int n = 0; n < rows && written; n += 1000) {
    for (int i = n; i < std::min(rows, n + 1000); ++i) {
      char line[64];
      block.append(line, static_cast<std::size_t>(row(line, sizeof line, i)));
    }
    written = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    block.clear();
  }
  return close(fd) == 0 && written;
}

long PeakKiB(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Freed memory is not held back for checking, so that the peak is the program's.
  std::string asan = "ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0";
  char* envp[] = {asan.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// A long table: memory stays that of a row, whatever the table's length, and a
// plot of it adds the picture's, not the rows'.
TEST(StudyStreams, AMillionRowsInFlatMemory) {
#ifdef CALC_SANITIZED_BUILD
  constexpr int kRows = 200000;  // the checked build is ten times slower
#else
  constexpr int kRows = 1000000;
#endif
  char dir[] = "/tmp/studies_rows.XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string path = std::string(dir) + "/rows.csv", svg = std::string(dir) + "/rows.svg";
  // The posts grow, and the others fall; the width A goes up and down, so that U
  // crosses its limit and U1 and U2 break.
  ASSERT_TRUE(WriteRows(path, "km,back,S,R,L,N,P,A\n", kRows, [](char* row, std::size_t size, int n) {
    return std::snprintf(row, size, "%d.%03d,%d,0.01,10,25,5,2,%d\n", n / 1000, n % 1000, kRows - n,
                         10 + n % 1000);
  }));
  const long plain = PeakKiB({LOADCALC_PATH, "--table", path});
  EXPECT_GT(plain, 0);
  EXPECT_LT(plain, 32 * 1024) << "peak resident set in KiB";
  // Sweeps are shorter: a quarter would still keep 7 MB of points.
  const std::string cases = std::to_string(kRows / 4);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case plotted[] = {
      {"against a column", {LOADCALC_PATH, "--table", path, "--plot", svg, "--plot-x", "km"}},
      {"against a falling column", {LOADCALC_PATH, "--table", path, "--plot", svg, "--plot-x", "back"}},
      {"a sweep", {SCCALC_PATH, "--sweep", "A=1:" + cases + ":1", "S=0.01", "R=10", "I=1000", "--plot", svg}},
      {"a falling sweep",
       {SCCALC_PATH, "--sweep", "A=" + cases + ":1:-1", "S=0.01", "R=10", "I=1000", "--plot", svg}},
  };
#ifdef CALC_SANITIZED_BUILD
  // There the rows are too few for the figure to tell; the run through the
  // reduction is what counts, and one is enough.
  const std::span<const Case> runs(plotted, 1);
#else
  const std::span<const Case> runs(plotted);
#endif
  for (const Case& c : runs) {
    SCOPED_TRACE(c.what);
    const long peak = PeakKiB(c.args);
    EXPECT_GT(peak, 0);
    // The picture is some hundred kilobytes; every point kept, 30 bytes a case.
    EXPECT_LT(peak, plain + 6 * 1024) << "peak resident set in KiB, without the plot " << plain;
    EXPECT_TRUE(std::filesystem::exists(svg));
    std::filesystem::remove(svg);
  }
  std::filesystem::remove_all(dir);
}

// A table of sections along a line: the posts rise, the width and the length vary
// from row to row, and U1 and U2, which exist only where U reaches 250, break at
// almost every row. Their thousands of short stretches in each pixel column are
// drawn as the few bands they cover: memory, the file and its rendering are those
// of the picture. From standard input the points wait in a temporary file until
// the axis is known, and the picture is the same.
TEST(StudyStreams, CurvesBrokenAtEveryRowAreThePicturesSize) {
#ifdef CALC_SANITIZED_BUILD
  // The checked build is slower, and its blocks larger: the figure that tells is
  // the other build's.
  constexpr int kRows = 50000;
  constexpr long kPictureKiB = 12 * 1024;
#else
  constexpr int kRows = 200000;
  constexpr long kPictureKiB = 6 * 1024;
#endif
  char dir[] = "/tmp/studies_sections.XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string path = std::string(dir) + "/sections.csv", svg = std::string(dir) + "/sections.svg";
  ASSERT_TRUE(WriteRows(path, "km;back;S;R;L;N;P;A\n", kRows, [](char* row, std::size_t size, int n) {
    return std::snprintf(row, size, "%d;%d;0,01;%d;25;5;2;%d\n", n, kRows - n, 5 + (n % 4) * 5,
                         10 + (n * 7) % 990);
  }));
  const long plain = PeakKiB({LOADCALC_PATH, "--table", path});
  EXPECT_GT(plain, 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case runs[] = {
      {"against the posts", {LOADCALC_PATH, "--table", path, "--plot", svg, "--plot-x", "km"}},
      {"against falling posts", {LOADCALC_PATH, "--table", path, "--plot", svg, "--plot-x", "back"}},
      {"from standard input",
       {"/bin/sh", "-c", std::string(LOADCALC_PATH) + " --table - --plot-x km --plot " + svg + " < " + path}},
  };
  // The picture without its subtitle, which names the table.
  auto drawn = [&svg] {
    std::ifstream in(svg);
    std::string all, line;
    while (std::getline(in, line)) {
      if (line.find("id=\"subtitle\"") == std::string::npos) all += line + '\n';
    }
    return all;
  };
  std::string from_file;
  for (const Case& c : runs) {
    SCOPED_TRACE(c.what);
    const long peak = PeakKiB(c.args);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, plain + kPictureKiB) << "peak resident set in KiB, without the plot " << plain;
    ASSERT_TRUE(std::filesystem::exists(svg));
    EXPECT_LT(std::filesystem::file_size(svg), 600u * 1024);
    EXPECT_EQ(
        Shell("rsvg-convert -o '" + std::string(dir) + "/sections.png' '" + svg + "' 2>&1 && echo rendered"),
        "rendered");
    if (c.args.size() == 7 && c.args[6] == "km") from_file = drawn();
    if (c.args[0] == "/bin/sh") {
      EXPECT_EQ(drawn(), from_file);
    }
    std::filesystem::remove(svg);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
