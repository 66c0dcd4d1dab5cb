// cable.exe through its real window: the test starts the program, posts the
// messages that a user's keys and clicks produce to the control that has the focus,
// and reads the results back from the controls. Run under Wine with an X display
// (cmake/wine-display-run); a real Windows desktop runs it the same way.
//
// CABLE_TEST_DPI sets the dots per inch of the program's screen (96 when unset)
// and CABLE_TEST_SEPARATOR the decimal separator that the locale of the run gives.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "messages.h"
#include "win32_form1.h"
#include "win32_text.h"

namespace cable {
namespace {

constexpr std::chrono::milliseconds kTimeout{15000};

// Waits for `condition`, giving the program time to run; false after the timeout.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::wstring ProgramPath() {
  std::string path = CABLE_EXE;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return std::wstring(path.begin(), path.end());
}

// A window's text, read through the window itself, as a screen reader would.
std::string TextOf(HWND window) {
  wchar_t buffer[512] = {};
  const LRESULT n = ::SendMessageW(window, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer));
  return Utf8(std::wstring(buffer, static_cast<std::size_t>(n)));
}

std::string Separator() {
  const char* separator = std::getenv("CABLE_TEST_SEPARATOR");
  return separator && *separator ? separator : ".";
}

int TestDpi() {
  const char* dpi = std::getenv("CABLE_TEST_DPI");
  return dpi && *dpi ? std::atoi(dpi) : 96;
}

