// The calculators driven through pipes that stay open, and through descriptors
// that a parent set up its own way: a line is acted on when its end arrives, a
// slow or non-blocking reader still gets every byte, a non-blocking input is
// waited for without spinning, and a file shared by two runs is read by each of
// them up to where it stopped.
#include <fcntl.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cp866.h"
#include "support/compiled_locale.h"
#include "support/dialogue.h"
#include "support/live_pipe.h"
#include "support/process.h"

namespace testsupport {
namespace {

using namespace dialogue;

const std::string kS(kPromptS), kR(kPromptR), kI(kPromptI), kA(kPromptA), kQ(kQuestion);

// One pass of sccalc with the worked example S = 0.01, R = 10, I = 1000, A = 100,
// without the line ends of its entries.
const std::vector<std::string> kPass = {"0.01", "10", "1000", "100"};
const std::string kResults =
    "Взаимная индуктивность M = 4.795791E-04 (Гн/км)\n"
    "Опасное напряжение для кабеля без металлической оболочки и брони U = 753.3228 \n(B)\n"
    "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 527.326 \n(B)\n"
    "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 225.9969 \n(B)\n"
    "\a" +
    kQ;
const std::string kPassOut = kS + "0.01\n" + kR + "10\n" + kI + "1000\n" + kA + "100\n" + kResults;

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/calc_stream_" + std::to_string(getpid()) + "_" + name;
}

// --- A line is acted on when its end arrives ---------------------------------------------------

// All lines at once and the pipe left open: the program ends at the answer 0,
// without waiting for more input or for the pipe to close.
TEST(LivePipe, EndsAtTheAnswerWhileThePipeStaysOpen) {
  LivePipe p({.argv = {SCCALC_PATH}});
  ASSERT_TRUE(p.Start()) << p.error();
  ASSERT_TRUE(p.Write("0.01\r10\r1000\r100\r0\r"));
  EXPECT_EQ(p.WaitForExit(), ExitStatus::Exited(0)) << Escaped(p.output());
  EXPECT_EQ(p.output(), kPassOut);
}

struct LineEndCase {
  const char* name;
  const char* eol;
};

class LineByLine : public ::testing::TestWithParam<LineEndCase> {};

// A script that writes one line and waits for the next prompt. The answer is taken
// from its first character; the rest of the answer's line, and an LF after a CR,
// are skipped when the next line is read.
TEST_P(LineByLine, EachPromptFollowsItsLine) {
  const std::string eol = GetParam().eol;
  LivePipe p({.argv = {SCCALC_PATH}});
  ASSERT_TRUE(p.Start()) << p.error();
  // With CR LF the CR alone ends the line, and its LF goes with the next write.
  const std::string now = eol == "\r\n" ? "\r" : eol;
  const std::string later = eol == "\r\n" ? "\n" : "";
  const std::string prompts[] = {kR, kI, kA};
  std::string pending;
  for (std::size_t pass = 1; pass <= 2; ++pass) {
    for (std::size_t i = 0; i < kPass.size(); ++i) {
      ASSERT_TRUE(p.Write(pending + kPass[i] + now));
      pending = later;
      if (i + 1 < kPass.size()) {
        ASSERT_TRUE(p.WaitForText(prompts[i], pass))
            << "pass " << pass << ", after " << kPass[i] << ": " << Escaped(p.output());
      }
    }
    ASSERT_TRUE(p.WaitForText(kQ, pass)) << Escaped(p.output());
    // The answer without its line end: the next pass starts at once, and the rest
    // of the answer's line comes with the next write.
    ASSERT_TRUE(p.Write(pending + (pass == 1 ? "1" : "0")));
    pending = " more of the answer's line" + eol;
    if (pass == 1) {
      ASSERT_TRUE(p.WaitForText(kS, 2)) << Escaped(p.output());
    }
  }
  EXPECT_EQ(p.WaitForExit(), ExitStatus::Exited(0)) << Escaped(p.output());
  EXPECT_EQ(p.output(), kPassOut + kPassOut);
}

INSTANTIATE_TEST_SUITE_P(Ends, LineByLine,
                         ::testing::Values(LineEndCase{"Cr", "\r"}, LineEndCase{"Lf", "\n"},
                                           LineEndCase{"CrLf", "\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line that ends in a Cyrillic letter: the letter is complete with its own two
// bytes, and the line end after it is acted on at once.
TEST(LivePipe, LineEndingInACyrillicLetter) {
  LivePipe p({.argv = {SCCALC_PATH}});
  ASSERT_TRUE(p.Start()) << p.error();
  ASSERT_TRUE(p.Write("5ж\r"));
  ASSERT_TRUE(p.WaitForText(kS, 2)) << Escaped(p.output());
  EXPECT_EQ(p.output(), kS + "5ж\n\nRedo from start\n" + kS);
  // A letter whose two bytes arrive apart is still one letter.
  ASSERT_TRUE(p.Write("\xd0"));
  ASSERT_TRUE(p.Write("\xb6\n"));
  ASSERT_TRUE(p.WaitForText(kS, 3)) << Escaped(p.output());
  EXPECT_EQ(p.output(), kS + "5ж\n\nRedo from start\n" + kS + "ж\n\nRedo from start\n" + kS);
}

// --- Standard output that is slow, non-blocking or gone --------------------------------------

std::string Passes(int n) {
  std::string input;
  for (int i = 0; i < n; ++i) {
    for (const std::string& v : kPass) input += v + "\n";
    input += i + 1 < n ? "1\n" : "0\n";
  }
  return input;
}

// A parent that set O_NONBLOCK on the pipe and reads it in small bites: when the
// pipe is full the program waits and goes on, and nothing is lost.
TEST(NonBlockingOutput, EveryByteReachesASlowReader) {
  constexpr int kPasses = 3000;
  LivePipe p({.argv = {SCCALC_PATH}, .nonblocking_stdout = true, .stdout_pipe_size = 4096});
  ASSERT_TRUE(p.Start()) << p.error();
  ASSERT_TRUE(p.Write(Passes(kPasses)));
  p.CloseInput();
  while (p.ReadSome(4096) > 0) {}
  EXPECT_EQ(p.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(Count(p.output(), kQ), static_cast<std::size_t>(kPasses));
  std::string all;
  for (int i = 0; i < kPasses; ++i) all += kPassOut;
  EXPECT_TRUE(p.output() == all) << "output of " << p.output().size() << " bytes, expected " << all.size();
}

// A destination that fails for real: the run goes on to its end as if the output
// had been written, and then exits with status 1. A reader that stopped reading
// chose to: that run ends as it would have.
TEST(FailingOutput, FullDevice) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  LivePipe p({.argv = {SCCALC_PATH}, .stdout_fd = full});
  ASSERT_TRUE(p.Start()) << p.error();
  close(full);
  ASSERT_TRUE(p.Write(Passes(200)));
  p.CloseInput();
  EXPECT_EQ(p.WaitForExit(), ExitStatus::Exited(1));
}

// The end reports the failure in one line on standard error, whatever the number of
// writes that failed, after a normal end, a break and a fatal error alike.
TEST(FailingOutput, OneLineOnStandardError) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const std::string pass = "0.01\n10\n1000\n100\n";
  const std::string many = [&] {
    std::string passes;
    for (int i = 0; i < 2000; ++i) passes += pass + "1\n";
    return passes;
  }();
  for (const std::string& input :
       {many + pass + "0\n", pass + "1\n0.01\x03", pass + "1\n0\n10\n1000\n100\n"}) {
    PipedOptions o;
    o.argv = {SCCALC_PATH};
    o.input.bytes = input;
    o.stdout_file = "/dev/full";
    PipedResult r = RunPiped(o);
    EXPECT_EQ(r.status, ExitStatus::Exited(1)) << r;
    EXPECT_EQ(r.err, std::string("sccalc: standard output: ") + std::strerror(ENOSPC) + "\n") << r;
  }
}

// The C library's text for an error in a locale compiled into `locpath`, in UTF-8:
// what its catalogue says in that locale's language. Asked in a child of its own,
// since the library keeps what it loads for a locale as long as the process lives.
std::string SystemText(int error, const std::string& locale, const std::string& locpath) {
  int fds[2];
  if (pipe(fds) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    setenv("LOCPATH", locpath.c_str(), 1);
    const char* text = std::strerror(error);
    if (locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr)) {
      locale_t user = newlocale(LC_MESSAGES_MASK, locale.c_str(), utf8);
      text = strerror_l(error, user ? user : utf8);
    }
    _exit(write(fds[1], text, std::strlen(text)) < 0 ? 1 : 0);
  }
  close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "(not asked)";
}

// The line speaks the language of the other messages, in the locale's encoding,
// and the system's text in it is the system's own in that language, where the
// system has it.
TEST(FailingOutput, TheLineIsInTheUsersLanguage) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const CompiledLocale utf8("ru_RU.UTF-8", "ru_RU", "UTF-8");
  const CompiledLocale cp866("ru_RU.IBM866", "ru_RU", "IBM866");
  const struct {
    const char* variable;
    const char* locale;
    const CompiledLocale* compiled;
    std::string says;
  } cases[] = {
      {"LANG", "C.UTF-8", nullptr, "standard output"},
      {"LANG", "ru_RU.UTF-8", &utf8, "стандартный вывод"},
      {"LC_ALL", "ru_RU.IBM866", &cp866, "стандартный вывод"},
  };
  std::string missing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    if (c.compiled && !c.compiled->made()) {
      missing += std::string(" ") + c.locale;
      continue;
    }
    const std::string locpath = c.compiled ? c.compiled->dir() : "";
    PipedOptions o;
    o.argv = {SCCALC_PATH};
    o.input.bytes = "0.01\n10\n1000\n100\n0\n";
    o.stdout_file = "/dev/full";
    o.env = {{{c.variable, c.locale}, {"LOCPATH", locpath}}, {"LC_MESSAGES", "LANGUAGE"}};
    if (std::string(c.variable) == "LANG") o.env.unset.push_back("LC_ALL");
    PipedResult r = RunPiped(o);
    EXPECT_EQ(r.status, ExitStatus::Exited(1)) << r;
    const std::string text = SystemText(ENOSPC, c.locale, locpath);
    const std::string err = c.compiled == &cp866 ? console::Cp866ToUtf8(r.err, false) : r.err;
    EXPECT_EQ(err, "sccalc: " + c.says + ": " + text + "\n") << r;
    // Where the C library has Russian messages, the system's text is Russian too.
    if (c.compiled && std::filesystem::exists("/usr/share/locale/ru/LC_MESSAGES/libc.mo")) {
      EXPECT_NE(text, std::strerror(ENOSPC));
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "localedef cannot compile" << missing << " here (locales)";
}

TEST(FailingOutput, ReaderGone) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  LivePipe p({.argv = {SCCALC_PATH}, .stdout_fd = fds[1]});
  ASSERT_TRUE(p.Start()) << p.error();
  close(fds[1]);
  ASSERT_TRUE(p.Write(Passes(200)));
  p.CloseInput();
  EXPECT_EQ(p.WaitForExit(), ExitStatus::Exited(0));
}

// --- Standard input that is non-blocking -----------------------------------------------------

// The state letter of /proc/PID/stat: S while blocked in a wait, R while running.
char ProcessState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close_paren = text.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= text.size() ? '?' : text[close_paren + 2];
}

