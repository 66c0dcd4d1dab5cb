// loadcalc.exe and sccalc.exe with their standard streams on pipes and files, as a
// script or a spreadsheet starts them: names in any alphabet through the wide
// command line and the wide file calls, whatever the ANSI code page; UTF-8 with
// CR LF line ends for what the programs write themselves; a table's results with
// the table's own line ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "program_path.h"

namespace {

constexpr auto WindowsPath = calc_test::ProgramPath;

struct Finished {
  DWORD status = STILL_ACTIVE;
  std::string out, err;
};

std::string ReadAll(HANDLE h) {
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;
}

// Takes what a pipe holds now, without waiting for more.
void TakeAvailable(HANDLE pipe, std::string& text) {
  DWORD available = 0;
  while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string buffer(available, '\0');
    DWORD n = 0;
    if (!::ReadFile(pipe, buffer.data(), available, &n, nullptr) || n == 0) return;
    text.append(buffer, 0, n);
  }
}

// Runs a program with `arguments` (one wide command line) in the folder `folder`,
// standard input empty or from the file `input`, output and errors on pipes, or
// the output into the file `output`.
Finished Start(const char* program, const std::wstring& arguments, const std::wstring& folder,
               const std::wstring& input = L"NUL", const std::wstring& output = L"") {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  ::CreatePipe(&out_read, &out_write, &inherit, 0);
  ::CreatePipe(&err_read, &err_write, &inherit, 0);
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = ::CreateFileW(input.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
  HANDLE file = output.empty()
                    ? INVALID_HANDLE_VALUE
                    : ::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = file != INVALID_HANDLE_VALUE ? file : out_write;
  si.hStdError = err_write;
  PROCESS_INFORMATION pi{};
  std::wstring command = L"\"" + WindowsPath(program) + L"\" " + arguments;
  Finished run;
  // No console: the streams are the pipes alone.
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        folder.c_str(), &si, &pi)) {
    run.err = "cannot start: " + std::to_string(::GetLastError());
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    return run;
  }
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  ::CloseHandle(in);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  // Read while the program runs, until it has ended: not until the pipes' ends,
  // which a helper process of the system may hold open after the program.
  const ULONGLONG deadline = ::GetTickCount64() + 30000;
  bool ended = false;
  while (!ended && ::GetTickCount64() < deadline) {
    ended = ::WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0;
    TakeAvailable(out_read, run.out);
    TakeAvailable(err_read, run.err);
  }
  ::GetExitCodeProcess(pi.hProcess, &run.status);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(out_read);
  ::CloseHandle(err_read);
  return run;
}

// Every line ends in CR LF, and there is at least one.
::testing::AssertionResult AllCrLf(const std::string& text) {
  if (text.empty() || !text.ends_with("\r\n")) return ::testing::AssertionFailure() << "no CR LF at the end";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
      return ::testing::AssertionFailure() << "LF without CR at byte " << i << " of:\n" << text;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
      return ::testing::AssertionFailure() << "CR without LF at byte " << i;
  }
  return ::testing::AssertionSuccess();
}

// The locale variables of a Russian user, for the programs started meanwhile.
class RussianLocale {
 public:
  RussianLocale() {
    for (const wchar_t* name : kNames) {
      wchar_t value[256];
      DWORD n = ::GetEnvironmentVariableW(name, value, 256);
      saved_.emplace_back(n > 0 && n < 256, std::wstring(value, n < 256 ? n : 0));
      ::SetEnvironmentVariableW(name, L"ru_RU.UTF-8");
    }
  }
  ~RussianLocale() {
    for (std::size_t i = 0; i < std::size(kNames); ++i)
      ::SetEnvironmentVariableW(kNames[i], saved_[i].first ? saved_[i].second.c_str() : nullptr);
  }

 private:
  static constexpr const wchar_t* kNames[] = {L"LANG", L"LC_ALL"};
  std::vector<std::pair<bool, std::wstring>> saved_;
};