// The screen's dots per inch for the programs started while it lives, in the
// user's settings as the display control panel writes them; the old value back
// afterwards.
class ScreenDpi {
 public:
  explicit ScreenDpi(int dpi) {
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                          nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD old = 0, size = sizeof old, type = 0;
    if (::RegQueryValueExW(key_, L"LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&old), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD)
      old_ = old;
    const DWORD value = static_cast<DWORD>(dpi);
    ::RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  ~ScreenDpi() {
    if (!key_) return;
    if (old_) {
      ::RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*old_), sizeof *old_);
    } else {
      ::RegDeleteValueW(key_, L"LogPixels");
    }
    ::RegCloseKey(key_);
  }
  ScreenDpi(const ScreenDpi&) = delete;
  ScreenDpi& operator=(const ScreenDpi&) = delete;

 private:
  HKEY key_ = nullptr;
  std::optional<DWORD> old_;
};

// The position of a control in kNativeControls; `index` for a member of a
// control array.
std::size_t PositionOf(const char* name, int index = -1) {
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    if (std::string(kNativeControls[i].name) == name && (index < 0 || kNativeControls[i].index == index))
      return i;
  }
  ADD_FAILURE() << "no control " << name << "(" << index << ")";
  return 0;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ScreenDpi dpi(TestDpi());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring command = L"\"" + ProgramPath() + L"\"";
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process_))
        << "cable.exe not started: " << ::GetLastError();
    ASSERT_TRUE(Eventually([this] {
      form_ = nullptr;
      ::EnumWindows(
          [](HWND window, LPARAM self) -> BOOL {
            auto* test = reinterpret_cast<WindowTest*>(self);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(window, &pid);
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (pid == test->process_.dwProcessId && std::wstring(name) == kFormClass &&
                ::IsWindowVisible(window)) {
              test->form_ = window;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(this));
      return form_ != nullptr;
    })) << "no window";
    // The program stays on one DPI once started; the setting goes back before the
    // next program starts.
    ASSERT_TRUE(Eventually([this] { return Focus() == Control("Command1"); })) << "the button has no focus";
  }

  void TearDown() override {
    if (!process_.hProcess) return;
    if (form_ && ::IsWindow(form_)) ::PostMessageW(form_, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(kTimeout.count())) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "cable.exe did not end when its window was closed";
      ::TerminateProcess(process_.hProcess, 2);
    } else {
      DWORD status = 99;
      ::GetExitCodeProcess(process_.hProcess, &status);
      EXPECT_EQ(status, 0u) << "exit status";
    }
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }

  HWND Control(const char* name, int index = -1) const {
    return ::GetDlgItem(form_, kFirstControlId + static_cast<int>(PositionOf(name, index)));
  }
  HWND Entry(int index) const { return Control("Txt1", index); }

  // The window that has the keyboard focus in the program, or null.
  HWND Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(process_.dwThreadId, &info)) return nullptr;
    return info.hwndFocus;
  }

  // A key pressed and released while `target` has the focus, as the keyboard
  // gives it; the program's message loop makes characters of it.
  static void Press(HWND target, WORD vk) {
    const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
    ::PostMessageW(target, WM_KEYDOWN, vk, 1 | scan);
    ::PostMessageW(target, WM_KEYUP, vk, 1 | scan | (LPARAM{3} << 30));
  }

  // Alt held and `vk` pressed while `target` has the focus.
  static void PressWithAlt(HWND target, WORD vk) {
    const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
    const LPARAM alt = LPARAM{1} << 29;
    ::PostMessageW(target, WM_SYSKEYDOWN, vk, 1 | scan | alt);
    ::PostMessageW(target, WM_SYSKEYUP, vk, 1 | scan | alt | (LPARAM{3} << 30));
  }

  // Keys pressed in the focused box, until it shows `expected`.
  void Type(const std::string& keys, const std::string& expected) {
    HWND box = Focus();
    ASSERT_NE(box, nullptr);
    for (char c : keys) {
      const SHORT vk = ::VkKeyScanW(static_cast<wchar_t>(c));
      ASSERT_NE(vk, -1) << c;
      ASSERT_EQ(vk >> 8, 0) << "a key that needs no Shift: " << c;
      Press(box, static_cast<WORD>(vk & 0xFF));
    }
    ASSERT_TRUE(Eventually([&] { return TextOf(box) == expected; }))
        << "the box shows \"" << TextOf(box) << "\", not \"" << expected << "\"";
  }

  // Tab (or Enter, or Space), and the focus then on `expected`.
  void PressMoving(WORD vk, HWND expected) {
    Press(Focus(), vk);
    ASSERT_TRUE(Eventually([&] { return Focus() == expected; })) << "focus on the wrong control";
  }

  void Click(HWND control) {
    RECT client{};
    ::GetClientRect(control, &client);
    const LPARAM centre = MAKELPARAM(client.right / 2, client.bottom / 2);
    ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    ::PostMessageW(control, WM_LBUTTONUP, 0, centre);
  }

  std::string Result(const char* name) const { return TextOf(Control(name)); }

  // The results after the button: waits until the last box that a computation sets
  // shows `DL`.
  void ExpectResults(const std::string& Lk, const std::string& Lk5, const std::string& DL) {
    ASSERT_TRUE(Eventually([&] { return Result("Label6") == DL; }))
        << "DL shows \"" << Result("Label6") << "\"";
    EXPECT_EQ(Result("Label2"), Lk);
    EXPECT_EQ(Result("Label3"), Lk5);
  }

  // A message box of the program: its text, once it shows; then Enter closes it.
  std::string CloseMessage() {
    HWND box = nullptr;
    EXPECT_TRUE(Eventually([&] {
      box = nullptr;
      ::EnumWindows(
          [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(window, name, 16);
            if (std::wstring(name) == L"#32770" && ::IsWindowVisible(window)) {
              *reinterpret_cast<HWND*>(found) = window;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&box));
      return box && ::GetWindow(box, GW_OWNER) == form_ && Focus() && ::GetParent(Focus()) == box;
    })) << "no message box";
    if (!box) return {};
    const std::string title = TextOf(box);
    EXPECT_EQ(title, kCaption);
    const std::string text = TextOf(::GetDlgItem(box, 0xFFFF));
    Press(Focus(), VK_RETURN);
    EXPECT_TRUE(Eventually([&] { return !::IsWindow(box); })) << "the message box stays";
    return text;
  }

  std::pair<int, int> Selection(HWND box) const {
    const LRESULT range = ::SendMessageW(box, EM_GETSEL, 0, 0);
    return {LOWORD(range), HIWORD(range)};
  }

  PROCESS_INFORMATION process_{};
  HWND form_ = nullptr;
};

