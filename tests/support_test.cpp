// The harness checked against a probe whose behaviour is known: if these pass,
// a failing end-to-end test points at the program, not at the harness.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/pty_session.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// The probe's path becomes argv[0] and each action one argument after it; the tests count on the
// probe doing them in that order. The other options keep their defaults, so a test changes only
// the ones it is about before it hands them to a PtySession.
PtyOptions Probe(std::vector<std::string> actions) {
  PtyOptions o;
  o.argv = {PTY_PROBE_PATH};
  o.argv.insert(o.argv.end(), actions.begin(), actions.end());
  return o;
}

// The same command line as Probe() builds, but as a bare vector for RunPiped, which has no
// terminal to set up.
std::vector<std::string> ProbeArgv(std::vector<std::string> actions) {
  std::vector<std::string> argv = {PTY_PROBE_PATH};
  argv.insert(argv.end(), actions.begin(), actions.end());
  return argv;
}

// The process id keeps test processes running side by side out of each other's files. Within one
// process only `name` tells the files apart, so each test must pick names of its own: "in" and
// "out" in one, "pin" and "pout" in the other.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "support_test_" + std::to_string(getpid()) + "_" + name;
}

// --- The screen ----------------------------------------------------------------

TEST(PtyScreen, RendersCyrillicAndPlacesTheCursor) {
  PtySession s(Probe({"print:Привет, мир", "goto:5,10", "print:Ж", "wait"}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText("Ж"));
  EXPECT_EQ(s.Line(1), "Привет, мир");
  // goto:5,10 means row 5, column 10, counted from 1, so nine blanks come before the letter. The
  // letter takes two bytes in UTF-8 but one column, which leaves the cursor at column 11.
  EXPECT_EQ(s.Line(5), "         Ж");
  EXPECT_EQ(s.Line(2), "");
  EXPECT_EQ(s.Cursor(), (CursorPos{5, 11}));
  EXPECT_EQ(s.Screen().size(), 25u);
  EXPECT_EQ(s.Rows(), 25);
  EXPECT_EQ(s.Cols(), 80);
}

TEST(PtyScreen, CountsBellsAndBytes) {
  PtySession s(Probe({"print:a", "bell", "bell", "print:b", "exit:0"}));
  ASSERT_TRUE(s.Start());
  // The counts below are exact, so they are read only once the program has ended and nothing more
  // can arrive.
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Bells(), 2);
  EXPECT_EQ(s.Line(1), "ab");
  // Four bytes: a, two bells, b. Offsets count from 0, so three bytes follow offset 1 and only "b"
  // follows offset 3. The bells take no column, hence "ab" on the screen.
  EXPECT_EQ(s.Raw(), "a\a\ab");
  EXPECT_EQ(s.BytesSince(1), 3u);
  EXPECT_EQ(s.RawSince(3), "b");
}

TEST(PtyScreen, FollowsCursorShapeVisibilityAndScrollingRegion) {
  // The "key" action holds the probe between two groups of settings, so that the first group can
  // be checked before the second replaces it. The doubled backslash passes \e to the probe as
  // text, and the probe makes the escape byte of it.
  PtySession s(Probe({"raw", "shape:4", "hide", "region:1,24", "print:one", "key", "shape:2", "show",
                      "print:\\e[r", "print:two", "wait"}));
  // The screen has its state before any program runs: a visible cursor and a region of all 25
  // rows.
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Region(), (ScrollRegion{1, 25}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText("one"));
  // In the terminal's numbering of shapes 4 is a steady underline and 2 a steady block, so neither
  // may blink.
  EXPECT_EQ(s.Shape(), CursorShape::kUnderline);
  EXPECT_FALSE(s.CursorBlink());
  EXPECT_FALSE(s.CursorVisible());
  EXPECT_EQ(s.Region(), (ScrollRegion{1, 24}));
  ASSERT_TRUE(s.Type("k"));
  ASSERT_TRUE(s.WaitForText("two"));
  EXPECT_EQ(s.Shape(), CursorShape::kBlock);
  EXPECT_FALSE(s.CursorBlink());
  EXPECT_TRUE(s.CursorVisible());
  // ESC [ r without numbers sets the region back to the whole screen, from 1,24 to 1,25.
  EXPECT_EQ(s.Region(), (ScrollRegion{1, 25}));
}