class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"calc-streams-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    for (const std::wstring& f : files_) ::DeleteFileW((folder_ + L"\\" + f).c_str());
    ::RemoveDirectoryW(folder_.c_str());
  }
  void WriteFile(const std::wstring& name, const std::string& bytes) {
    HANDLE h =
        ::CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    ::CloseHandle(h);
    files_.push_back(name);
  }
  std::string ReadFile(const std::wstring& name) {
    HANDLE h = ::CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(no file)";
    files_.push_back(name);
    std::string text = ReadAll(h);
    ::CloseHandle(h);
    return text;
  }
  std::wstring folder_;
  std::vector<std::wstring> files_;
};

// The name has letters that the Western ANSI code pages do not have: through the
// ANSI calls it could not be opened at all.
const std::wstring kCyrillicTable = L"участки_Ж.csv";

TEST_F(Streams, ATableNamedInCyrillicOpensUnderAWesternCodePage) {
  // The prefix runs with a Western locale (see CMakeLists.txt): the name is not in
  // its ANSI code page.
  BOOL lossy = FALSE;
  char ansi[64];
  ::WideCharToMultiByte(CP_ACP, 0, kCyrillicTable.c_str(), -1, ansi, sizeof ansi, nullptr, &lossy);
  EXPECT_TRUE(lossy) << "ANSI code page " << ::GetACP() << " has the name's letters: the test proves less";

  WriteFile(kCyrillicTable, "S,R,L,N,P,A\n0.01,10,25,5,2,100\n");
  Finished run = Start(LOADCALC_PATH, L"--table " + kCyrillicTable, folder_);
  EXPECT_EQ(run.status, 0u) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "S,R,L,N,P,A,K,I,I1,M,U,U1,U2,Сообщение\n"
            "0.01,10,25,5,2,100,.8,1180.556,944.4445,4.795791E-04,711.4716,498.0301,213.4415,\n")
      << "the results keep the table's LF";
}

TEST_F(Streams, ATableWithCrLfGivesResultsWithCrLf) {
  WriteFile(L"crlf.csv", "S;R;I;A\r\n0,01;10;1000;100\r\n");
  Finished run = Start(SCCALC_PATH, L"--table crlf.csv", folder_);
  EXPECT_EQ(run.status, 0u) << run.err;
  EXPECT_TRUE(AllCrLf(run.out)) << run.out;
  EXPECT_TRUE(run.out.starts_with("S;R;I;A;M;U;U1;U2;Сообщение\r\n0,01;10;1000;100;")) << run.out;
}

// The results take the line end of the table's header; a table that shows none (a
// header alone, with no line end) gets Windows' own, as every other text here.
TEST_F(Streams, ATableThatShowsNoLineEndGetsCrLf) {
  const struct {
    const char* table;
    const char* results;
  } cases[] = {
      {"S,R,I,A", "S,R,I,A,M,U,U1,U2,Сообщение\r\n"},
      {"sep=;\nS;R;I;A", "sep=;\nS;R;I;A;M;U;U1;U2;Сообщение\n"},
      {"S,R,I,A\n0.01,10,1000,100",
       "S,R,I,A,M,U,U1,U2,Сообщение\n0.01,10,1000,100,4.795791E-04,753.3228,527.326,"
       "225.9969,\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    WriteFile(L"header.csv", c.table);
    Finished run = Start(SCCALC_PATH, L"--table header.csv", folder_);
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, c.results);
  }
}

TEST_F(Streams, AMissingFileIsQuotedWithTheSystemsText) {
  Finished run = Start(LOADCALC_PATH, L"--table нет_такой_таблицы.csv", folder_);
  EXPECT_EQ(run.status, 2u);
  EXPECT_EQ(run.out, "");
  // The name as given, in UTF-8, then the system's own text for the error.
  const std::string prefix = "loadcalc: нет_такой_таблицы.csv: ";
  ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
  EXPECT_GT(run.err.size(), prefix.size() + 5) << "the system's text";
  EXPECT_TRUE(AllCrLf(run.err)) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
}

