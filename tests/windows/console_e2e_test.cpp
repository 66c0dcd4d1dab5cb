// loadcalc.exe and sccalc.exe in a real console: the test gives itself a console
// of its own, starts the program in it, types with console input records and reads
// the screen buffer back. Run under Wine with an X display (cmake/wine-display-run),
// which gives the console its window; a real Windows console runs it the same way.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "program_path.h"

#include "../support/worked_example.h"

namespace {

// One limit for the waits of the fixture: for a console in SetUp(), for a text on the screen and
// for the program's end.
constexpr std::chrono::milliseconds kTimeout{10000};

// The prompts keep their last blank because the typed entry follows it. Line() cuts trailing
// blanks, so a wait for an empty prompt has to spell the text without it.
const std::string kPromptS = "Проводимость грунта S(См/м) ";
const std::string kPromptR = "Длина сближения R(км) ";
const std::string kQuestion = "Считать при других исходных данных (1/0)?";

using calc_test::ProgramPath;
using calc_test::Utf8;

// One key stroke: the virtual key code, the character it gives (0 for keys without one) and the
// control key state. Type() turns it into a press and a release.
struct Key {
  WORD vk;
  wchar_t ch = 0;
  DWORD state = 0;
};

Key Char(wchar_t c) {
  // VkKeyScanW gives the key code in its low byte and the shift state above it, or -1 if the
  // keyboard layout has no key for the character, as for Cyrillic on an English layout. The code
  // is then 0 and only the character tells the program what was typed.
  SHORT scan = ::VkKeyScanW(c);
  return {static_cast<WORD>(scan == -1 ? 0 : scan & 0xFF), c, 0};
}
// ENHANCED_KEY marks the separate arrow and editing keys; with state 0 the same code stands for
// the key on the numeric keypad.
Key Special(WORD vk, DWORD state = ENHANCED_KEY) { return {vk, 0, state}; }
// Takes a capital letter, whose code is also its virtual key code. The character is the control
// code: for 'C' it is 'C' - 'A' + 1 = 3.
Key Ctrl(char letter) {
  return {static_cast<WORD>(letter), static_cast<wchar_t>(letter - 'A' + 1), LEFT_CTRL_PRESSED};
}
const Key kEnter{VK_RETURN, L'\r'};
const Key kEsc{VK_ESCAPE, 0x1B};
const Key kBackspace{VK_BACK, L'\b'};

// Gives each test a new console, which the test and the program share: the test writes key records
// into in_ and reads the characters back from out_. A test calls Start() once the console is set
// as it wants, waits for a text before it goes on typing or comparing, and checks the console only
// after WaitForExit().
class ConsoleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own output stays where ctest reads it; the program gets the console.
    HANDLE saved_out = ::GetStdHandle(STD_OUTPUT_HANDLE), saved_err = ::GetStdHandle(STD_ERROR_HANDLE);
    // Wine gives a console without a screen buffer while its desktop on the display
    // is still starting (a fresh prefix, a new display): asked again until it has one.
    CONSOLE_SCREEN_BUFFER_INFO info;
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    for (;;) {
      ::FreeConsole();
      // A process can have only one console, so the old one is let go first or this call would
      // fail. It may also point the standard handles at the new console, which is why they are
      // saved above and put back after the loop.
      ASSERT_TRUE(::AllocConsole()) << "no console: " << ::GetLastError();
      // The handles must be inheritable, since Start() passes them to the program as its standard
      // streams.
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      // CONIN$ and CONOUT$ open the console itself, even when the test's own streams are
      // redirected.
      in_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, OPEN_EXISTING, 0, nullptr);
      out_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, OPEN_EXISTING, 0, nullptr);
      if (out_ != INVALID_HANDLE_VALUE && in_ != INVALID_HANDLE_VALUE &&
          ::GetConsoleScreenBufferInfo(out_, &info))
        break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the console has no screen buffer";
      // These handles belong to the console that the next round gives up, so they are closed
      // before it is replaced.
      if (in_ != INVALID_HANDLE_VALUE) ::CloseHandle(in_);
      if (out_ != INVALID_HANDLE_VALUE) ::CloseHandle(out_);
      ::Sleep(50);
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved_out);
    ::SetStdHandle(STD_ERROR_HANDLE, saved_err);
    // The window's edges are inclusive, hence the + 1: from 0 to 24 is 25 rows. The position is
    // taken once, here, so Line() and Cursor() go on counting from this row even if the window
    // moves later.
    top_ = info.srWindow.Top;
    width_ = info.srWindow.Right - info.srWindow.Left + 1;
    height_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    ::GetConsoleMode(in_, &input_mode_);
    ::GetConsoleCursorInfo(out_, &cursor_);
  }

  void TearDown() override {
    // Null if the test never got to Start(). A test that failed halfway leaves its program
    // running, and it is ended here; for one that has already ended the call merely fails.
    if (process_.hProcess) {
      ::TerminateProcess(process_.hProcess, 1);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
  }

  // Starts the program in the console, its standard streams the console's.
  void Start(const char* program, const std::wstring& arguments = L"") {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_;
    si.hStdOutput = out_;
    si.hStdError = out_;
    // The quotes keep a path with blanks together as one argument. The string is not const because
    // CreateProcessW may write into its command line.
    std::wstring command = L"\"" + ProgramPath(program) + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    // TRUE lets the program inherit the console's handles, without which those in `si` would mean
    // nothing to it. The null environment hands on the test's own, which RussianConsole relies on.
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                                 nullptr, nullptr, &si, &process_))
        << "cannot start " << program << ": " << ::GetLastError();
  }

  void Type(const std::vector<Key>& keys) {
    // All the keys go into one array and one call, so they are queued in order, two records for
    // each key: {'1', Enter} makes four.
    std::vector<INPUT_RECORD> records;
    for (const Key& k : keys) {
      for (BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = down;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = k.vk;
        r.Event.KeyEvent.uChar.UnicodeChar = k.ch;
        r.Event.KeyEvent.dwControlKeyState = k.state | NUMLOCK_ON;
        records.push_back(r);
      }
    }
    DWORD written;
    ::WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written);
  }
  // For ASCII only, since each byte is taken as one character. A CR becomes the Enter key with its
  // key code, not just the character.
  void Type(const std::string& ascii) {
    std::vector<Key> keys;
    for (char c : ascii) keys.push_back(c == '\r' ? kEnter : Char(static_cast<wchar_t>(c)));
    Type(keys);
  }

  // Every line of the screen buffer, without trailing blanks, each ended by "\n".
  std::string Buffer() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    ::GetConsoleScreenBufferInfo(out_, &info);
    std::string all;
    // Goes over the whole buffer, not only the window, so lines that have scrolled out of sight
    // are found too.
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
      std::wstring text(static_cast<std::size_t>(info.dwSize.X), L' ');
      DWORD got = 0;
      ::ReadConsoleOutputCharacterW(out_, text.data(), static_cast<DWORD>(info.dwSize.X), COORD{0, y}, &got);
      text.resize(got);
      // On a blank line nothing is found, and the length must then be 0; otherwise it is one more
      // than the index of the last character.
      std::size_t end = text.find_last_not_of(L' ');
      all += Utf8(text.substr(0, end == std::wstring::npos ? 0 : end + 1)) + "\n";
    }
    return all;
  }

  // Line `n` (from 1) of the console window, without its trailing blanks.
  std::string Line(int n) {
    std::wstring text(static_cast<std::size_t>(width_), L' ');
    DWORD got = 0;
    ::ReadConsoleOutputCharacterW(out_, text.data(), static_cast<DWORD>(width_),
                                  COORD{0, static_cast<SHORT>(top_ + n - 1)}, &got);
    text.resize(got);
    std::size_t end = text.find_last_not_of(L' ');
    return Utf8(text.substr(0, end == std::wstring::npos ? 0 : end + 1));
  }
  COORD Cursor() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    ::GetConsoleScreenBufferInfo(out_, &info);
    // X stays as the console counts it, from 0, while Y becomes a line of the window from 1, as
    // Line() takes it.
    return {info.dwCursorPosition.X, static_cast<SHORT>(info.dwCursorPosition.Y - top_ + 1)};
  }
  // The window with its lines numbered, for searching and for the messages of failed waits.
  std::string Screen() {
    std::string all;
    for (int n = 1; n <= height_; ++n) all += std::to_string(n) + ": " + Line(n) + "\n";
    return all;
  }

  // Polls the screen until `done` holds.
  ::testing::AssertionResult WaitUntil(const std::function<bool()>& done, const std::string& what) {
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    // The condition is tried before the clock is looked at, so it is tested at least once.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline)
        return ::testing::AssertionFailure() << "no " << what << " on the screen:\n" << Screen();
      ::Sleep(10);
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult WaitForLine(int n, const std::string& text) {
    // The whole line must match, so a line that is only partly written does not end the wait.
    return WaitUntil([&] { return Line(n) == text; }, "line " + std::to_string(n) + " \"" + text + "\"");
  }

  // The exit status, once the program has ended.
  DWORD WaitForExit() {
    // STILL_ACTIVE is 259, which none of the tests expects as a status, so a program that hangs
    // fails the comparison instead of passing for an ended one.
    if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(kTimeout.count())) != WAIT_OBJECT_0)
      return STILL_ACTIVE;
    DWORD status = STILL_ACTIVE;
    ::GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }

  // The console as the program found it: input mode and cursor.
  void ExpectConsoleGivenBack() {
    DWORD mode = 0;
    ::GetConsoleMode(in_, &mode);
    // The mode is compared with the one SetUp() read before the program started. The call has to
    // come after the program's end, since until then the program may still have its own mode set.
    EXPECT_EQ(mode, input_mode_) << "input mode";
    CONSOLE_CURSOR_INFO cursor{};
    ::GetConsoleCursorInfo(out_, &cursor);
    EXPECT_EQ(cursor.dwSize, cursor_.dwSize) << "cursor size";
    EXPECT_TRUE(cursor.bVisible) << "cursor hidden";
  }

  HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE;
  // Zeroed, so that TearDown() can tell whether a program was started.
  PROCESS_INFORMATION process_{};
  SHORT top_ = 0;
  int width_ = 80, height_ = 25;
  DWORD input_mode_ = 0;
  CONSOLE_CURSOR_INFO cursor_{};
};

