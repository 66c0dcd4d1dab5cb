// The examples of the manual pages, the README and docs/ are what the programs do:
// each command shown is run as a shell runs it and its shown result compared with
// what it wrote; each message quoted is the line a run prints; the examples of
// --help run. A command block that no case here runs fails the test, so an example
// added to a page is checked from the start.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/pty_session.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const fs::path kRoot = CALC_SOURCE_DIR;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string TrimRight(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// A page as its reader sees it: scdoc's escapes taken out (\\ is a backslash, \*
// an asterisk), fenced blocks apart from the prose.
struct Page {
  std::string prose;                             // wrapped lines joined by one blank
  std::vector<std::vector<std::string>> blocks;  // the lines of each fenced block
};

std::string Unescape(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

Page ReadPage(const std::string& name) {
  std::string text = ReadFile(kRoot / name);
  if (name.ends_with(".scd")) text = Unescape(text);
  Page page;
  bool in_block = false;
  for (const std::string& line : SplitLines(text)) {
    if (line.starts_with("```")) {
      in_block = !in_block;
      if (in_block) page.blocks.emplace_back();
      continue;
    }
    if (in_block) {
      page.blocks.back().push_back(line);
    } else {
      std::size_t first = line.find_first_not_of(" \t");
      page.prose += ' ';
      if (first != std::string::npos) page.prose += line.substr(first);
    }
  }
  return page;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The one block of the page whose first line is `first`.
std::vector<std::string> BlockStartingWith(const Page& page, std::string_view first,
                                           const std::string& name) {
  // Several blocks may begin alike (a table's heading): then the first lines,
  // joined by LF, tell them apart.
  const std::vector<std::string> lines = SplitLines(first);
  std::vector<std::vector<std::string>> found;
  for (const auto& block : page.blocks)
    if (block.size() >= lines.size() && std::equal(lines.begin(), lines.end(), block.begin()))
      found.push_back(block);
  EXPECT_EQ(found.size(), 1u) << name << ": blocks starting with '" << first << "'";
  return found.empty() ? std::vector<std::string>{} : found.front();
}

// A command as a page shows it begins with one of the programs, or feeds one.
bool IsCommandBlock(const std::vector<std::string>& block) {
  if (block.empty()) return false;
  const std::string& first = block.front();
  for (std::string_view start : {"loadcalc", "sccalc", "cable", "printf"})
    if (first.starts_with(start)) return true;
  return false;
}

// The directories of the built programs first in PATH, so that a command runs as
// the page writes it; the locale of the test's own environment stays out.
Environment ProgramsFirst() {
  std::string path;
  for (const char* program : {LOADCALC_PATH, SCCALC_PATH})
    path += fs::path(program).parent_path().string() + ":";
#ifdef CABLE_PATH
  path += fs::path(CABLE_PATH).parent_path().string() + ":";
#endif
  const char* old = std::getenv("PATH");
  Environment env;
  env.set = {{"PATH", path + (old ? old : "/usr/bin:/bin")}};
  env.unset = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LC_NUMERIC", "LANG", "NO87"};
  return env;
}

// A folder of its own for each run, removed afterwards.
struct Scratch {
  fs::path dir;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "documentation-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

PipedResult RunShell(const Scratch& scratch, const std::string& script, Environment env = ProgramsFirst()) {
  PipedOptions options;
  options.argv = {"/bin/sh", "-c", "cd '" + scratch.dir.string() + "' && " + script};
  options.env = std::move(env);
  return RunPiped(options);
}

// Each shown line, blanks at the end aside (a page cannot show them), is a line
// of the output; a line "…" stands for lines left out, and the pieces between
// come in the order shown.
::testing::AssertionResult ShowsExcerpt(const std::vector<std::string>& shown, const std::string& output) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(output)) lines.push_back(TrimRight(line));
  auto at = lines.begin();
  std::vector<std::string> piece;
  auto find_piece = [&]() -> bool {
    if (piece.empty()) return true;
    auto found = std::search(at, lines.end(), piece.begin(), piece.end());
    if (found == lines.end()) return false;
    at = found + static_cast<std::ptrdiff_t>(piece.size());
    piece.clear();
    return true;
  };
  for (const std::string& line : shown) {
    if (line == "…") {
      if (!find_piece()) break;
      continue;
    }
    piece.push_back(TrimRight(line));
  }
  if (find_piece()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not in the output:\n"
                                       << Joined(piece) << "the output:\n"
                                       << output;
}

// ---- Commands shown in a block, or in the prose between backquotes ----------

struct Example {
  std::string name;
  std::vector<std::string> pages;  // every page that shows this command
  std::string command;             // as the page shows it
  bool in_prose = false;           // between backquotes, not a block of its own
  // Files the command reads: name, and the first line of the block that holds it.
  std::vector<std::pair<std::string, std::string>> inputs{};
  std::string shown{};   // first line of the block that shows the result; "" none
  std::string result{};  // the file that block shows; "" for standard output
  bool whole = false;    // the block is the whole result, not an excerpt
  int status = 0;
  std::vector<std::string> writes{};  // files the command must leave, not empty
  // A picture the pages show: the file the command writes, and the committed copy
  // that must be what it writes today.
  std::pair<std::string, std::string> picture{};
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      {.name = "LoadBatch",
       .pages = {"man/loadcalc.1.scd"},
       .command = "printf '%s\\n' 0.01 10 25 5 2 100 1  0.05 5 30 10 3 50 0 |\n    loadcalc > results.txt",
       .shown = "Коэф. уменьшения влияющего тока K = .8",
       .result = "results.txt"},
      {.name = "LoadBatchRussian",
       .pages = {"man/ru/loadcalc.1.scd"},
       .command = "printf '%s\\n' 0.01 10 25 5 2 100 1  0.05 5 30 10 3 50 0 |\n    loadcalc > результат.txt",
       .shown = "Коэф. уменьшения влияющего тока K = .8",
       .result = "результат.txt"},
      {.name = "LoadBatchOnOneLine",
       .pages = {"docs/console.md"},
       .command = "printf '%s\\n' 0.01 10 25 5 2 100 1   0.05 5 30 10 3 50 0 | loadcalc > results.txt",
       .shown = "Проводимость грунта S(См/м) 0.01",
       .result = "results.txt"},
      {.name = "ShortCircuitBatch",
       .pages = {"man/sccalc.1.scd"},
       .command = "printf '%s\\n' 0.01 10 1000 100 1  0.05 5 800 50 0 | sccalc > results.txt",
       .shown = "Взаимная индуктивность M = 4.795791E-04 (Гн/км)",
       .result = "results.txt"},
      {.name = "ShortCircuitBatchRussian",
       .pages = {"man/ru/sccalc.1.scd"},
       .command = "printf '%s\\n' 0.01 10 1000 100 1  0.05 5 800 50 0 | sccalc > результат.txt",
       .shown = "Взаимная индуктивность M = 4.795791E-04 (Гн/км)",
       .result = "результат.txt"},
      {.name = "OnePass",
       .pages = {"README.md"},
       .command = "printf '%s\\n' 0.01 10 25 5 2 100 0 | loadcalc > results.txt",
       .writes = {"results.txt"}},
      {.name = "OnePassRussian",
       .pages = {"README.md"},
       .command = "printf '%s\\n' 0.01 10 25 5 2 100 0 | loadcalc > результат.txt",
       .writes = {"результат.txt"}},
      {.name = "LoadSweepWithPlot",
       .pages = {"man/loadcalc.1.scd", "man/ru/loadcalc.1.scd"},
       .command = "loadcalc --sweep A=10:1000:10 S=0.01 R=10 L=25 N=5 P=2 --plot u.svg > u.csv",
       .writes = {"u.svg", "u.csv"}},
      {.name = "LoadSweepWithPlotToSweepCsv",
       .pages = {"docs/studies.md"},
       .command = "loadcalc --sweep A=10:1000:10 S=0.01 R=10 L=25 N=5 P=2 --plot u.svg > sweep.csv",
       .writes = {"u.svg", "sweep.csv"},
       .picture = {"u.svg", "studies/example-sweep.svg"}},
      {.name = "LoadTableWithCurves",
       .pages = {"man/loadcalc.1.scd", "man/ru/loadcalc.1.scd"},
       .command = "loadcalc --table grid.csv --plot-x A --curves R --plot-y U --plot grid.svg > answers.csv",
       .inputs = {{"grid.csv", "Участок;S;R;L;N;P;A"}},
       .writes = {"grid.svg", "answers.csv"}},
      {.name = "ShortCircuitSweep",
       .pages = {"man/sccalc.1.scd", "man/ru/sccalc.1.scd"},
       .command = "sccalc --sweep I=500:20000:500 S=0.01 R=10 A=100 > u.csv",
       .writes = {"u.csv"}},
      {.name = "LoadNarrowestWidth",
       .pages = {"man/loadcalc.1.scd", "man/ru/loadcalc.1.scd"},
       .command = "loadcalc --solve A=10:1000 --limit U=250 S=0.01 R=10 L=25 N=5 P=2",
       .shown = "0.01,10,25,5,2,522.6283,.8,1180.556,944.4445,1.685166E-04,250,,,"},
      {.name = "LoadLongestLength",
       .pages = {"man/loadcalc.1.scd", "man/ru/loadcalc.1.scd"},
       .command = "loadcalc --solve R=30:0.1 --limit U=250 S=0.01 A=100 L=25 N=5 P=2",
       .shown = "0.01,3.240061,25,5,2,100,.8675994,1180.556,1024.249,4.795791E-04,250,,,"},
      {.name = "ShortCircuitNarrowestWidth",
       .pages = {"man/sccalc.1.scd", "man/ru/sccalc.1.scd"},
       .command = "sccalc --solve A=10:1000 --limit U=250 S=0.01 R=10 I=1000",
       .shown = "0.01,10,1000,553.89594,1.591546E-04,250,,,"},
      {.name = "ShortCircuitLongestLength",
       .pages = {"man/sccalc.1.scd", "man/ru/sccalc.1.scd"},
       .command = "sccalc --solve R=100:0.1 --limit U=250 S=0.01 A=100 I=1000",
       .shown = "0.01,3.3186302,1000,100,4.795791E-04,250,,,"},
      {.name = "ShortCircuitFamily",
       .pages = {"man/sccalc.1.scd", "man/ru/sccalc.1.scd"},
       .command = "sccalc --sweep A=10:1000:10 --sweep R=5:20:5 S=0.01 I=1000 --plot family.svg --plot-y U > "
                  "family.csv",
       .writes = {"family.svg", "family.csv"}},
      {.name = "ShortCircuitLogAxes",
       .pages = {"man/sccalc.1.scd", "man/ru/sccalc.1.scd"},
       .command =
           "sccalc --sweep S=0.001:0.1:0.001 R=10 I=1000 A=100 --plot log.svg --log-x --log-y > log.csv",
       .writes = {"log.svg", "log.csv"}},
      {.name = "ShortCircuitFamilyPictured",
       .pages = {"docs/studies.md"},
       .command = "sccalc --sweep A=10:1000:10 --sweep R=5:20:5 S=0.01 I=1000 --plot family.svg --plot-y U > "
                  "family.csv",
       .writes = {"family.csv"},
       .picture = {"family.svg", "studies/example-family.svg"}},
      {.name = "ShortCircuitLogAxesPictured",
       .pages = {"docs/studies.md"},
       .command =
           "sccalc --sweep S=0.001:0.1:0.001 R=10 I=1000 A=100 --plot log.svg --log-x --log-y > log.csv",
       .writes = {"log.csv"},
       .picture = {"log.svg", "studies/example-log.svg"}},
      {.name = "LoadNarrowestWidthWithHeading",
       .pages = {"docs/studies.md", "README.md"},
       .command = "loadcalc --solve A=10:1000 --limit U=250 S=0.01 R=10 L=25 N=5 P=2",
       .shown = "S,R,L,N,P,A,K,I,I1,M,U,U1,U2,Сообщение\n0.01,10,25,5,2,522.6283,.8,1180.556,944.4445,1."
                "685166E-04,250,,,",
       .whole = true},
      {.name = "LoadLongestLengthWithHeading",
       .pages = {"docs/studies.md"},
       .command = "loadcalc --solve R=30:0.1 --limit U=250 S=0.01 A=100 L=25 N=5 P=2",
       .shown = "S,R,L,N,P,A,K,I,I1,M,U,U1,U2,Сообщение\n0.01,3.240061,25,5,2,100,.8675994,1180.556,1024.249,"
                "4.795791E-04,250,,,",
       .whole = true},
      {.name = "ShortCircuitSweepShown",
       .pages = {"README.md"},
       .command = "sccalc --sweep I=500:2000:500 S=0.01 R=10 A=100",
       .shown = "S,R,I,A,M,U,U1,U2,Сообщение",
       .whole = true},
      {.name = "TwoSweeps",
       .pages = {"docs/studies.md"},
       .command = "loadcalc --sweep A=10:1000:10 S=0.01 R=10 L=25 N=5 P=2 > sweep.csv\n"
                  "sccalc --sweep I=500:20000:500 S=0.01 R=10 A=100",
       .shown = "S,R,L,N,P,A,K,I,I1,M,U,U1,U2,Сообщение\n0.01,10,25,5,2,10,.8,1180.556,944.4445,9.392745E-04,"
                "1393.445,"
                "975.4116,418.0335,",
       .result = "sweep.csv"},
      {.name = "TableOfSections",
       .pages = {"docs/studies.md"},
       .command = "loadcalc --table sections.csv",
       .in_prose = true,
       .inputs = {{"sections.csv", "Участок;км;S;R;L;N;P;A"}},
       .shown = "Участок;км;S;R;L;N;P;A;K;I;I1;M;U;U1;U2;Сообщение",
       .whole = true,
       .status = 1},
      {.name = "TableIntoAFile",
       .pages = {"docs/studies.md"},
       .command = "loadcalc --table sections.csv > results.csv     # or: --table - to read standard input",
       .inputs = {{"sections.csv", "Участок;км;S;R;L;N;P;A"}},
       .status = 1,
       .writes = {"results.csv"}},
  };
  return examples;
}

class DocumentedCommand : public testing::TestWithParam<Example> {};

TEST_P(DocumentedCommand, DoesWhatThePageShows) {
  const Example& example = GetParam();
  for (const std::string& name : example.pages) {
    SCOPED_TRACE(name);
    const Page page = ReadPage(name);
    if (example.in_prose) {
      EXPECT_NE(page.prose.find("`" + example.command + "`"), std::string::npos);
    } else {
      EXPECT_TRUE(std::any_of(page.blocks.begin(), page.blocks.end(),
                              [&](const auto& block) { return Joined(block) == example.command + "\n"; }))
          << "no block holds the command\n"
          << example.command;
    }
    Scratch scratch;
    for (const auto& [file, first] : example.inputs)
      std::ofstream(scratch.dir / file, std::ios::binary) << Joined(BlockStartingWith(page, first, name));
    const PipedResult run = RunShell(scratch, example.command);
    EXPECT_EQ(run.status, ExitStatus::Exited(example.status)) << run;
    for (const std::string& file : example.writes)
      EXPECT_GT(fs::exists(scratch.dir / file) ? fs::file_size(scratch.dir / file) : 0u, 0u) << file;
    if (const auto& [written, committed] = example.picture; !written.empty()) {
      EXPECT_NE(page.prose.find("(../" + committed + ")"), std::string::npos) << committed;
      EXPECT_EQ(ReadFile(scratch.dir / written), ReadFile(kRoot / committed))
          << committed << " is not what the command draws today";
    }
    if (example.shown.empty()) continue;
    const std::vector<std::string> shown = BlockStartingWith(page, example.shown, name);
    const std::string output = example.result.empty() ? run.out : ReadFile(scratch.dir / example.result);
    if (example.whole) {
      EXPECT_EQ(output, Joined(shown));
    } else {
      EXPECT_TRUE(ShowsExcerpt(shown, output));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, DocumentedCommand, testing::ValuesIn(Examples()),
                         [](const auto& info) { return info.param.name; });

const std::vector<std::string>& Pages() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> found = {"README.md"};
    for (const char* dir : {"man", "man/ru", "docs"})
      for (const auto& entry : fs::directory_iterator(kRoot / dir))
        if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), kRoot).string());
    std::sort(found.begin(), found.end());
    return found;
  }();
  return pages;
}