TEST_F(WindowTest, CaptionControlsAndTabOrder) {
  EXPECT_EQ(TextOf(form_), "Cables");
  EXPECT_EQ(TextOf(Control("Command1")), "Просчитать");
  // The captions with the keys that Alt takes to their boxes marked.
  EXPECT_EQ(TextOf(Control("Label1", 0)), "L&1");
  EXPECT_EQ(TextOf(Control("Label1", 1)), "L&2");
  EXPECT_EQ(TextOf(Control("Label1", 2)), "&n");
  EXPECT_EQ(TextOf(Control("Label4")), "&Lk");
  EXPECT_EQ(TextOf(Control("Label5")), "L&k");
  EXPECT_EQ(TextOf(Control("Label7")), "&DL");
  for (const char* output : {"Label2", "Label3", "Label6"}) {
    const LONG_PTR style = ::GetWindowLongPtrW(Control(output), GWL_STYLE);
    EXPECT_TRUE(style & ES_READONLY) << output;
    EXPECT_FALSE(style & WS_TABSTOP) << output;
    EXPECT_EQ(Result(output), "");
  }
  EXPECT_TRUE(::GetWindowLongPtrW(Control("Command1"), GWL_STYLE) & BS_DEFPUSHBUTTON);
  // It follows the DPI of its monitor, as its manifest declares.
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(form_)),
            DPI_AWARENESS_PER_MONITOR_AWARE);
  // Never smaller than the Qt window on the same screen.
  RECT client{};
  ::GetClientRect(form_, &client);
  const PixelRect smallest = ToPixels(place::kForm1, MinimumScaleAt(TestDpi()));
  EXPECT_GE(client.right, smallest.width);
  EXPECT_GE(client.bottom, smallest.height);
  // Neither resizable nor to be maximised.
  const LONG_PTR style = ::GetWindowLongPtrW(form_, GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  // The icon that the window loads, in the program file (Wine answers no question
  // about another process's icons).
  HMODULE file = ::LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(file, nullptr);
  for (int size : {16, 32}) {
    EXPECT_TRUE(::LoadImageW(file, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0)) << size << " px icon";
  }
  ::FreeLibrary(file);

  for (int index : {0, 1, 2}) ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(index)));
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Control("Command1")));
}

TEST_F(WindowTest, AltAndACaptionsKeyMoveTheFocusToItsBox) {
  struct Mnemonic {
    WORD vk;
    HWND box;
  };
  for (const Mnemonic& m : {Mnemonic{'2', Entry(1)}, Mnemonic{'N', Entry(2)}, Mnemonic{'1', Entry(0)},
                            Mnemonic{'L', Control("Label2")}, Mnemonic{'K', Control("Label3")},
                            Mnemonic{'D', Control("Label6")}}) {
    PressWithAlt(Focus(), m.vk);
    EXPECT_TRUE(Eventually([&] { return Focus() == m.box; })) << "Alt+" << static_cast<char>(m.vk);
  }
}

TEST_F(WindowTest, EnterOnTheButtonAtOnceComputesWithZeros) {
  Press(Focus(), VK_RETURN);
  ExpectResults("55" + Separator() + "105", "55", "0");
}

TEST_F(WindowTest, TypedValuesTabAndEnterInTheLastBox) {
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(0)));
  ASSERT_NO_FATAL_FAILURE(Type("1200", "1200"));
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(1)));
  ASSERT_NO_FATAL_FAILURE(Type("1500", "1500"));
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(2)));
  ASSERT_NO_FATAL_FAILURE(Type("3", "3"));
  Press(Focus(), VK_RETURN);  // the default button, from a text box
  ExpectResults("332" + Separator() + "69", "335", "300");
  EXPECT_EQ(Focus(), Entry(2));
}

TEST_F(WindowTest, TabIntoABoxSelectsItsTextAndTypingReplacesIt) {
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(0)));
  EXPECT_EQ(Selection(Entry(0)), std::make_pair(0, 0)) << "an empty box: the caret at the start";
  ASSERT_NO_FATAL_FAILURE(Type("123", "123"));
  for (int index : {1, 2}) ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(index)));
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Control("Command1")));
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(0)));
  ASSERT_TRUE(Eventually([&] { return Selection(Entry(0)) == std::make_pair(0, 3); }));
  ASSERT_NO_FATAL_FAILURE(Type("4", "4"));
}

TEST_F(WindowTest, ClickOnTheButtonAndOnABox) {
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(0)));
  ASSERT_NO_FATAL_FAILURE(Type("100", "100"));
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(1)));
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(2)));
  ASSERT_NO_FATAL_FAILURE(Type("2", "2"));
  Click(Control("Command1"));
  ExpectResults("170" + Separator() + "465", "170", "100");
  EXPECT_EQ(Focus(), Control("Command1"));
  // A click into a box selects its text once the click is done.
  Click(Entry(0));
  ASSERT_TRUE(Eventually([&] { return Focus() == Entry(0) && Selection(Entry(0)) == std::make_pair(0, 3); }));
}

TEST_F(WindowTest, RefusedEntryIsSaidAndGetsTheFocus) {
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(0)));
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(1)));
  ASSERT_NO_FATAL_FAILURE(Type("5", "5"));
  ASSERT_NO_FATAL_FAILURE(Type("x", "5x"));
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(2)));
  Press(Focus(), VK_RETURN);
  EXPECT_EQ(CloseMessage(), InvalidEntryMessage(kBoxL2, EntryError::NotANumber, Separator()));
  ASSERT_TRUE(Eventually([&] { return Focus() == Entry(1) && Selection(Entry(1)) == std::make_pair(0, 2); }));
  EXPECT_EQ(Result("Label2"), "") << "nothing computed";
}