TEST_F(ConsoleRun, WorkedExampleLaidOutOn80Columns) {
  Start(LOADCALC_PATH);
  ASSERT_TRUE(WaitForLine(1, "Проводимость грунта S(См/м)"));
  // Six entries, each ended by Enter, in the order of the prompts: S, R, L, N, P, A.
  Type("0.01\r10\r25\r5\r2\r100\r");
  ASSERT_TRUE(WaitForLine(17, kQuestion));
  // The question on line 17 was awaited above.
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(Line(n), testsupport::kWorkedExampleScreen[n - 1]) << "line " << n;
  // The question has 41 characters and X counts from 0, so 41 is the column right after it.
  EXPECT_EQ(Cursor().X, 41) << "the cursor after the question's \"?\"";
  Type("0");
  EXPECT_EQ(WaitForExit(), 0u);
  ExpectConsoleGivenBack();
}

// The user scrolled the window up to read something, away from the cursor below:
// the program brings the window back to the cursor and starts after the command line.
TEST_F(ConsoleRun, AWindowAwayFromTheCursorIsBroughtToIt) {
  // The buffer is made much taller than the window; otherwise there would be nothing to scroll up
  // to.
  ASSERT_TRUE(::SetConsoleScreenBufferSize(out_, COORD{static_cast<SHORT>(width_), 200}));
  DWORD written;
  for (int i = 1; i <= 60; ++i) {
    std::wstring line = L"C:\\> line " + std::to_wstring(i) + L"\r\n";
    ::WriteConsoleW(out_, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  ::WriteConsoleW(out_, L"C:\\> sccalc", 11, &written, nullptr);
  ::WriteConsoleW(out_, L"\r\n", 2, &written, nullptr);
  // The window is put at the top of the buffer; TRUE below means that these are places in the
  // buffer, not distances to move.
  SMALL_RECT away{0, 0, static_cast<SHORT>(width_ - 1), static_cast<SHORT>(height_ - 1)};
  ASSERT_TRUE(::SetConsoleWindowInfo(out_, TRUE, &away));
  CONSOLE_SCREEN_BUFFER_INFO info;
  ::GetConsoleScreenBufferInfo(out_, &info);
  // From an empty buffer the 60 lines and the command line put the cursor on row 61, counted from
  // 0, while a window of 25 rows ends at row 24.
  const SHORT cursor = info.dwCursorPosition.Y;
  ASSERT_GT(cursor, info.srWindow.Bottom) << "the cursor is below the window";

  Start(SCCALC_PATH);
  // Takes a row of the buffer, since Line() counts from the window's first place and the window is
  // expected to move here.
  auto buffer_line = [&](SHORT y) {
    std::wstring w(static_cast<std::size_t>(width_), L' ');
    DWORD got = 0;
    ::ReadConsoleOutputCharacterW(out_, w.data(), static_cast<DWORD>(width_), COORD{0, y}, &got);
    w.resize(got);
    // On a blank line the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
    w.erase(w.find_last_not_of(L' ') + 1);
    return Utf8(w);
  };
  // Where the prompt went: the window's last line may have scrolled up by one.
  SHORT prompt = -1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        // Looks at the row above first and then at the cursor's own, and stops at the first hit,
        // so `prompt` keeps the row where the text was found.
        for (SHORT y = static_cast<SHORT>(cursor - 1); y <= cursor && prompt < 0; ++y)
          if (buffer_line(y) == "Проводимость грунта S(См/м)") prompt = y;
        return prompt >= 0;
      },
      "the prompt at the cursor's line"));
  // The rows are counted from the prompt, so both checks hold whether or not the buffer scrolled.
  EXPECT_EQ(buffer_line(static_cast<SHORT>(prompt - 1)), "C:\\> sccalc") << "after the command line";
  EXPECT_EQ(buffer_line(static_cast<SHORT>(prompt - 2)), "C:\\> line 60");
  ::GetConsoleScreenBufferInfo(out_, &info);
  EXPECT_GE(prompt, info.srWindow.Top);
  EXPECT_LE(prompt, info.srWindow.Bottom) << "the window shows the prompt";
  EXPECT_EQ(info.srWindow.Bottom - info.srWindow.Top + 1, height_) << "the window keeps its size";
}