TEST(DocumentedCommand, EveryCommandBlockIsRunHere) {
  std::set<std::pair<std::string, std::string>> run;
  for (const Example& example : Examples())
    if (!example.in_prose)
      for (const std::string& page : example.pages) run.insert({page, example.command + "\n"});
  for (const std::string& name : Pages()) {
    if (!name.ends_with(".scd") && !name.ends_with(".md")) continue;
    for (const auto& block : ReadPage(name).blocks) {
      if (!IsCommandBlock(block)) continue;
      EXPECT_TRUE(run.contains({name, Joined(block)})) << name << " shows a command no case runs:\n"
                                                       << Joined(block);
    }
  }
}

// Every link of a Markdown document that names a file of the tree finds it.
TEST(DocumentLinks, NameFilesThatExist) {
  std::vector<std::string> documents = {"CONTRIBUTING.md", "bench/README.md"};
  for (const std::string& name : Pages())
    if (name.ends_with(".md")) documents.push_back(name);
  for (const std::string& name : documents) {
    const std::string text = ReadFile(kRoot / name);
    ASSERT_FALSE(text.empty()) << name;
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      const std::size_t end = text.find(')', at);
      ASSERT_NE(end, std::string::npos) << name;
      std::string target = text.substr(at + 2, end - at - 2);
      if (target.find("://") != std::string::npos) continue;
      target = target.substr(0, target.find('#'));
      if (target.empty()) continue;
      EXPECT_TRUE(fs::exists((kRoot / name).parent_path() / target)) << name << " links to " << target;
    }
  }
}

