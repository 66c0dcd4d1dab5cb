// cable.exe: the cable length with its margin, rounded to a multiple of 5, and the
// difference of two lengths, in one small native window.
#include <windows.h>

#include <string>

#include "command_line.h"
#include "programs.h"
#include "win32_form1.h"

namespace {

// Why the window could not be made, in Russian, with the system's own words for
// the error in the user's language.
std::wstring CreationFailure(DWORD error) {
  std::wstring text = L"Не удалось открыть окно программы.";
  wchar_t* reason = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<LPWSTR>(&reason), 0, nullptr);
  if (n && reason) {
    std::wstring said(reason, n);
    while (!said.empty() && (said.back() == L'\n' || said.back() == L'\r' || said.back() == L' '))
      said.pop_back();
    text += L"\n" + said;
  }
  if (reason) ::LocalFree(reason);
  return text + L"\n(код ошибки " + std::to_wstring(error) + L")";
}

// Declared in the manifest too; asked for here should the manifest be missing, and
// refused harmlessly when it has already been set.
void AskForPerMonitorDpi() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  auto set = user32 ? reinterpret_cast<SetContext>(
                          reinterpret_cast<void*>(::GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                    : nullptr;
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (set) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
}

}  // namespace

int main(int argc, char* argv[]) {
  if (auto status = cli::HandleArguments(cli::CableCommand(), argc, argv)) return *status;
  AskForPerMonitorDpi();
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  cable::Win32Form1 form;
  if (!form.Create(instance)) {
    const std::wstring text = CreationFailure(::GetLastError());
    ::MessageBoxW(nullptr, text.c_str(), L"Cables", MB_OK | MB_ICONERROR);
    return 1;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);
  ::ShowWindow(form.hwnd(), (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT);
  ::UpdateWindow(form.hwnd());

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The captions' keys are the window's own: the dialog manager would pass the
    // output boxes by, which take no part in the Tab order.
    if (message.message == WM_SYSCHAR &&
        (message.hwnd == form.hwnd() || ::IsChild(form.hwnd(), message.hwnd)) &&
        form.Mnemonic(static_cast<wchar_t>(message.wParam)))
      continue;
    // Tab, Shift+Tab and Enter as in a dialog.
    if (::IsDialogMessageW(form.hwnd(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