std::wstring ConsoleTitle() {
  wchar_t title[256];
  // A title that does not fit the array gives an empty string, and so does a failed call, which
  // returns 0.
  DWORD n = ::GetConsoleTitleW(title, 256);
  return std::wstring(title, n < 256 ? n : 0);
}

TEST_F(ConsoleRun, TheWindowShowsTheProgramsNameWhileItRuns) {
  ::SetConsoleTitleW(L"Командная строка");
  Start(SCCALC_PATH);
  ASSERT_TRUE(WaitForLine(1, "Проводимость грунта S(См/м)"));
  // The prompt is already on the screen, so the program has had its chance to set the title.
  EXPECT_EQ(Utf8(ConsoleTitle()), "sccalc");
  Type("0.01\r10\r1000\r100\r");
  // Searched for in the whole window, because the test is about the title and not about the line
  // the question lands on.
  ASSERT_TRUE(WaitUntil([&] { return Screen().find(kQuestion) != std::string::npos; }, "the question"));
  Type("0");
  EXPECT_EQ(WaitForExit(), 0u);
  EXPECT_EQ(Utf8(ConsoleTitle()), "Командная строка");
}

// The texts of the command line in a Russian console, whatever its code page: 866
// (the default of a Russian system), 1251 and UTF-8.
class RussianConsole : public ConsoleRun, public ::testing::WithParamInterface<UINT> {
 protected:
  void SetUp() override {
    // The console must exist first: the code pages belong to the console the test is attached to,
    // and a new one would bring its own.
    ConsoleRun::SetUp();
    saved_output_cp_ = ::GetConsoleOutputCP();
    saved_input_cp_ = ::GetConsoleCP();
    ::SetConsoleOutputCP(GetParam());
    ::SetConsoleCP(GetParam());
    // Set in the test's own environment, which the program then inherits.
    for (const wchar_t* name : {L"LANG", L"LC_ALL"}) ::SetEnvironmentVariableW(name, L"ru_RU.UTF-8");
  }
  void TearDown() override {
    // The program is ended before its console's settings change under it. The null value below
    // removes the variables, so later tests do not start in Russian by accident.
    ConsoleRun::TearDown();
    for (const wchar_t* name : {L"LANG", L"LC_ALL"}) ::SetEnvironmentVariableW(name, nullptr);
    ::SetConsoleOutputCP(saved_output_cp_);
    ::SetConsoleCP(saved_input_cp_);
  }
  UINT saved_output_cp_ = 0, saved_input_cp_ = 0;
};