// ---- The libraries of the architecture note against the build files ------------

// The libraries and programs of the build, each with the ones of them it links: read
// from the CMakeLists.txt of the folders that build them, a variable standing for
// every value it is set to in any branch.
std::map<std::string, std::set<std::string>> BuildLinks() {
  std::map<std::string, std::set<std::string>> links;
  std::vector<std::vector<std::string>> link_commands;
  std::map<std::string, std::vector<std::string>> variables;
  for (const char* dir : {"console", "induced", "loadcalc", "sccalc", "studies", "cli", "cable"}) {
    std::string text;
    for (const std::string& line : SplitLines(ReadFile(kRoot / dir / "CMakeLists.txt")))
      text += line.substr(0, line.find('#')) + "\n";
    for (std::size_t at = 0; (at = text.find('(', at)) != std::string::npos; ++at) {
      std::size_t start = text.find_last_of(" \t\n", at);
      const std::string command = text.substr(start == std::string::npos ? 0 : start + 1, at - start - 1);
      std::istringstream args(text.substr(at + 1, text.find(')', at) - at - 1));
      std::vector<std::string> words{std::istream_iterator<std::string>(args), {}};
      if (words.empty()) continue;
      if ((command == "add_library" && (words.size() < 2 || words[1] != "ALIAS")) ||
          command == "add_executable")
        links[words[0]];
      else if (command == "target_link_libraries")
        link_commands.push_back(words);
      else if (command == "set")
        variables[words[0]].insert(variables[words[0]].end(), words.begin() + 1, words.end());
    }
  }
  for (const auto& words : link_commands) {
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::vector<std::string> names = {words[i]};
      if (words[i].starts_with("${")) names = variables[words[i].substr(2, words[i].size() - 3)];
      for (const std::string& name : names)
        if (links.contains(name)) links[words[0]].insert(name);
    }
  }
  return links;
}

