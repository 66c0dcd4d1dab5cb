// The console's system layer on Windows: the standard handles, the console's input
// records and screen buffer, its control handler. Thin on purpose: the keys come
// from KeyRecordTranslator and go to the runtime as the bytes a terminal would send;
// the screen's bytes are read back as commands by ScreenCommandReader and carried
// out with the console's calls. The same calls serve every console from Windows 7
// on: characters in UTF-16, whatever the console's code pages, and the scrolling
// region as a scroll of that part of the buffer.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "files.h"
#include "key_records.h"
#include "platform.h"
#include "screen_commands.h"

namespace console::platform {
namespace {

// ---- State ----------------------------------------------------------------

HANDLE g_console_in = INVALID_HANDLE_VALUE;   // CONIN$, when there is a console
HANDLE g_console_out = INVALID_HANDLE_VALUE;  // CONOUT$
HANDLE g_break = nullptr;                     // set by the control handler on Ctrl+Break

// What the console had at start, given back at every end.
struct Saved {
  bool valid = false;
  DWORD input_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  UINT input_code_page = 0;
  UINT output_code_page = 0;
  bool has_title = false;
  std::wstring title;  // the console window's, while the program shows its own name
};
Saved g_saved;

// The window of the screen buffer at start: the screen's lines and columns.
SHORT g_top = 0;
SHORT g_left = 0;
int g_width = 80;
int g_height = 25;

// Bytes for the key decoder not yet handed over, and whether the last key was a
// lone Esc, whose decoder must see its wait expire before the next key.
std::string g_keys;
bool g_esc_last = false;
KeyRecordTranslator g_translator;

// The screen as this layer carries it out.
struct ScreenModel {
  int line = 0;  // from 0, within the window
  int column = 0;
  bool wrap_pending = false;  // a character went into the last column
  int region_top = 0;
  int region_bottom = 24;
};
ScreenModel g_screen;
ScreenCommandReader g_reader;

// For the control handler: where the cursor stands and what the screen shows, kept
// by PublishScreen; the handler only reads them.
std::atomic<bool> g_published{false};
std::atomic<int> g_published_line{1};
std::atomic<int> g_published_height{25};
std::atomic<bool> g_published_function_key_line{false};

HANDLE StdHandle(Channel channel) {
  return ::GetStdHandle(channel == Channel::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
}

bool HandleIsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// ---- Giving the console back --------------------------------------------------

WORD NormalAttribute() { return FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE; }

void BlankLine(int line) {
  if (line < 0 || line >= g_height) return;
  COORD at{g_left, static_cast<SHORT>(g_top + line)};
  DWORD done;
  ::FillConsoleOutputCharacterW(g_console_out, L' ', static_cast<DWORD>(g_width), at, &done);
  ::FillConsoleOutputAttribute(g_console_out, NormalAttribute(), static_cast<DWORD>(g_width), at, &done);
}

void RestoreConsole() {
  if (!g_saved.valid) return;
  ::SetConsoleMode(g_console_in, g_saved.input_mode);
  ::SetConsoleCursorInfo(g_console_out, &g_saved.cursor);
  if (g_saved.input_code_page != 0) ::SetConsoleCP(g_saved.input_code_page);
  if (g_saved.output_code_page != 0) ::SetConsoleOutputCP(g_saved.output_code_page);
  if (g_saved.has_title) ::SetConsoleTitleW(g_saved.title.c_str());
}

// The name the program was started by, without its folder and ".exe": the window's
// title while the dialogue runs, as the task bar shows it.
std::wstring ProgramName() {
  wchar_t path[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n < MAX_PATH ? n : 0);
  name.erase(0, name.find_last_of(L"\\/") + 1);
  if (name.size() > 4 && ::lstrcmpiW(name.c_str() + name.size() - 4, L".exe") == 0)
    name.resize(name.size() - 4);
  return name;
}

// Ctrl+Break is a key of the dialogue; Ctrl+C comes as a key while processed input
// is off. Closing the window, logging off or shutting down gives the console back
// (the function-key line blanked) before the system ends the process.
BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return TRUE;
    case CTRL_BREAK_EVENT: ::SetEvent(g_break); return TRUE;
    default:
      if (g_published && g_published_function_key_line) BlankLine(g_published_height - 1);
      RestoreConsole();
      return FALSE;
  }
}

// ---- The screen ---------------------------------------------------------------

void Scroll(int top, int bottom) {
  SMALL_RECT area{g_left, static_cast<SHORT>(g_top + top + 1), static_cast<SHORT>(g_left + g_width - 1),
                  static_cast<SHORT>(g_top + bottom)};
  SMALL_RECT clip{g_left, static_cast<SHORT>(g_top + top), static_cast<SHORT>(g_left + g_width - 1),
                  static_cast<SHORT>(g_top + bottom)};
  CHAR_INFO fill;
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = NormalAttribute();
  ::ScrollConsoleScreenBufferW(g_console_out, &area, &clip, COORD{g_left, static_cast<SHORT>(g_top + top)},
                               &fill);
}

void LineFeed() {
  ScreenModel& s = g_screen;
  s.wrap_pending = false;
  if (s.line == s.region_bottom)
    Scroll(s.region_top, s.region_bottom);
  else if (s.line < g_height - 1)
    ++s.line;
}

// Characters from the cursor on, a line's run at a time; at the last column the
// cursor waits there until the next character, which starts the next line.
void WriteText(const std::u16string& text) {
  ScreenModel& s = g_screen;
  std::size_t i = 0;
  while (i < text.size()) {
    if (s.wrap_pending) {
      s.column = 0;
      LineFeed();
    }
    std::size_t room = static_cast<std::size_t>(g_width - s.column);
    std::size_t n = std::min(room, text.size() - i);
    COORD at{static_cast<SHORT>(g_left + s.column), static_cast<SHORT>(g_top + s.line)};
    DWORD done;
    ::WriteConsoleOutputCharacterW(g_console_out, reinterpret_cast<const wchar_t*>(text.data() + i),
                                   static_cast<DWORD>(n), at, &done);
    ::FillConsoleOutputAttribute(g_console_out, NormalAttribute(), static_cast<DWORD>(n), at, &done);
    i += n;
    s.column += static_cast<int>(n);
    if (s.column >= g_width) {
      s.column = g_width - 1;
      s.wrap_pending = true;
    }
  }
}

void SetCursorShape(int shape) {
  CONSOLE_CURSOR_INFO info{};
  ::GetConsoleCursorInfo(g_console_out, &info);
  // Underline for overwrite, the lower half of the cell for insert.
  info.dwSize = shape == 1 ? 50 : shape == 3 ? 20 : g_saved.cursor.dwSize;
  if (info.dwSize == 0) info.dwSize = 25;
  ::SetConsoleCursorInfo(g_console_out, &info);
}

void SetCursorVisible(bool visible) {
  CONSOLE_CURSOR_INFO info{};
  ::GetConsoleCursorInfo(g_console_out, &info);
  info.bVisible = visible;
  ::SetConsoleCursorInfo(g_console_out, &info);
}

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void Run(const ScreenCommand& c) {
  using Kind = ScreenCommand::Kind;
  ScreenModel& s = g_screen;
  switch (c.kind) {
    case Kind::Text: WriteText(c.text); return;
    case Kind::CursorTo:
      s.line = Clamp(c.a - 1, 0, g_height - 1);
      s.column = Clamp(c.b - 1, 0, g_width - 1);
      break;
    case Kind::CursorUp: s.line = Clamp(s.line - c.a, 0, g_height - 1); break;
    case Kind::CursorDown: s.line = Clamp(s.line + c.a, 0, g_height - 1); break;
    case Kind::CursorRight: s.column = Clamp(s.column + c.a, 0, g_width - 1); break;
    case Kind::CursorLeft: s.column = Clamp(s.column - c.a, 0, g_width - 1); break;
    case Kind::EraseLine: BlankLine(s.line); break;
    case Kind::EraseBelow: {
      COORD at{static_cast<SHORT>(g_left + s.column), static_cast<SHORT>(g_top + s.line)};
      DWORD cells = static_cast<DWORD>((g_height - s.line) * g_width - s.column), done;
      ::FillConsoleOutputCharacterW(g_console_out, L' ', cells, at, &done);
      ::FillConsoleOutputAttribute(g_console_out, NormalAttribute(), cells, at, &done);
      break;
    }
    case Kind::Region:
      if (c.a == 0 && c.b == 0) {
        s.region_top = 0;
        s.region_bottom = g_height - 1;
      } else {
        s.region_top = Clamp(c.a - 1, 0, g_height - 1);
        s.region_bottom = Clamp(c.b - 1, s.region_top, g_height - 1);
      }
      s.line = s.column = 0;  // as a terminal does
      break;
    case Kind::ShowCursor: SetCursorVisible(true); return;
    case Kind::HideCursor: SetCursorVisible(false); return;
    case Kind::CursorShape: SetCursorShape(c.a); return;
    case Kind::CarriageReturn: s.column = 0; break;
    case Kind::Backspace:
      if (s.column > 0 && !s.wrap_pending) --s.column;
      break;
    case Kind::LineFeed: LineFeed(); return;
    case Kind::Bell: ::MessageBeep(MB_OK); return;
    case Kind::ReportCursor: {
      // Answered from the screen buffer, as a terminal's report.
      CONSOLE_SCREEN_BUFFER_INFO info;
      int line = s.line + 1, column = s.column + 1;
      if (::GetConsoleScreenBufferInfo(g_console_out, &info)) {
        line = Clamp(info.dwCursorPosition.Y - g_top + 1, 1, g_height);
        column = Clamp(info.dwCursorPosition.X - g_left + 1, 1, g_width);
        s.line = line - 1;
        s.column = column - 1;
      }
      g_keys += "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "R";
      return;
    }
  }
  s.wrap_pending = false;
}

void WriteScreen(std::string_view bytes) {
  std::vector<ScreenCommand> commands;
  g_reader.Feed(bytes, commands);
  for (const ScreenCommand& c : commands) Run(c);
  ::SetConsoleCursorPosition(g_console_out, COORD{static_cast<SHORT>(g_left + g_screen.column),
                                                  static_cast<SHORT>(g_top + g_screen.line)});
}

// ---- The window at start --------------------------------------------------------

// Moves the console's window, keeping its size, so that it shows the cursor's line.
// True when it moved.
bool BringWindowToCursor(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const SMALL_RECT& w = info.srWindow;
  const SHORT y = info.dwCursorPosition.Y, height = static_cast<SHORT>(w.Bottom - w.Top);
  SMALL_RECT moved = w;
  if (y > w.Bottom) {
    moved.Bottom = y;
    moved.Top = static_cast<SHORT>(y - height);
  } else if (y < w.Top) {
    moved.Top = y;
    moved.Bottom = static_cast<SHORT>(std::min<int>(y + height, info.dwSize.Y - 1));
  } else {
    return false;
  }
  return ::SetConsoleWindowInfo(g_console_out, TRUE, &moved) != 0;
}

// ---- Keys -----------------------------------------------------------------------

// Turns the keys of the input records taken from the console into bytes, stopping
// after a lone Esc: the records after it wait for the next read.
std::vector<INPUT_RECORD> g_records;
std::size_t g_next_record = 0;

void TakeRecords() {
  if (g_next_record == g_records.size()) {
    DWORD available = 0;
    if (!::GetNumberOfConsoleInputEvents(g_console_in, &available) || available == 0) return;
    g_records.resize(std::min<DWORD>(available, 256));
    DWORD count = 0;
    if (!::ReadConsoleInputW(g_console_in, g_records.data(), static_cast<DWORD>(g_records.size()), &count))
      count = 0;
    g_records.resize(count);
    g_next_record = 0;
  }
  while (g_next_record < g_records.size()) {
    const INPUT_RECORD& r = g_records[g_next_record++];
    if (r.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& e = r.Event.KeyEvent;
    KeyRecord record{e.bKeyDown != 0, e.wRepeatCount, e.wVirtualKeyCode, e.dwControlKeyState,
                     static_cast<char16_t>(e.uChar.UnicodeChar)};
    Key key;
    if (!g_translator.Translate(record, key)) continue;
    for (int n = std::max<int>(record.repeat, 1); n > 0; --n) AppendDecoderBytes(g_keys, key);
    if (key == Key::Char(27)) {
      g_esc_last = true;
      return;
    }
  }
}

long HandOver(char* buffer, std::size_t capacity) {
  std::size_t n = std::min(capacity, g_keys.size());
  g_keys.copy(buffer, n);
  g_keys.erase(0, n);
  return static_cast<long>(n);
}

long ReadKeys(char* buffer, std::size_t capacity, int timeout_ms) {
  if (g_esc_last && g_keys.empty()) {
    g_esc_last = false;
    if (timeout_ms >= 0) return -1;  // the Esc stands alone
  }
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    if (!g_keys.empty()) return HandOver(buffer, capacity);
    if (g_next_record < g_records.size()) {
      TakeRecords();
      continue;
    }
    DWORD wait = INFINITE;
    if (timeout_ms >= 0) {
      ULONGLONG elapsed = ::GetTickCount64() - start;
      if (elapsed >= static_cast<ULONGLONG>(timeout_ms)) return -1;
      wait = static_cast<DWORD>(timeout_ms - elapsed);
    }
    HANDLE handles[2] = {g_console_in, g_break};
    DWORD r = ::WaitForMultipleObjects(2, handles, FALSE, wait);
    if (r == WAIT_OBJECT_0 + 1) {
      ::ResetEvent(g_break);
      AppendDecoderBytes(g_keys, Key::Special(SpecialKey::CtrlBreak));
    } else if (r == WAIT_OBJECT_0) {
      TakeRecords();
    } else if (r == WAIT_TIMEOUT) {
      return -1;
    } else {
      return 0;  // the console is gone
    }
  }
}

bool IsKeyboard(Channel channel) {
  return g_console_in != INVALID_HANDLE_VALUE && (channel == Channel::Console || IsConsole(channel));
}

}  // namespace