TEST_P(RussianConsole, HelpReadsAsRussian) {
  Start(LOADCALC_PATH, L"--help");
  EXPECT_EQ(WaitForExit(), 0u);
  // Read after the program's end, when the text is complete, and from the whole buffer, since a
  // long help text may not fit the window.
  const std::string screen = Buffer();
  // The "\n" in each text stands for the end of a row, so a line also has to end where it should
  // and not run on.
  for (const char* line : {
           "Клавиши: Enter принимает число; Esc стирает его; стрелки влево и вправо, Home,\n",
           "Код завершения: 0 после ответа 0 или прерывания; 255 после ошибки выполнения\n",
           "Подробно: README.txt и manual\\loadcalc-ru.txt рядом с программой\n",
       })
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\nnot in:\n" << screen;
  EXPECT_EQ(::GetConsoleOutputCP(), GetParam()) << "the code page stays the console's";
}

TEST_P(RussianConsole, ArgumentErrorsReadAsRussian) {
  Start(SCCALC_PATH, L"--неизвестный");
  EXPECT_EQ(WaitForExit(), 2u);
  // The second run writes into the same console below the first, so one reading of the buffer has
  // the messages of both.
  Start(SCCALC_PATH, L"--table нет_такой_таблицы.csv");
  EXPECT_EQ(WaitForExit(), 2u);
  const std::string screen = Buffer();
  EXPECT_NE(screen.find("sccalc: неизвестный аргумент '--неизвестный'; см. 'sccalc --help'\n"),
            std::string::npos)
      << screen;
  // Compared only up to the colon; the reason that follows is left open.
  EXPECT_NE(screen.find("sccalc: нет_такой_таблицы.csv: "), std::string::npos) << screen;
}