// The names between backquotes in a text.
std::vector<std::string> Quoted(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t at = text.find('`'); at != std::string_view::npos; at = text.find('`', at + 1)) {
    const std::size_t end = text.find('`', at + 1);
    if (end == std::string_view::npos) break;
    names.emplace_back(text.substr(at + 1, end - at - 1));
    at = end;
  }
  return names;
}

// What the note says of the libraries is what the build files say: each library
// and program it names is built, links each library it lists, and comes after
// them; on the layers, a library links only libraries below its own.
TEST(ArchitectureNote, SaysOfEachLibraryWhatTheBuildDoes) {
  const auto built = BuildLinks();
  ASSERT_TRUE(built.contains("console") && built.contains("loadcalc")) << "the build files were not read";
  std::vector<std::string> order;  // the rows of the libraries' table
  std::size_t rows = 0;
  bool in_table = false;
  for (const std::string& line : SplitLines(ReadFile(kRoot / "docs/ARCHITECTURE.md"))) {
    if (line.starts_with("| library |") || line.starts_with("| program |")) {
      in_table = true;
      continue;
    }
    if (!line.starts_with("|")) in_table = false;
    if (!in_table || line.starts_with("|---")) continue;
    // | library | files | links | what |, or | program | links |
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    ASSERT_GE(cells.size(), 2u) << line;
    const std::vector<std::string> names = Quoted(cells[0]);
    ASSERT_EQ(names.size(), 1u) << line;
    const std::string& name = names[0];
    SCOPED_TRACE(name);
    ++rows;
    ASSERT_TRUE(built.contains(name)) << "the build has no such library or program";
    for (const std::string& link : Quoted(cells.size() >= 4 ? cells[2] : cells[1])) {
      EXPECT_TRUE(built.at(name).contains(link)) << "does not link " << link;
      if (cells.size() >= 4) {
        EXPECT_NE(std::find(order.begin(), order.end(), link), order.end()) << link << " is not listed above";
      }
    }
    if (cells.size() >= 4) order.push_back(name);
  }
  EXPECT_GE(rows, 20u) << "the tables of libraries and programs were not found";

  // The layers: one line each; the first 14 columns name the layer.
  std::map<std::string, std::size_t> layer;
  const std::vector<std::string> layers = BlockStartingWith(
      ReadPage("docs/ARCHITECTURE.md"), "programs      loadcalc   sccalc   cable", "docs/ARCHITECTURE.md");
  for (std::size_t i = 0; i < layers.size(); ++i) {
    std::istringstream words(layers[i].size() > 14 ? layers[i].substr(14) : "");
    for (std::string word; words >> word;) {
      EXPECT_TRUE(built.contains(word)) << word << ": the build has no such library";
      EXPECT_FALSE(layer.contains(word)) << word << " on two layers";
      layer[word] = i;
    }
  }
  for (const auto& [target, links] : built) {
    if (!layer.contains(target)) continue;
    for (const std::string& link : links)
      if (layer.contains(link)) {
        EXPECT_GT(layer[link], layer[target]) << target << " links " << link;
      }
  }
}

