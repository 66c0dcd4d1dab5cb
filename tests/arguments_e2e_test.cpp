// The command line of the real programs: --help and --version in the language and
// encoding of the locale, a wrong argument, a help that cannot be written, and
// a help asked for on a terminal, which leaves the terminal as it was.
#include <filesystem>
#include <string>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/pty_session.h"

namespace {

using namespace testsupport;

struct Program {
  std::string name;
  std::string path;
};

std::vector<Program> Programs() {
  std::vector<Program> programs = {{"loadcalc", LOADCALC_PATH}, {"sccalc", SCCALC_PATH}};
#ifdef CABLE_PATH
  programs.push_back({"cable", CABLE_PATH});
#endif
  return programs;
}

// The locale variables of the test's own environment stay out.
Environment Locale(std::map<std::string, std::string> set) {
  Environment env;
  env.unset = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "NO87", "DISPLAY", "WAYLAND_DISPLAY"};
  env.set = std::move(set);
  return env;
}

PipedResult RunWith(const Program& p, std::vector<std::string> args, Environment env,
                    std::string input = {}) {
  PipedOptions o;
  o.argv = {p.path};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = std::move(env);
  o.input.bytes = std::move(input);
  return RunPiped(o);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(Arguments, VersionIsTheProjectsAndStartsNoDialogue) {
  for (const Program& p : Programs()) {
    // NO87 would be written first by a dialogue; the version is all there is.
    PipedResult r = RunWith(p, {"--version"}, Locale({{"NO87", "x"}}), "0.01\n");
    EXPECT_EQ(r.status, ExitStatus::Exited(0)) << p.name << r;
    EXPECT_EQ(r.out, p.name + " " PROJECT_VERSION "\n") << p.name;
    EXPECT_EQ(r.err, "") << p.name;
  }
}

TEST(Arguments, HelpInTheLanguageOfTheLocale) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string first_line;  // with NAME for the program's name
  } cases[] = {
      {{}, "Usage: NAME [OPTION]..."},
      {{{"LANG", "C.UTF-8"}}, "Usage: NAME [OPTION]..."},
      {{{"LANG", "ru_RU.UTF-8"}}, "Использование: NAME [ПАРАМЕТР]..."},
      {{{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "Использование: NAME [ПАРАМЕТР]..."},
      {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, "Usage: NAME [OPTION]..."},
      {{{"LANGUAGE", "ru"}, {"LANG", "en_US.UTF-8"}}, "Использование: NAME [ПАРАМЕТР]..."},
  };
  for (const Program& p : Programs()) {
    for (const Case& c : cases) {
      for (const char* option : {"--help", "-h"}) {
        PipedResult r = RunWith(p, {option}, Locale(c.env));
        std::string expected = c.first_line;
        expected.replace(expected.find("NAME"), 4, p.name);
        EXPECT_EQ(r.status, ExitStatus::Exited(0)) << p.name << r;
        EXPECT_EQ(FirstLine(r.out), expected) << p.name << " " << option;
        EXPECT_NE(r.out.find("man " + p.name + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

TEST(Arguments, WrongArgumentsNameThemselvesOnOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string english;
  } cases[] = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"-x"}, "unknown argument '-x'"},
      {{"1"}, "unknown argument '1'"},
      {{"--", "--help"}, "unknown argument '--help'"},
      {{"--version=2"}, "option '--version' takes no value: '--version=2'"},
  };
  for (const Program& p : Programs()) {
    for (const Case& c : cases) {
      PipedResult r = RunWith(p, c.args, Locale({}), "0.01\n");
      EXPECT_EQ(r.status, ExitStatus::Exited(2)) << p.name << r;
      EXPECT_EQ(r.out, "") << p.name;
      EXPECT_EQ(r.err, p.name + ": " + c.english + "; see '" + p.name + " --help'\n");
    }
    PipedResult ru = RunWith(p, {"--bogus"}, Locale({{"LANG", "ru_RU.UTF-8"}}));
    EXPECT_EQ(ru.err, p.name + ": неизвестный аргумент '--bogus'; см. '" + p.name + " --help'\n");
    EXPECT_EQ(ru.status, ExitStatus::Exited(2));
  }
}

TEST(Arguments, AHelpThatCannotBeWrittenIsAFailure) {
  for (const Program& p : Programs()) {
    PipedOptions o;
    o.argv = {p.path, "--help"};
    o.env = Locale({});
    o.stdout_file = "/dev/full";
    PipedResult r = RunPiped(o);
    EXPECT_EQ(r.status, ExitStatus::Exited(2)) << p.name << r;
    EXPECT_NE(r.err.find(p.name + ": "), std::string::npos) << r.err;
  }
}

// The code page 866 locale is compiled into a private directory; where that cannot
// be done the test is skipped.
TEST(Arguments, HelpInCodePage866) {
  std::string dir = ::testing::TempDir() + "arguments_e2e_locale_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string command = "localedef -f IBM866 -i ru_RU '" + dir + "/ru_RU.IBM866' >/dev/null 2>&1";
  bool made = std::system(command.c_str()) == 0 && std::filesystem::exists(dir + "/ru_RU.IBM866");
  if (made) {
    for (const Program& p : Programs()) {
      PipedResult r = RunWith(p, {"--help"}, Locale({{"LOCPATH", dir}, {"LC_ALL", "ru_RU.IBM866"}}));
      EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
      // "Использование" in code page 866.
      EXPECT_EQ(Escaped(FirstLine(r.out).substr(0, 13)),
                Escaped("\x88\xe1\xaf\xae\xab\xec\xa7\xae\xa2\xa0\xad\xa8\xa5"));
      PipedResult bad = RunWith(p, {"--bogus"}, Locale({{"LOCPATH", dir}, {"LC_ALL", "ru_RU.IBM866"}}));
      EXPECT_NE(bad.err.find("\xad\xa5\xa8\xa7\xa2\xa5\xe1\xe2\xad\xeb\xa9"), std::string::npos)
          << Escaped(bad.err);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (!made) GTEST_SKIP() << "no code page 866 locale can be compiled here (localedef, locales)";
}

// On a terminal the help is plain lines: the dialogue's screen handling is not
// started, and the terminal's settings are as they were.
TEST(Arguments, HelpOnATerminalLeavesItAsItWas) {
  for (const Program& p : Programs()) {
    PtyOptions o;
    o.argv = {p.path, "--help"};
    o.env.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    o.rows = 50;  // the whole help stays on the screen
    PtySession s(o);
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
    EXPECT_EQ(s.Line(1), "Usage: " + p.name + " [OPTION]...");
    EXPECT_EQ(s.Raw().find('\x1b'), std::string::npos) << Escaped(s.Raw());
    termios now = s.TermiosNow(), before = s.TermiosBefore();
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
  }
}

}  // namespace
