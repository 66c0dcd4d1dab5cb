// The command line as plain code: the parse, what the shared options decide, the
// language and encoding of the messages, and the three programs' texts.
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loadcalc.h"
#include "programs.h"
#include "sccalc.h"

namespace cli {
namespace {

// A command with options of every kind, and operands, as later modes will have.
enum TestId : int { kTable = kFirstOwnId, kPlot, kQuiet };
// The last entry has a single-dash name in the long-name field, as the window program's toolkit
// options do. Its id, kQuiet + 1, lies past the enumerators so that it clashes with none of them.
constexpr Option kOptions[] = {
    kHelpOption,
    kVersionOption,
    {kTable, "-t", "--table", "FILE", {"read a table", "читать таблицу"}},
    {kPlot, "", "--plot", "FILE.svg", {"draw a plot", "нарисовать график"}},
    {kQuiet, "-q", "--quiet", "", {"say less", "говорить меньше"}},
    {kQuiet + 1, "", "-display", "NAME", {"a toolkit option", "параметр библиотеки"}},
};
// The final true admits operands, so "x" is an operand for this command.
const Command kWithOperands{"probe",
                            "9.8.7",
                            {"[NAME=VALUE]...", "[ИМЯ=ЗНАЧЕНИЕ]..."},
                            {"Does things.\n", "Делает дела.\n"},
                            kOptions,
                            {"Exit status: 0.\n", "Код: 0.\n"},
                            true};
// The same options without operands: here "x" is an unknown argument. The empty operand text also
// leaves the usage line ending after the options.
const Command kWithout{"probe", "9.8.7", {}, {"Does things.\n", "Делает дела.\n"}, kOptions, {}, false};

// Taking a vector lets the tests write the arguments as a braced list. The views point to string
// literals, so they outlast the call.
Parsed ParseAll(const Command& command, std::vector<std::string_view> args) { return Parse(command, args); }

std::string Summary(const Parsed& parsed) {
  std::string s;
  for (const Given& g : parsed.given) {
    s += std::string(g.option->long_name);
    // The parentheses depend on the option, not on the value, so an empty value stays visible:
    // "--table=" gives "--table() ", while a switch gives only its name.
    if (!g.option->value_name.empty()) s += "(" + g.value + ")";
    s += ' ';
  }
  for (const std::string& o : parsed.operands) s += "[" + o + "] ";
  if (parsed.error) s += "error:" + *parsed.error;
  return s;
}

// Some rules the cases fix: "-" alone is an operand, "--" disappears and turns whatever follows
// into operands, and a value is taken unseen, even when it begins with dashes. A fault keeps what
// was parsed before it and names the argument as typed.
TEST(Parse, OptionsValuesAndOperands) {
  struct Case {
    std::vector<std::string_view> args;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{"--help"}, "--help "},
      {{"-h"}, "--help "},
      {{"--version"}, "--version "},
      {{"--table", "a.txt"}, "--table(a.txt) "},
      {{"--table=a.txt"}, "--table(a.txt) "},
      {{"-t", "a.txt"}, "--table(a.txt) "},
      {{"--table="}, "--table() "},
      {{"--table", "--quiet"}, "--table(--quiet) "},  // a value may look like an option
      {{"--plot", "u.svg", "S=0.01", "-q"}, "--plot(u.svg) --quiet [S=0.01] "},
      {{"-display", ":1"}, "-display(:1) "},
      {{"-display=:1"}, "-display(:1) "},
      {{"-", "x"}, "[-] [x] "},
      {{"--", "--help", "-q"}, "[--help] [-q] "},
      {{"--quiet", "--"}, "--quiet "},
      {{"--bogus"}, "error:--bogus"},
      {{"-x"}, "error:-x"},
      {{"-hq"}, "error:-hq"},      // no clusters of short options
      {{"--hel"}, "error:--hel"},  // nor abbreviations
      {{"--HELP"}, "error:--HELP"},
      {{"-h=1"}, "error:-h=1"},
      {{"--help=yes"}, "error:--help=yes"},
      {{"--table"}, "error:--table"},
      {{"-q", "--bogus", "--help"}, "--quiet error:--bogus"},  // stops at the fault
  };
  for (const Case& c : cases) {
    std::string joined;
    for (auto a : c.args) joined += std::string(a) + " ";
    EXPECT_EQ(Summary(ParseAll(kWithOperands, c.args)), c.expected) << "arguments: " << joined;
  }
}

// Summary shows the faulty argument but not the kind of fault, which decides the wording of the
// message; hence a check for each kind. The last case also shows that an option after an operand
// is still read as an option.
TEST(Parse, FaultKinds) {
  EXPECT_EQ(ParseAll(kWithOperands, {"--bogus"}).fault, Parsed::Fault::kUnknown);
  EXPECT_EQ(ParseAll(kWithOperands, {"--table"}).fault, Parsed::Fault::kMissingValue);
  EXPECT_EQ(ParseAll(kWithOperands, {"--quiet=1"}).fault, Parsed::Fault::kUnwantedValue);
  EXPECT_EQ(ParseAll(kWithOperands, {"x", "--quiet"}).fault, Parsed::Fault::kNone);
}

// Runs Parse and Decide together, as ReadCommandLine does. The first of --help and --version
// settles the outcome, and a fault counts only when it stands before them: "--help --bogus" exits
// with 0, "--bogus --help" with 2.
TEST(Decide, WhatTheProgramDoes) {
  struct Case {
    const Command* command;
    std::vector<std::string_view> args;
    bool run;
    int status;
    std::string out;  // start of the standard output
    std::string err;  // the whole standard error
  } cases[] = {
      {&kWithout, {}, true, 0, "", ""},
      {&kWithout, {"--quiet"}, true, 0, "", ""},
      {&kWithout, {"--version"}, false, 0, "probe 9.8.7\n", ""},
      {&kWithout, {"--help"}, false, 0, "Usage: probe [OPTION]...\n", ""},
      {&kWithout, {"--help", "--bogus"}, false, 0, "Usage:", ""},  // help wins over what follows
      {&kWithout, {"x", "--version"}, false, 0, "probe 9.8.7", ""},
      {&kWithout, {"--version", "--help"}, false, 0, "probe 9.8.7", ""},
      {&kWithout,
       {"--bogus", "--help"},
       false,
       2,
       "",
       "probe: unknown argument '--bogus'; see 'probe --help'\n"},
      {&kWithout, {"x"}, false, 2, "", "probe: unknown argument 'x'; see 'probe --help'\n"},
      {&kWithout, {""}, false, 2, "", "probe: unknown argument ''; see 'probe --help'\n"},
      {&kWithout, {"--table"}, false, 2, "", "probe: option '--table' needs a value; see 'probe --help'\n"},
      {&kWithout,
       {"--quiet=no"},
       false,
       2,
       "",
       "probe: option '--quiet' takes no value: '--quiet=no'; see 'probe --help'\n"},
      {&kWithOperands, {"S=1", "R=2"}, true, 0, "", ""},
      {&kWithOperands, {"--help"}, false, 0, "Usage: probe [OPTION]... [NAME=VALUE]...\n", ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (auto a : c.args) joined += std::string(a) + " ";
    Outcome outcome = Decide(*c.command, Parse(*c.command, c.args), Language::kEnglish);
    EXPECT_EQ(outcome.run, c.run) << joined;
    EXPECT_EQ(outcome.status, c.status) << joined;
    // Only the start is compared, as the whole help has a test of its own. An empty expectation
    // would match any output this way, so the next check asks that both be empty or neither.
    EXPECT_EQ(outcome.out.substr(0, c.out.size()), c.out) << joined;
    EXPECT_EQ(outcome.out.empty(), c.out.empty()) << joined;
    EXPECT_EQ(outcome.err, c.err) << joined;
  }
}

TEST(Decide, ErrorsInRussian) {
  auto err = [](std::vector<std::string_view> args) {
    return Decide(kWithout, Parse(kWithout, args), Language::kRussian).err;
  };
  // The three kinds of fault have a sentence each, and the argument is quoted untranslated. "-q=1"
  // below is not split at its '=', so it counts as an unknown argument rather than as a switch
  // with an unwanted value.
  EXPECT_EQ(err({"--bogus"}), "probe: неизвестный аргумент '--bogus'; см. 'probe --help'\n");
  EXPECT_EQ(err({"--table"}), "probe: параметру '--table' нужно значение; см. 'probe --help'\n");
  EXPECT_EQ(err({"--quiet=1"}),
            "probe: параметр '--quiet' не принимает значения: '--quiet=1'; см. 'probe --help'\n");
  EXPECT_EQ(err({"-q=1"}), "probe: неизвестный аргумент '-q=1'; см. 'probe --help'\n");  // no long option
}

TEST(HelpText, OptionsAlignedUnderOneColumn) {
  // The widest entry sets the column: "      --plot FILE.svg" takes 21, and with two blanks the
  // descriptions start after 23. An option without a short name is indented by 6, so that the long
  // names line up too.
  EXPECT_EQ(HelpText(kWithOperands, Language::kEnglish),
            "Usage: probe [OPTION]... [NAME=VALUE]...\n"
            "Does things.\n"
            "\n"
            "Options:\n"
            "  -h, --help           show this help and exit\n"
            "      --version        show the version and exit\n"
            "  -t, --table FILE     read a table\n"
            "      --plot FILE.svg  draw a plot\n"
            "  -q, --quiet          say less\n"
            "      -display NAME    a toolkit option\n"
            "\n"
            "Exit status: 0.\n");
}

TEST(HelpText, Russian) {
  std::string help = HelpText(kWithout, Language::kRussian);
  // Only the first line is compared; it has no operand part, because this command's operand text
  // is empty.
  EXPECT_EQ(help.substr(0, help.find('\n')), "Использование: probe [ПАРАМЕТР]...");
  EXPECT_NE(help.find("\nПараметры:\n  -h, --help           показать эту справку и выйти\n"),
            std::string::npos)
      << help;
}

// LC_ALL, LC_MESSAGES and LANG are tried in that order, and the first that is set and not empty
// gives the locale. If there is none, or it is C or POSIX, the messages are English and LANGUAGE
// has no say. Otherwise LANGUAGE goes first, by its first entry that is not empty. The language
// code must match as a whole: "rue_UA" is not Russian.
TEST(LanguageOf, AsTheMessageCataloguesChoose) {
  struct Case {
    const char *language, *lc_all, *lc_messages, *lang;
    Language expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, Language::kEnglish},
      {nullptr, nullptr, nullptr, "ru_RU.UTF-8", Language::kRussian},
      {nullptr, nullptr, nullptr, "ru_RU.CP866", Language::kRussian},
      {nullptr, nullptr, nullptr, "ru", Language::kRussian},
      {nullptr, nullptr, nullptr, "ru_UA@euro", Language::kRussian},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", Language::kEnglish},
      {nullptr, nullptr, nullptr, "rue_UA", Language::kEnglish},
      {nullptr, "C", nullptr, "ru_RU.UTF-8", Language::kEnglish},            // LC_ALL first
      {nullptr, "", nullptr, "ru_RU.UTF-8", Language::kRussian},             // empty counts as unset
      {nullptr, nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", Language::kEnglish},  // then LC_MESSAGES
      {nullptr, nullptr, "ru_RU.UTF-8", "C", Language::kRussian},
      {"ru:en", nullptr, nullptr, "en_US.UTF-8", Language::kRussian},    // LANGUAGE wins
      {"::en:ru", nullptr, nullptr, "ru_RU.UTF-8", Language::kEnglish},  // its first entry
      {"", nullptr, nullptr, "ru_RU.UTF-8", Language::kRussian},
      {"ru", nullptr, nullptr, "C", Language::kEnglish},  // but not in C
      {"ru", "POSIX", nullptr, nullptr, Language::kEnglish},
      {"ru", nullptr, nullptr, "C.UTF-8", Language::kEnglish},
      {"ru", nullptr, nullptr, nullptr, Language::kEnglish},
  };
  for (const Case& c : cases) {
    // Appended piece by piece: GCC 12 sees a false overlap in "'" + std::string(s).
    auto show = [](const char* s) {
      // A null pointer must not reach the string's += and is shown as unset; an empty variable
      // shows as '' and so stays distinct from it.
      if (!s) return std::string("unset");
      std::string quoted(1, '\'');
      quoted += s;
      quoted += '\'';
      return quoted;
    };
    EXPECT_EQ(LanguageOf(c.language, c.lc_all, c.lc_messages, c.lang), c.expected)
        << "LANGUAGE=" << show(c.language) << " LC_ALL=" << show(c.lc_all)
        << " LC_MESSAGES=" << show(c.lc_messages) << " LANG=" << show(c.lang);
  }
}

TEST(EncodingOf, CodePage866OrUtf8) {
  EXPECT_EQ(EncodingOf("CP866"), console::Encoding::Cp866);
  EXPECT_EQ(EncodingOf("IBM866"), console::Encoding::Cp866);
  EXPECT_EQ(EncodingOf("UTF-8"), console::Encoding::Utf8);
  // The C locale's name for ASCII under glibc: a codeset other than the code page 866 names falls
  // to UTF-8.
  EXPECT_EQ(EncodingOf("ANSI_X3.4-1968"), console::Encoding::Utf8);
  EXPECT_EQ(Encode("Ток I", console::Encoding::Cp866), "\x92\xAE\xAA I");
  EXPECT_EQ(Encode("Ток I", console::Encoding::Utf8), "Ток I");
}

// The three programs' texts fit an 80-column terminal without wrapping, and code page 866 holds
// every character of them.
TEST(Programs, TextsFitTheTerminalAndTheCodePage) {
  // These calls make the static commands with the real calculators, so the input names and
  // examples spliced into the help are measured as well.
  for (const Command* command :
       {&LoadcalcCommand(loadcalc::kCalculator), &SccalcCommand(sccalc::kCalculator), &CableCommand()}) {
    for (Language language : {Language::kEnglish, Language::kRussian}) {
      std::string help = HelpText(*command, language);
      // There and back again: a character that code page 866 lacks cannot return as itself, so the
      // comparison below finds it.
      std::string back = console::Cp866ToUtf8(Encode(help, console::Encoding::Cp866), false);
      EXPECT_EQ(back, help) << command->program;
      std::size_t start = 0;
      while (start < help.size()) {
        std::size_t end = help.find('\n', start);
        // An ASSERT, not an EXPECT, because the loop cannot go on without a line end: npos + 1 is
        // 0, and the search would start again from the top for ever.
        ASSERT_NE(end, std::string::npos) << "the help ends in a line end";
        std::string line = help.substr(start, end - start);
        std::size_t columns = 0;
        // Counts characters, not bytes, by passing over UTF-8 continuation bytes, whose top bits
        // are 10. "Ток" has 6 bytes but 3 columns: D0 & C0 is C0 and counts, A2 & C0 is 80 and
        // does not.
        for (char ch : line) columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        EXPECT_LE(columns, 79u) << command->program << ": " << line;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << command->program << ": trailing blank: " << line;
        start = end + 1;
      }
#ifdef _WIN32
      // No man on Windows: the read-me and the manual as text beside the program.
      const std::string manual = language == Language::kRussian
                                     ? "README.txt и manual\\" + std::string(command->program) + "-ru.txt"
                                     : "README.txt and manual\\" + std::string(command->program) + "-en.txt";
      EXPECT_NE(help.find(manual), std::string::npos) << help;
#else
      EXPECT_NE(help.find("man " + std::string(command->program)), std::string::npos);
#endif
      EXPECT_NE(help.find("--version"), std::string::npos);
    }
    // PROJECT_VERSION must be a string literal, as it is joined to the line end at compile time.
    EXPECT_EQ(VersionText(*command), std::string(command->program) + " " PROJECT_VERSION "\n");
    // The console programs take a sweep's NAME=VALUE; the window takes nothing.
    EXPECT_EQ(command->takes_operands, command != &CableCommand()) << command->program;
  }
}

}  // namespace
}  // namespace cli