// ---- The interface ----------------------------------------------------------------

bool IsConsole(Channel channel) {
  if (channel == Channel::Console) return g_console_in != INVALID_HANDLE_VALUE;
  return HandleIsConsole(StdHandle(channel));
}

// The screen takes UTF-16, and the streams are UTF-8, as on Linux: a batch file and
// its results are the same bytes on both systems, whatever code page the console has.
Encoding LocaleEncoding() { return Encoding::Utf8; }

bool IsDumbTerminal() { return false; }
bool IsLinuxConsole() { return false; }

bool EditsCharacters() { return false; }

void IgnoreBrokenPipe() {}

// Handles are not numbered from 0 here: opening the console cannot take the place
// of a closed standard stream.
void FillClosedStandardStreams() {}

// No jobs and no line discipline here: the console is always the program's own.
bool InForeground(Channel) { return true; }
bool TakeForeground(Channel) { return true; }
bool ConsoleAnswers() { return true; }
void ListenForAnswer(bool) {}

// The console's output needs no processing of its own here: every write is a call.
bool OpenConsole(bool /*keep_output_processing*/, bool /*read_keys*/) {
  g_console_in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  g_console_out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (g_console_in == INVALID_HANDLE_VALUE || g_console_out == INVALID_HANDLE_VALUE ||
      !::GetConsoleScreenBufferInfo(g_console_out, &info)) {
    if (g_console_in != INVALID_HANDLE_VALUE) ::CloseHandle(g_console_in);
    if (g_console_out != INVALID_HANDLE_VALUE) ::CloseHandle(g_console_out);
    g_console_in = g_console_out = INVALID_HANDLE_VALUE;
    return false;
  }
  // A window scrolled away from the cursor (the cursor below or above what it
  // shows) is brought to the cursor's line first, so that the screen's lines are
  // those the first prompt is written on, after the command line.
  if (BringWindowToCursor(info)) ::GetConsoleScreenBufferInfo(g_console_out, &info);
  g_top = info.srWindow.Top;
  g_left = info.srWindow.Left;
  g_width = info.srWindow.Right - info.srWindow.Left + 1;
  g_height = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (g_width < 1 || g_height < 1) {
    g_width = 80;
    g_height = 25;
  }
  g_screen.region_bottom = g_height - 1;

  ::GetConsoleMode(g_console_in, &g_saved.input_mode);
  ::GetConsoleCursorInfo(g_console_out, &g_saved.cursor);
  g_saved.input_code_page = ::GetConsoleCP();
  g_saved.output_code_page = ::GetConsoleOutputCP();
  wchar_t title[1024];
  DWORD title_length = ::GetConsoleTitleW(title, static_cast<DWORD>(std::size(title)));
  g_saved.title.assign(title, title_length < std::size(title) ? title_length : 0);
  const std::wstring name = ProgramName();
  g_saved.has_title = !name.empty() && ::SetConsoleTitleW(name.c_str());
  g_saved.valid = true;
  g_break = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
  // Keys one at a time, not shown, Ctrl+C among them; no mouse or window events.
  DWORD mode = g_saved.input_mode &
               ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                   ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  ::SetConsoleMode(g_console_in, mode);
  return true;
}