// The number makes the name of each case, such as cp866; 65001 is the code page of UTF-8.
INSTANTIATE_TEST_SUITE_P(CodePages, RussianConsole, ::testing::Values(866u, 1251u, 65001u),
                         [](const auto& info) { return "cp" + std::to_string(info.param); });

struct EditCase {
  const char* what;
  std::vector<Key> keys;
  std::string shown;  // the entry after the prompt
};

class Editing : public ConsoleRun, public ::testing::WithParamInterface<EditCase> {};

// The entry is never finished with Enter: the line being edited is read straight from the screen.
TEST_P(Editing, TheKeysOfTheConsoleEditTheEntry) {
  const EditCase& c = GetParam();
  Start(SCCALC_PATH);
  ASSERT_TRUE(WaitForLine(1, "Проводимость грунта S(См/м)"));
  Type(c.keys);
  // A mark after the end: the keys before it have all been taken.
  Type({Special(VK_END), Char('#')});
  ASSERT_TRUE(WaitUntil([&] { return Line(1).ends_with("#"); }, "the mark")) << c.what;
  // The mark is typed after End, so it also shows where the program takes the end of the entry to
  // be.
  EXPECT_EQ(Line(1), kPromptS + c.shown + "#") << c.what;
}

// The first case step by step: 123, two steps left to the 2, 9 inserted gives 1923; Home and
// Delete give 923; End and Backspace give 92. Without Insert a key replaces, so in the third case
// x takes the place of the 3. The Tab adds six blanks to two letters: its stops are counted from
// the start of the entry, not from the edge of the screen, where the prompt already takes 28
// columns.
INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    ::testing::Values(EditCase{"Left, Insert, Home, Delete, End, Backspace",
                               {Char('1'), Char('2'), Char('3'), Special(VK_LEFT), Special(VK_LEFT),
                                Special(VK_INSERT), Char('9'), Special(VK_HOME), Special(VK_DELETE),
                                Special(VK_END), kBackspace},
                               "92"},
                      EditCase{"Esc erases the line", {Char('1'), Char('2'), kEsc, Char('5')}, "5"},
                      EditCase{"Ctrl+Left goes back a word, overwrite replaces",
                               {Char('1'), Char('2'), Char(' '), Char('3'), Char('4'),
                                Special(VK_LEFT, ENHANCED_KEY | LEFT_CTRL_PRESSED), Char('x')},
                               "12 x4"},
                      EditCase{"Ctrl+End deletes to the end",
                               {Char('1'), Char('2'), Char('3'), Special(VK_HOME), Special(VK_RIGHT),
                                Special(VK_END, ENHANCED_KEY | LEFT_CTRL_PRESSED)},
                               "1"},
                      EditCase{"Cyrillic typed, Tab to the next multiple of 8",
                               {Char(L'ж'), Char(L'Я'), {VK_TAB, L'\t'}},
                               "жЯ      "},
                      EditCase{"the keypad without Num Lock moves",
                               {Char('1'), Char('2'), Special(VK_LEFT, 0), Char('5')},
                               "15"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(ConsoleRun, CtrlCBreaksAndTheReturnPromptWaitsForAKey) {
  Start(LOADCALC_PATH);
  ASSERT_TRUE(WaitForLine(1, "Проводимость грунта S(См/м)"));
  // The cursor stands between the 4 and the 2 when Ctrl+C comes, yet "*Break*" is expected after
  // the whole entry and not over its last digit.
  Type({Char('4'), Char('2'), Special(VK_LEFT), Ctrl('C')});
  ASSERT_TRUE(WaitForLine(2, "Press any key to return to system"));
  EXPECT_EQ(Line(1), kPromptS + "42*Break*");
  // Keys are taken until one ends the wait (those of the short pause are dropped).
  auto deadline = std::chrono::steady_clock::now() + kTimeout;
  // The wait of 100 ms is also the pause between two keys. The loop ends with the program or at
  // the deadline, so a program that ignores every key cannot hang the test.
  while (::WaitForSingleObject(process_.hProcess, 100) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < deadline)
    Type("x");
  EXPECT_EQ(WaitForExit(), 0u);
  ExpectConsoleGivenBack();
}

// Ctrl+Break as a key record, as a console passes it when it raises no control
// event for it. (Wine refuses GenerateConsoleCtrlEvent here: the control event's
// path is left to a real console.)
TEST_F(ConsoleRun, CtrlBreakRecordBreaks) {
  Start(SCCALC_PATH);
  ASSERT_TRUE(WaitForLine(1, "Проводимость грунта S(См/м)"));
  Type("0.01\r7");
  ASSERT_TRUE(WaitForLine(2, kPromptR + "7"));
  // Spelled out because Ctrl('C') would give the same character 3 but the key code of the letter
  // C, not that of Break.
  Type({Key{VK_CANCEL, 3, LEFT_CTRL_PRESSED | ENHANCED_KEY}});
  ASSERT_TRUE(WaitForLine(3, "Press any key to return to system"));
  EXPECT_EQ(Line(2), kPromptR + "7*Break*");
  auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (::WaitForSingleObject(process_.hProcess, 100) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < deadline)
    Type("x");
  EXPECT_EQ(WaitForExit(), 0u);
  ExpectConsoleGivenBack();
}

TEST_F(ConsoleRun, FatalErrorAfterTheFunctionKeyLineGivesTheScreenBack) {
  Start(LOADCALC_PATH);
  ASSERT_TRUE(WaitForLine(1, "Проводимость грунта S(См/м)"));
  Type({Ctrl('T')});
  // Awaited before the entries are typed, so that the error surely comes while the bottom line is
  // in use.
  ASSERT_TRUE(
      WaitUntil([&] { return Line(height_).starts_with("1       2       3"); }, "the function-key line"));
  // The worked example's entries but for the third, L, which is 0 and leads to the division by
  // zero.
  Type("0.01\r10\r0\r5\r2\r100\r");
  ASSERT_TRUE(WaitForLine(10, "Press any key to return to system"));
  EXPECT_EQ(Line(7), "");
  // The text before the address is 52 characters long. What follows is taken from the line itself,
  // so any digits after "0003:" are accepted.
  EXPECT_EQ(Line(8), "Division by zero in module LOADCALC at address 0003:" + Line(8).substr(52));
  auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (::WaitForSingleObject(process_.hProcess, 100) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < deadline)
    Type("x");
  // 255 is the status after a runtime error, where the breaks above end with 0.
  EXPECT_EQ(WaitForExit(), 255u);
  EXPECT_EQ(Line(height_), "") << "the function-key line is blanked";
  ExpectConsoleGivenBack();
}

TEST_F(ConsoleRun, TheRegionScrollsAndTheBottomLineStays) {
  Start(SCCALC_PATH);
  ASSERT_TRUE(WaitForLine(1, "Проводимость грунта S(См/м)"));
  Type({Ctrl('T')});
  // Two passes of 10 lines each, then a third prompt: more than the 24 lines above
  // the function-key line.
  Type("0.01\r10\r1000\r100\r1");
  Type("0.01\r10\r1000\r100\r1");
  Type("0.01\r10\r1000\r100\r1");
  // The new prompt goes on in the line of the question: 41 and 27 characters, 68 of the 80
  // columns. The prompt's last blank is left off because Line() cuts it.
  ASSERT_TRUE(WaitUntil(
      [&] { return Line(height_ - 1).ends_with(kQuestion + kPromptS.substr(0, kPromptS.size() - 1)); },
      "the fourth prompt at the bottom of the region"));
  // The function-key line must still be there after the scrolling, and the row above the question
  // must hold the end of the last result, which shows that the region moved as a whole.
  EXPECT_TRUE(Line(height_).starts_with("1       2       3")) << Screen();
  EXPECT_EQ(Line(height_ - 2), "(B)") << Screen();
}

}  // namespace