TEST(PtyScreen, KeepsWhatScrollsOffTheTop) {
  PtySession s(Probe({"lines:30", "exit:0"}));
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  ASSERT_EQ(s.Scrollback().size(), 6u);  // 30 lines and the empty last one on 25 rows
  EXPECT_EQ(s.Scrollback()[0], "line 1");
  EXPECT_EQ(s.Line(1), "line 7");
  EXPECT_EQ(s.Line(24), "line 30");
}

// --- The terminal's replies and the cursor at start ------------------------------

struct StartCase {
  const char* name;
  const char* fed;     // what the screen held before the program started
  const char* answer;  // what the cursor position report says
};

// Makes GoogleTest print the case's name in its messages; without it the parameter would be shown
// as raw bytes or pointers.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class PtyCursorAtStart : public ::testing::TestWithParam<StartCase> {};

// The text is fed before Start(), so the cursor is already in place when the probe asks where it
// is. The probe goes raw first: in line mode the reply, which has no line end, would not reach its
// read.
TEST_P(PtyCursorAtStart, AnswersThePositionReport) {
  PtySession s(Probe({"raw", "cpr", "exit:0"}));
  s.Feed(GetParam().fed);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText(GetParam().answer));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  // The request must be among the bytes the program wrote, which shows that the answer came from
  // asking.
  EXPECT_NE(s.Raw().find("\x1b[6n"), std::string::npos);
}