// Nothing to read on a non-blocking pipe: the program sleeps until there is. A
// program that spins on EAGAIN is never seen sleeping.
TEST(NonBlockingInput, WaitsWithoutSpinning) {
  LivePipe p({.argv = {SCCALC_PATH}, .nonblocking_stdin = true});
  ASSERT_TRUE(p.Start()) << p.error();
  ASSERT_TRUE(p.Write("0.01\n"));
  ASSERT_TRUE(p.WaitForText(kR)) << Escaped(p.output());
  bool slept = false;
  p.WaitForOutput([&](const std::string&) { return slept = ProcessState(p.pid()) == 'S'; });
  EXPECT_TRUE(slept) << "the program never slept while its input was empty";
  ASSERT_TRUE(p.Write("10\n1000\n100\n0\n"));
  EXPECT_EQ(p.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(p.output(), kPassOut);
}

// --- A file that runs share -------------------------------------------------------------------

std::string ReadRest(int fd) {
  std::string rest;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    rest.append(buffer, static_cast<std::size_t>(n));
  return rest;
}

class SharedFile : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path_.c_str()); }
  // The file with `content`, open for reading from its start.
  int Open(const std::string& content) {
    std::ofstream(path_, std::ios::binary) << content;
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
  }
  std::string path_ = TempPath("shared");
};

