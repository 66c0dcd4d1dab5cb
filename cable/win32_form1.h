// Form1 as a window of native Windows controls: the thin layer that shows the
// calculator of calculator.h and lays its controls out by native_layout.h.
//
// Tools and tests find the controls by their control identifiers: the control at
// position i of kNativeControls has the identifier kFirstControlId + i.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "calculator.h"
#include "native_layout.h"

namespace cable {

inline constexpr int kFirstControlId = 100;
inline constexpr wchar_t kFormClass[] = L"CableForm1";

class Win32Form1 {
 public:
  // Registers the window class once and creates the window, hidden. False, with
  // the system's error code kept in GetLastError, when that fails.
  bool Create(HINSTANCE instance);
  HWND hwnd() const { return hwnd_; }

  // Alt and `key` typed: the focus moves to the box of the caption that `key`
  // marks, as the Qt window does. False when no caption has it.
  bool Mnemonic(wchar_t key);

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  bool CreateControls();
  // The message font at `dpi`, every control at its place for it, and the window
  // sized to hold them; `position` is where the window goes, if given.
  void PlaceControls(UINT dpi, const RECT* position);
  void ApplyIcon(UINT dpi);

  void Txt1_Change(int index);
  void Txt1_GotFocus(int index);
  void Command1_Click();
  void SelectAllText(int index);
  void ShowEntryState(int index);
  void ShowMessage(const std::string& text);

  // The brush and colours of a control that asks for them; null for the default.
  HBRUSH ColourControl(HWND control, HDC dc);
  HWND Control(std::size_t position) const { return controls_[position]; }
  HWND Entry(int index) const;
  // The position in kNativeControls of `control`, or -1.
  int PositionOf(HWND control) const;

  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  HFONT font_ = nullptr;
  HICON icon_big_ = nullptr;
  HICON icon_small_ = nullptr;
  std::array<HWND, kNativeControls.size()> controls_{};
  // The frame of each output box, at the box's position; null for the others.
  std::array<HWND, kNativeControls.size()> frames_{};
  Calculator calculator_{"."};
  NativeLayout layout_;
  // The control that had the focus when the window was last deactivated.
  HWND focus_ = nullptr;
  // The focus moves by the program's own hand, not the user's: no select-all.
  bool moving_focus_ = false;
  // Each entry box's tip as the tool tip holds it, UTF-16.
  std::array<std::wstring, kBoxCount> tips_;
};

}  // namespace cable