// ---- The screen of a dialogue ----------------------------------------------------

// The page shows the screen after these entries, each typed at its prompt.
struct Dialogue {
  std::string page;
  std::string program;
  std::string shown;  // first line of the block
  std::vector<std::string> entries;
};

TEST(DocumentedDialogue, IsTheScreenAfterTheseEntries) {
  const std::vector<Dialogue> dialogues = {
      {"README.md", SCCALC_PATH, "Проводимость грунта S(См/м) 0.01", {"0.01", "10", "1000", "100"}},
  };
  for (const Dialogue& dialogue : dialogues) {
    SCOPED_TRACE(dialogue.page);
    const std::vector<std::string> shown =
        BlockStartingWith(ReadPage(dialogue.page), dialogue.shown, dialogue.page);
    ASSERT_EQ(shown.size(), dialogue.entries.size() + 8) << "the prompts, the results and the question";
    PtySession s({dialogue.program});
    ASSERT_TRUE(s.Start());
    for (std::size_t i = 0; i < dialogue.entries.size(); ++i) {
      // The prompt is the shown line without its entry.
      const std::string& line = shown[i];
      ASSERT_TRUE(line.ends_with(" " + dialogue.entries[i])) << line;
      ASSERT_TRUE(s.WaitForText(line.substr(0, line.size() - dialogue.entries[i].size() - 1)));
      ASSERT_TRUE(s.Type(dialogue.entries[i] + "\r"));
    }
    ASSERT_TRUE(s.WaitForText(shown.back()));
    // The dialogue starts where the terminal's cursor stood.
    std::vector<std::string> screen;
    for (int row = 0; row < s.Rows(); ++row) screen.push_back(TrimRight(s.Line(row)));
    auto first = std::find(screen.begin(), screen.end(), shown.front());
    ASSERT_NE(first, screen.end()) << s.Dump();
    screen.erase(screen.begin(), first);
    screen.resize(std::min(screen.size(), shown.size()));
    EXPECT_EQ(screen, shown);
    ASSERT_TRUE(s.Type("0"));
    EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  }
}