// AfterText: two line ends lead to row 3 and "abc" moves the cursor to column 4. AfterCyrillic:
// three letters are six bytes but three columns, so the report says 10;4 and not 10;7.
INSTANTIATE_TEST_SUITE_P(Cases, PtyCursorAtStart,
                         ::testing::Values(StartCase{"Home", "", "cpr=1;1"},
                                           StartCase{"BottomLine", "\x1b[25;1H", "cpr=25;1"},
                                           StartCase{"AfterText", "one\r\ntwo\r\nabc", "cpr=3;4"},
                                           StartCase{"AfterCyrillic", "\x1b[10;1HЖЖЖ", "cpr=10;4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtyCursorAtStart, KeysTypedBeforeTheReplyArriveFirst) {
  PtySession s(Probe({"raw", "print:ready\\r\\n", "key", "cpr", "exit:0"}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText("ready"));
  // "a" lets the probe ask; "b" is already queued when the terminal answers,
  // since nothing pumps between the two.
  ASSERT_TRUE(s.Type("ab"));
  ASSERT_TRUE(s.WaitForText("cpr="));
  EXPECT_EQ(s.Line(2), "key=61");
  EXPECT_EQ(s.Line(3), "cpr=3;1 ahead=62");
}

// --- Keys, terminal settings, exit status -------------------------------------------

TEST(PtyTermios, RawModeRestoredCompareEqual) {
  PtySession s(Probe({"raw", "print:ready\\r\\n", "key", "restore", "exit:3"}));
  ASSERT_TRUE(s.Start());
  // "ready" is printed after the switch to raw mode, so once it shows, the settings read next are
  // surely the raw ones.
  ASSERT_TRUE(s.WaitForText("ready"));
  EXPECT_FALSE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  ASSERT_TRUE(s.Type("q"));
  ASSERT_TRUE(s.WaitForText("key=71"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(3));
  // The settings can still be read after the program has ended, which is what lets a test check
  // what it left behind.
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  // With IUTF8 the terminal's own line editing erases a whole UTF-8 character, not its last byte.
  EXPECT_TRUE(s.TermiosBefore().c_iflag & IUTF8);
}

TEST(PtyTermios, RawModeLeftBehindIsNamed) {
  PtySession s(Probe({"raw", "exit:0"}));
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  ::testing::AssertionResult same = SameTermios(s.TermiosBefore(), s.TermiosNow());
  // Comparing is not enough: the message must name the flags that differ, a minus marking those
  // that are now off, so that a failing test tells what the program forgot to restore.
  ASSERT_FALSE(same);
  std::string message = same.message();
  EXPECT_NE(message.find("-ICANON"), std::string::npos) << message;
  EXPECT_NE(message.find("-ECHO"), std::string::npos) << message;
  EXPECT_NE(message.find("-ISIG"), std::string::npos) << message;
}

TEST(PtyTermios, SettingsCanBeAdjustedBeforeStart) {
  PtyOptions o = Probe({"exit:0"});
  // The change is made before the program starts and is part of TermiosBefore(), so a later
  // comparison does not take it for the program's doing.
  o.adjust_termios = [](termios& t) { t.c_cc[VINTR] = 0x01; };
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.TermiosBefore().c_cc[VINTR], 0x01);
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
}

TEST(PtyProcess, ExitStatusesPassThrough) {
  // 0 and 255 are the ends of the range an exit status has, eight bits without a sign.
  for (int code : {0, 1, 255}) {
    PtySession s(Probe({"exit:" + std::to_string(code)}));
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(code));
  }
}

TEST(PtyProcess, TypingAfterTheEndFails) {
  PtySession s(Probe({"exit:0"}));
  ASSERT_TRUE(s.Start());
  ASSERT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_FALSE(s.Type("late"));
}

TEST(PtyProcess, ProgramsAreFoundInPath) {
  // "sh" has no slash, so it has to be looked up in PATH.
  PtySession s(std::vector<std::string>{"sh", "-c", "printf 'from sh'; exit 7"});
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(7));
  EXPECT_EQ(s.Line(1), "from sh");
}

// The failure has to come out of Start() itself, with the path in its message, and not later as an
// odd exit status of a child that never became the program.
TEST(PtyProcess, AMissingProgramFailsToStart) {
  PtySession s(std::vector<std::string>{"/nonexistent/program"});
  ::testing::AssertionResult started = s.Start();
  EXPECT_FALSE(started);
  EXPECT_NE(std::string(started.message()).find("/nonexistent/program"), std::string::npos);
}

struct SignalCase {
  const char* name;
  const char* keys;  // typed, or empty to send the signal
  int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class PtySignals : public ::testing::TestWithParam<SignalCase> {};

// The probe is not told to go raw, so the terminal still turns its signal characters into signals:
// byte 0x03 into SIGINT and 0x1c into SIGQUIT. "waiting" is awaited first so that the signal finds
// the probe itself running.
TEST_P(PtySignals, ReachTheProgram) {
  PtySession s(Probe({"print:waiting", "wait"}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText("waiting"));
  if (*GetParam().keys) {
    ASSERT_TRUE(s.Type(GetParam().keys));  // the terminal's own signal characters
  } else {
    ASSERT_TRUE(s.Signal(GetParam().sig));
  }
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Signaled(GetParam().sig));
}

INSTANTIATE_TEST_SUITE_P(Cases, PtySignals,
                         ::testing::Values(SignalCase{"Term", "", SIGTERM}, SignalCase{"Hup", "", SIGHUP},
                                           SignalCase{"CtrlC", "\x03", SIGINT},
                                           SignalCase{"CtrlBackslash", "\x1c", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtyProcess, StopsAndContinues) {
  PtySession s(Probe({"print:ready", "key", "exit:0"}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText("ready"));
  // SIGSTOP cannot be caught, so this stop needs nothing from the probe, unlike the SIGTSTP of the
  // next test.
  ASSERT_TRUE(s.Signal(SIGSTOP));
  ASSERT_TRUE(s.WaitForStop());
  ASSERT_TRUE(s.Signal(SIGCONT));
  // The terminal is in line mode here, where a read returns only when a line is complete; Enter
  // completes it.
  ASSERT_TRUE(s.Type("\r"));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
}

// On SIGTSTP the probe is expected to put the terminal back, say "stopping" and stop; on SIGCONT
// to take raw mode again and say "continued". Each comparison of the settings comes after the wait
// that shows its step is done, or it would race with the probe.
TEST(PtyProcess, JobControlStopsOnTstpAndResumes) {
  PtyOptions o = Probe({"raw", "tstp", "print:ready\\r\\n", "wait"});
  o.job_control = true;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText("ready"));
  EXPECT_FALSE(SameTermios(s.TermiosBefore(), s.TermiosNow()));
  ASSERT_TRUE(s.Signal(SIGTSTP));
  ASSERT_TRUE(s.WaitForStop());
  ASSERT_TRUE(s.WaitForText("stopping"));
  EXPECT_TRUE(SameTermios(s.TermiosBefore(), s.TermiosNow()));  // the terminal while stopped
  ASSERT_TRUE(s.Signal(SIGCONT));
  ASSERT_TRUE(s.WaitForText("continued"));
  EXPECT_FALSE(SameTermios(s.TermiosBefore(), s.TermiosNow()));  // raw mode taken again
  // After "wait" the probe has no action left that would end it, so the test has to.
  ASSERT_TRUE(s.Signal(SIGTERM));
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Signaled(SIGTERM));
}

// With job control on, the status must still be the probe's own, and both its streams must still
// be the terminal.
TEST(PtyProcess, JobControlPassesTheExitStatusOn) {
  PtyOptions o = Probe({"streams", "exit:42"});
  o.job_control = true;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(42));
  EXPECT_EQ(s.Line(1), "stdin=tty stdout=tty");
}

TEST(PtyProcess, ResizeReachesTheProgram) {
  PtySession s(Probe({"raw", "size", "key", "size", "exit:0"}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText("size=25x80"));
  s.Resize(30, 100);
  // The key lets the probe ask for the size a second time. Without this hold it might ask before
  // the resize and report 25x80 again.
  ASSERT_TRUE(s.Type("k"));
  ASSERT_TRUE(s.WaitForText("size=30x100"));
  // The session's own screen has to grow with the terminal.
  EXPECT_EQ(s.Screen().size(), 30u);
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
}

TEST(PtyProcess, EnvironmentHasTheDefaultsAndTheTestsOwn) {
  PtyOptions o = Probe({"env:TERM", "env:LANG", "env:NO87", "env:LC_ALL", "exit:0"});
  // The leading blanks are part of the value and must arrive unchanged.
  o.env.set["NO87"] = "  no coprocessor";
  o.env.set["LC_ALL"] = "C";
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Line(1), "TERM=xterm-256color");
  EXPECT_EQ(s.Line(2), "LANG=C.UTF-8");
  EXPECT_EQ(s.Line(3), "NO87=  no coprocessor");
  EXPECT_EQ(s.Line(4), "LC_ALL=C");

  // Removing a default is a different thing from replacing it, so a second session checks that
  // TERM is really absent.
  PtyOptions bare = Probe({"env:TERM", "exit:0"});
  bare.env.unset = {"TERM"};
  PtySession t(bare);
  ASSERT_TRUE(t.Start());
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(t.Line(1), "TERM unset");
}

// --- Redirected streams beside the terminal ------------------------------------------

TEST(PtyStreams, StdinFromAPipe) {
  // "cat" reads to the end of its input, so "exit:0" is reached only if the harness closes the
  // pipe after the last byte.
  PtyOptions o = Probe({"streams", "cat", "exit:0"});
  o.stdin_mode = Stream::kPipe;
  o.stdin_bytes = "typed\r\nahead";
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  EXPECT_EQ(s.Line(1), "stdin=pipe stdout=tty");
  EXPECT_EQ(s.Line(2), "typed");
  EXPECT_EQ(s.Line(3), "ahead");
}

TEST(PtyStreams, StdoutIntoAPipeLeavesTheScreenBlank) {
  PtyOptions o = Probe({"streams", "stderr:on the screen", "exit:0"});
  o.stdout_mode = Stream::kPipe;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  // No terminal stands behind the pipe to add a CR, so the CR LF is the probe's own. The standard
  // error still goes to the terminal, and it alone shows there.
  EXPECT_EQ(s.Stdout(), "stdin=tty stdout=pipe\r\n");
  EXPECT_EQ(s.Line(1), "on the screen");
}

TEST(PtyStreams, StdinAndStdoutFiles) {
  std::string in = TempPath("in"), out = TempPath("out");
  // The unnamed stream is closed at the end of this statement, so the bytes are in the file before
  // the probe opens it.
  std::ofstream(in) << "from a file";
  PtyOptions o = Probe({"cat", "streams", "exit:0"});
  o.stdin_mode = Stream::kFile;
  o.stdin_file = in;
  o.stdout_mode = Stream::kFile;
  o.stdout_file = out;
  PtySession s(o);
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.WaitForExit(), ExitStatus::Exited(0));
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  // The input has no line end, so the report follows it directly on the same line.
  EXPECT_EQ(got.str(), "from a filestdin=file stdout=file\r\n");
  unlink(in.c_str());
  unlink(out.c_str());
}

// --- Waits fail clearly and in time --------------------------------------------------

TEST(PtyWaits, TimeoutNamesWhatWasAwaitedAndShowsTheScreen) {
  PtySession s(Probe({"print:something else", "wait"}));
  ASSERT_TRUE(s.Start());
  auto start = std::chrono::steady_clock::now();
  ::testing::AssertionResult r = s.WaitForText("never", 200ms);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  std::string message = r.message();
  EXPECT_NE(message.find("timed out after 200 ms"), std::string::npos) << message;
  EXPECT_NE(message.find("never"), std::string::npos) << message;
  // The screen in the message has its rows numbered, in two columns: row 1 is " 1|".
  EXPECT_NE(message.find(" 1|something else"), std::string::npos) << message;
  // The wait may not give up early; the upper bound is wide so that a loaded machine does not fail
  // the test.
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 5s);
}