void CloseConsole() {
  RestoreConsole();
  g_saved.valid = false;
  ::SetConsoleCtrlHandler(OnControl, FALSE);
}

WindowSize ConsoleSize() {
  if (g_console_out == INVALID_HANDLE_VALUE) return {80, 25};
  return {g_width, g_height};
}

namespace {
DWORD g_write_error = 0;  // GetLastError() of the last write that failed
}  // namespace

WriteOutcome Write(Channel channel, std::string_view bytes) {
  if (channel == Channel::Console ||
      (channel == Channel::Output && g_console_out != INVALID_HANDLE_VALUE && IsConsole(Channel::Output))) {
    if (g_console_out != INVALID_HANDLE_VALUE) WriteScreen(bytes);
    return WriteOutcome::Written;
  }
  HANDLE h = StdHandle(channel);
  while (!bytes.empty()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(h, bytes.data(), want, &n, nullptr) || n == 0) {
      const DWORD error = n == 0 && ::GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : ::GetLastError();
      if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) return WriteOutcome::ReaderGone;
      g_write_error = error;
      return WriteOutcome::Failed;
    }
    bytes.remove_prefix(n);
  }
  return WriteOutcome::Written;
}

std::string LastWriteFailure() {
  const std::string text = SystemErrorText(g_write_error, UserMessages().language);
  return text.empty() ? "error " + std::to_string(g_write_error) : text;
}