// ---- Messages quoted in the prose ------------------------------------------------

struct Quote {
  std::string name;
  std::vector<std::string> pages;
  std::string text;     // the line as the pages quote it
  std::string command;  // a run that ends with that line
  bool on_error_stream = false;
  int status = 255;
};

void PrintTo(const Quote& q, std::ostream* os) { *os << q.name; }

class QuotedMessage : public testing::TestWithParam<Quote> {};

TEST_P(QuotedMessage, IsTheLastLineOfARun) {
  const Quote& quote = GetParam();
  for (const std::string& name : quote.pages)
    EXPECT_NE(ReadPage(name).prose.find(quote.text), std::string::npos) << name << " does not quote\n"
                                                                        << quote.text;
  Scratch scratch;
  const PipedResult run = RunShell(scratch, quote.command);
  EXPECT_EQ(run.status, ExitStatus::Exited(quote.status)) << run;
  const std::vector<std::string> lines = SplitLines(quote.on_error_stream ? run.err : run.out);
  ASSERT_FALSE(lines.empty()) << run;
  EXPECT_EQ(lines.back(), quote.text);
}

std::vector<Quote> Quotes() {
  std::vector<Quote> quotes = {
      {"LoadDivisionByZero",
       {"man/loadcalc.1.scd", "man/ru/loadcalc.1.scd", "docs/console.md"},
       "Division by zero in module LOADCALC at address 0003:001B",
       "printf '%s\\n' 0.01 10 0 5 2 100 | loadcalc"},
      {"ShortCircuitDivisionByZero",
       {"man/sccalc.1.scd", "man/ru/sccalc.1.scd"},
       "Division by zero in module SCCALC   at address 0002:0013",
       "printf '%s\\n' 0 10 1000 100 | sccalc"},
      {"UnknownArgument",
       {"docs/console.md"},
       "loadcalc: unknown argument '-x'; see 'loadcalc --help'",
       "loadcalc -x",
       true,
       2},
      {"OutputNotWritten",
       {"docs/console.md"},
       "loadcalc: standard output: No space left on device",
       "printf '%s\\n' 0.01 10 25 5 2 100 0 | loadcalc > /dev/full",
       true,
       1},
      {"NoCrossing",
       {"docs/studies.md"},
       "loadcalc: U stays below 250 from A=10 to A=1000",
       "loadcalc --solve A=10:1000 --limit U=250 S=0.01 R=1 L=25 N=5 P=2",
       true,
       1},
      {"NoColumnL",
       {"docs/studies.md"},
       "loadcalc: sections.csv: no column L (the columns S R L N P A name the inputs)",
       "printf 'S;R;N;P;A\\n1;2;3;4;5\\n' > sections.csv && loadcalc --table sections.csv",
       true,
       2},
  };
#ifdef CABLE_PATH
  quotes.push_back({"NoWindowSystem",
                    {"man/cable.1.scd", "man/ru/cable.1.scd", "docs/cable.md"},
                    "cable: окно не открыть: оконная система недоступна (переменная DISPLAY не задана, "
                    "переменная QT_QPA_PLATFORM не задана)",
                    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM cable",
                    true,
                    1});
#endif
  return quotes;
}