// { sccalc > first.out; sccalc > second.out; } < two-runs.txt
TEST_F(SharedFile, TwoRunsOneAfterTheOther) {
  const std::string run1 = "0.01\n10\n1000\n100\n0\n";
  const std::string run2 = "0.01\r\n10\r\n1000\r\n100\r\n1\r\n0.01\r\n10\r\n1000\r\n100\r\n0\r\n";
  int fd = Open(run1 + run2);
  {
    LivePipe first({.argv = {SCCALC_PATH}, .stdin_fd = fd});
    ASSERT_TRUE(first.Start()) << first.error();
    EXPECT_EQ(first.WaitForExit(), ExitStatus::Exited(0));
    EXPECT_EQ(first.output(), kPassOut);
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(run1.size()));
  {
    LivePipe second({.argv = {SCCALC_PATH}, .stdin_fd = fd});
    ASSERT_TRUE(second.Start()) << second.error();
    EXPECT_EQ(second.WaitForExit(), ExitStatus::Exited(0));
    EXPECT_EQ(second.output(), kPassOut + kPassOut);
  }
  EXPECT_EQ(ReadRest(fd), "");
  close(fd);
}

struct RestCase {
  const char* name;
  std::string used;  // what the run takes
  int status;
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class WhatARunLeaves : public SharedFile, public ::testing::WithParamInterface<RestCase> {};

// { loadcalc > /dev/null; cat; } < file: cat shows what the run did not use.
TEST_P(WhatARunLeaves, ForTheNextReader) {
  const RestCase& c = GetParam();
  const std::string rest = "the rest\nof the file\n";
  int fd = Open(c.used + rest);
  {
    LivePipe p({.argv = {LOADCALC_PATH}, .stdin_fd = fd});
    ASSERT_TRUE(p.Start()) << p.error();
    EXPECT_EQ(p.WaitForExit(), ExitStatus::Exited(c.status)) << Escaped(p.output());
  }
  EXPECT_EQ(ReadRest(fd), rest);
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WhatARunLeaves,
    ::testing::Values(RestCase{"AnswerZero", "0.01\n10\n25\n5\n2\n100\n0\n", 0},
                      RestCase{"AnswerZeroCrLf", "0.01\r\n10\r\n25\r\n5\r\n2\r\n100\r\n0\r\n", 0},
                      RestCase{"AnswerZeroCr", "0.01\r10\r25\r5\r2\r100\r0\r", 0},
                      // The answer is the line's first character; the whole line is used.
                      RestCase{"AnswerLineWithMore", "0.01\n10\n25\n5\n2\n100\n0 and more\n", 0},
                      RestCase{"TwoPasses", "0.01\n10\n25\n5\n2\n100\n1\n0.05\n5\n30\n10\n3\n50\n0\n", 0},
                      // L = 0: the run ends after the entry of A, its line used up to its end.
                      RestCase{"FatalError", "0.01\n10\n0\n5\n2\n100\r\n", 255},
                      // Byte 3: the run uses the input up to the break.
                      RestCase{"Break", "0.01\n1\x03", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testsupport