// The system's message for one of its error codes in a language, as the programs
// quote it: without its full stop and line end.
std::string SystemText(DWORD code, LANGID language) {
  wchar_t text[512];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             language, text, 512, nullptr);
  std::wstring message(text, n);
  while (!message.empty() && (message.back() == L'.' || message.back() == L' ' || message.back() == L'\r' ||
                              message.back() == L'\n'))
    message.pop_back();
  return calc_test::Utf8(message);
}

// Output that cannot be written after it opened: a batch and a table's results
// into a full device (Wine's Z: drive leads to it; the system reports a full
// disk). The line names the failure with the system's own text, in the user's
// language, as it does for a file that does not open; not the C library's
// English.
TEST_F(Streams, AFailedWriteIsToldWithTheSystemsText) {
  const std::wstring full = L"Z:\\dev\\full";
  HANDLE probe =
      ::CreateFileW(full.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no full device to write to (not under Wine?)";
  ::CloseHandle(probe);
  WriteFile(L"batch.txt", "0.01\r\n10\r\n1000\r\n100\r\n0\r\n");
  WriteFile(L"t.csv", "S,R,I,A\r\n0.01,10,1000,100\r\n");
  const std::wstring batch = folder_ + L"\\batch.txt";
  for (bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "Russian" : "English");
    Finished dialogue, table;
    {
      std::optional<RussianLocale> locale;
      if (russian) locale.emplace();
      dialogue = Start(SCCALC_PATH, L"", folder_, batch, full);
      table = Start(SCCALC_PATH, L"--table t.csv", folder_, L"NUL", full);
    }
    const std::string text =
        SystemText(ERROR_DISK_FULL, russian ? MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)
                                            : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(dialogue.status, 1u);
    EXPECT_EQ(dialogue.err, std::string("sccalc: ") + (russian ? "стандартный вывод" : "standard output") +
                                ": " + text + "\r\n");
    EXPECT_EQ(table.status, 2u);
    EXPECT_EQ(table.err, std::string("sccalc: ") + (russian ? "запись результатов" : "writing the results") +
                             ": " + text + "\r\n");
  }
}

TEST_F(Streams, ASweepAndItsPlotAreWrittenWithCrLf) {
  Finished run = Start(SCCALC_PATH, L"--sweep I=500:1500:500 S=0.01 R=10 A=100 --plot график.svg", folder_);
  EXPECT_EQ(run.status, 0u) << run.err;
  EXPECT_TRUE(AllCrLf(run.out));
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
  std::string svg = ReadFile(L"график.svg");
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
  EXPECT_TRUE(AllCrLf(svg));
}

TEST_F(Streams, ArgumentErrorsAndHelpOnPipesAreUtf8WithCrLf) {
  Finished help, wrong;
  {
    RussianLocale russian;
    help = Start(LOADCALC_PATH, L"--help", folder_);
    wrong = Start(LOADCALC_PATH, L"--sweep Ж=1:2:1", folder_);
  }
  EXPECT_EQ(help.status, 0u);
  EXPECT_TRUE(help.out.starts_with("Использование: loadcalc [ПАРАМЕТР]...\r\n")) << help.out.substr(0, 80);
  EXPECT_TRUE(AllCrLf(help.out));
  EXPECT_NE(help.out.find("README.txt"), std::string::npos) << "no man on Windows: the read-me";
  EXPECT_EQ(help.out.find("man loadcalc"), std::string::npos);
  EXPECT_EQ(wrong.status, 2u);
  EXPECT_TRUE(wrong.err.starts_with("loadcalc: \"Ж\" - не исходная величина loadcalc")) << wrong.err;
  EXPECT_TRUE(AllCrLf(wrong.err)) << wrong.err;
}

}  // namespace