INSTANTIATE_TEST_SUITE_P(Pages, QuotedMessage, testing::ValuesIn(Quotes()),
                         [](const auto& info) { return info.param.name; });

// ---- The examples of --help ------------------------------------------------------

TEST(HelpExample, RunsInEitherLanguage) {
  for (const char* program : {"loadcalc", "sccalc"}) {
    for (const char* lang : {"C.UTF-8", "ru_RU.UTF-8"}) {
      SCOPED_TRACE(std::string(program) + " " + lang);
      Scratch scratch;
      Environment env = ProgramsFirst();
      env.set["LANG"] = lang;
      const PipedResult help = RunShell(scratch, std::string(program) + " --help", env);
      ASSERT_EQ(help.status, ExitStatus::Exited(0)) << help;
      int examples = 0;
      for (const std::string& line : SplitLines(help.out)) {
        if (!line.starts_with(std::string("  ") + program + " ")) continue;
        ++examples;
        const PipedResult run = RunShell(scratch, line.substr(2) + " > cases.csv");
        EXPECT_EQ(run.status, ExitStatus::Exited(0)) << line << "\n" << run;
        EXPECT_TRUE(ReadFile(scratch.dir / "cases.csv").starts_with("S,R,")) << line;
      }
      EXPECT_GE(examples, 1) << help.out;
    }
  }
}

}  // namespace