// The limit of 10 s is well under the timeout of 30 s, so passing shows that the wait saw the
// program end and did not just run out of time.
TEST(PtyWaits, AnEndedProgramFailsTheWaitAtOnce) {
  PtySession s(Probe({"print:bye", "exit:5"}));
  ASSERT_TRUE(s.Start());
  auto start = std::chrono::steady_clock::now();
  ::testing::AssertionResult r = s.WaitForText("never", 30s);
  ASSERT_FALSE(r);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_NE(std::string(r.message()).find("ended (exit 5)"), std::string::npos) << r.message();
}

TEST(PtyWaits, ExitTimeoutReportsStillRunning) {
  PtySession s(Probe({"wait"}));
  ASSERT_TRUE(s.Start());
  ExitStatus st = s.WaitForExit(100ms);
  EXPECT_TRUE(st.running());
  EXPECT_EQ(st.Describe(), "still running");
}  // the destructor kills the probe

TEST(PtyWaits, QuietAfterOutputStops) {
  PtySession s(Probe({"print:a", "sleep:50", "print:b", "wait"}));
  ASSERT_TRUE(s.Start());
  // The quiet time must be longer than the probe's pause of 50 ms; a shorter one could end between
  // "a" and "b".
  ASSERT_TRUE(s.WaitForQuiet(300ms));
  EXPECT_EQ(s.Line(1), "ab");
  std::size_t mark = s.Mark();
  ASSERT_TRUE(s.WaitForQuiet(100ms));
  EXPECT_EQ(s.BytesSince(mark), 0u);
}