TEST_F(WindowTest, OverflowIsSaidAndTheResultsStay) {
  Press(Focus(), VK_RETURN);
  ExpectResults("55" + Separator() + "105", "55", "0");
  for (int index : {0, 1, 2}) ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(index)));
  ASSERT_NO_FATAL_FAILURE(Type("5462", "5462"));
  Press(Focus(), VK_RETURN);
  EXPECT_EQ(CloseMessage(), FaultMessage(Fault::ProductOverflow));
  EXPECT_EQ(Result("Label2"), "55" + Separator() + "105");
  EXPECT_EQ(Result("Label6"), "0");
}

// Whether `text` in the output box shows whole, measured by the box itself in its
// own font: from its first character, and ending inside the margin on the right.
::testing::AssertionResult ShowsWhole(HWND box, const std::string& text) {
  const LRESULT first = ::SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0);
  if (first != 0) return ::testing::AssertionFailure() << "\"" << text << "\" scrolled by " << first;
  RECT client{};
  ::GetClientRect(box, &client);
  const LRESULT margins = ::SendMessageW(box, EM_GETMARGINS, 0, 0);
  const int right = client.right - HIWORD(margins);
  // Where a character after the text would start is where the text ends: the box
  // gives no position past its last character.
  ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text + "0").c_str()));
  const LRESULT end = ::SendMessageW(box, EM_POSFROMCHAR, Wide(text).size(), 0);
  ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  const int end_x = static_cast<short>(LOWORD(end));
  if (end == -1 || end_x > right)
    return ::testing::AssertionFailure()
           << "\"" << text << "\" ends at " << end_x << ", the box at " << right;
  RECT format{};
  ::SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  if (format.bottom > client.bottom || format.top < 0)
    return ::testing::AssertionFailure() << "\"" << text << "\": lines " << format.top << " to "
                                         << format.bottom << ", the box " << client.bottom << " high";
  return ::testing::AssertionSuccess();
}

TEST_F(WindowTest, EveryResultTextFitsItsBox) {
  // The longest results that typing gives, negative ones with an exponent.
  ASSERT_NO_FATAL_FAILURE(PressMoving(VK_TAB, Entry(0)));
  ASSERT_NO_FATAL_FAILURE(Type("-1" + Separator() + "234567e30", "-1" + Separator() + "234567e30"));
  Press(Focus(), VK_RETURN);
  ExpectResults("-1" + Separator() + "271604E+30", "-1" + Separator() + "271604E+30",
                "1" + Separator() + "234567E+30");
  for (const char* output : {"Label2", "Label3", "Label6"})
    EXPECT_TRUE(ShowsWhole(Control(output), Result(output)));
  // Every digit in the widest form a result takes.
  for (char digit = '0'; digit <= '9'; ++digit) {
    const std::string widest = WidestResult(Separator(), digit);
    for (const char* output : {"Label2", "Label3", "Label6"}) {
      ::SendMessageW(Control(output), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(widest).c_str()));
      EXPECT_TRUE(ShowsWhole(Control(output), widest)) << output;
    }
  }
}

// The window moved to a screen of another DPI: the system's message, and the
// window laid out anew for it. Wine has one DPI for all its screens, so the
// message comes from the test, without the place the system would suggest.
TEST_F(WindowTest, NewDpiLaysTheWindowOutAnew) {
  Press(Focus(), VK_RETURN);
  ExpectResults("55" + Separator() + "105", "55", "0");
  for (int dpi : {120, 192, TestDpi()}) {
    const PixelRect smallest = ToPixels(place::kForm1, MinimumScaleAt(dpi));
    RECT before{};
    ::GetClientRect(form_, &before);
    ::PostMessageW(form_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
    ASSERT_TRUE(Eventually([&] {
      RECT client{};
      ::GetClientRect(form_, &client);
      return client.right >= smallest.width && client.bottom >= smallest.height &&
             (dpi == TestDpi() || client.right != before.right);
    })) << dpi
        << " dpi";
    for (const char* output : {"Label2", "Label3", "Label6"}) {
      EXPECT_TRUE(ShowsWhole(Control(output), Result(output))) << dpi << " dpi";
      const std::string widest = WidestResult(Separator(), '8');
      ::SendMessageW(Control(output), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(widest).c_str()));
      EXPECT_TRUE(ShowsWhole(Control(output), widest)) << output << " at " << dpi << " dpi";
    }
    EXPECT_EQ(Focus(), Control("Command1")) << "the focus stays";
  }
}

}  // namespace
}  // namespace cable