// A console takes the text in UTF-16, whatever its code page.
void WriteError(std::string_view text) { TextOutput(2).Write(text); }

// No signals stop or resize the program on Windows: the console's window keeps its
// buffer, and a stop from outside does not exist.
bool EventsPending() { return false; }
unsigned TakeEvents() { return 0; }
void StopHere() {}
void RetakeConsole() {}

bool OutputIsPipe() { return ::GetFileType(StdHandle(Channel::Output)) == FILE_TYPE_PIPE; }

long Read(Channel channel, char* buffer, std::size_t capacity, int timeout_ms, bool /*wake_on_signal*/) {
  if (IsKeyboard(channel)) return ReadKeys(buffer, capacity, timeout_ms);
  DWORD n = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1 << 20));
  // A pipe whose writer has gone, or the end of a file: the end of the input.
  if (!::ReadFile(StdHandle(channel), buffer, want, &n, nullptr)) return 0;
  return static_cast<long>(n);
}

bool IsSeekable(Channel channel) {
  if (channel == Channel::Console || IsConsole(channel)) return false;
  return ::GetFileType(StdHandle(channel)) == FILE_TYPE_DISK;
}

void GiveBack(Channel channel, std::size_t count) {
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(count);
  ::SetFilePointerEx(StdHandle(channel), back, nullptr, FILE_CURRENT);
}

void DiscardTypedAhead(Channel channel) {
  if (!IsKeyboard(channel)) return;
  ::FlushConsoleInputBuffer(g_console_in);
  g_records.clear();
  g_next_record = 0;
  g_keys.clear();
  g_esc_last = false;
  if (g_break) ::ResetEvent(g_break);
}

void PublishScreen(Channel, const escapes::TerminalState& state) {
  g_published_line = state.line;
  g_published_height = state.height;
  g_published_function_key_line = state.function_key_line;
  g_published = true;
}

// The control handler reads no more than the published state: nothing to hold off.
void WriteScreen(Channel channel, std::string_view bytes, const escapes::TerminalState& state) {
  Write(channel, bytes);
  PublishScreen(channel, state);
}

void WithdrawScreen() { g_published = false; }

void Pause() { ::Sleep(200); }

}  // namespace console::platform