TEST(PtyWaits, RawBytesAfterAMark) {
  PtySession s(Probe({"raw", "print:x", "key", "print:\\e[?25lx", "wait"}));
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.WaitForText("x"));
  std::size_t mark = s.Mark();
  // The "x" already received lies before the mark and must not count. The same letter after the
  // key does, together with the sequence that hides the cursor, which the text of the screen would
  // not show.
  EXPECT_FALSE(s.WaitForRaw("x", mark, 100ms));
  ASSERT_TRUE(s.Type("k"));
  ASSERT_TRUE(s.WaitForRaw("\x1b[?25lx", mark));
}

// --- Pipes and files without any terminal -----------------------------------------

TEST(Piped, CopiesInputToOutput) {
  PipedResult r = RunPiped(ProbeArgv({"cat", "exit:0"}), "hello\nмир\r\n");
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  // A bare LF and a CR LF both come back as sent, since no terminal is there to translate line
  // ends.
  EXPECT_EQ(r.out, "hello\nмир\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(r.timed_out);
}

TEST(Piped, SeparatesStderrAndPassesTheStatus) {
  PipedResult r = RunPiped(ProbeArgv({"print:out", "stderr:err", "exit:255"}), "");
  EXPECT_EQ(r.status, ExitStatus::Exited(255)) << r;
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
}

TEST(Piped, DetachedHasNoTerminalAtAll) {
  // Pipes on the streams are not enough: a program with a controlling terminal could still open it
  // through /dev/tty, so that is tried too.
  PipedResult r = RunPiped(ProbeArgv({"streams", "devtty", "exit:0"}), "");
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(r.out, "stdin=pipe stdout=pipe\r\ndevtty=no\r\n");
}

TEST(Piped, ALargeInputDoesNotDeadlock) {
  // 3 << 20 is 3145728 bytes, far more than a pipe holds. The harness has to read while it writes;
  // if it wrote everything first, the probe would block on its full output and the harness on its
  // full input.
  std::string big(3 << 20, 'z');
  PipedResult r = RunPiped(ProbeArgv({"cat", "exit:0"}), big);
  EXPECT_EQ(r.status, ExitStatus::Exited(0));
  EXPECT_EQ(r.out.size(), big.size());
  EXPECT_EQ(r.out, big);
}

// The probe ends without reading its megabyte. Writing to a pipe that nobody reads raises SIGPIPE,
// which by default would end the test program itself.
TEST(Piped, UnreadInputDoesNotHurtTheHarness) {
  PipedResult r = RunPiped(ProbeArgv({"exit:9"}), std::string(1 << 20, 'z'));
  EXPECT_EQ(r.status, ExitStatus::Exited(9)) << r;
}

TEST(Piped, TimeoutKillsTheProgram) {
  PipedOptions o;
  o.argv = ProbeArgv({"print:started", "wait"});
  o.timeout = 200ms;
  PipedResult r = RunPiped(o);
  EXPECT_TRUE(r.timed_out);
  // The program is ended by SIGKILL, and what it wrote before the timeout is still returned.
  EXPECT_EQ(r.status, ExitStatus::Signaled(SIGKILL));
  EXPECT_EQ(r.out, "started");
}

TEST(Piped, InputAndOutputFiles) {
  std::string in = TempPath("pin"), out = TempPath("pout");
  std::ofstream(in) << "file bytes\n";
  PipedOptions o;
  o.argv = ProbeArgv({"cat", "streams", "exit:0"});
  o.input.file = in;
  o.stdout_file = out;
  PipedResult r = RunPiped(o);
  EXPECT_EQ(r.status, ExitStatus::Exited(0)) << r;
  EXPECT_EQ(r.out, "");
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  EXPECT_EQ(got.str(), "file bytes\nstdin=file stdout=file\r\n");
  unlink(in.c_str());
  unlink(out.c_str());
}

TEST(Piped, AMissingProgramIsReported) {
  PipedResult r = RunPiped({"/nonexistent/program"}, "");
  // The failure to start is told in `error`, apart from the exit status.
  EXPECT_FALSE(r.error.empty());
}

TEST(Piped, EscapedShowsControlBytes) {
  // CR and LF get their short names, other control bytes two hex digits, and the quote a
  // backslash; the Cyrillic letter stays readable.
  EXPECT_EQ(Escaped("a\r\n\x07\x1b[0m\"ж"), "a\\r\\n\\x07\\x1b[0m\\\"ж");
}

}  // namespace
}  // namespace testsupport
