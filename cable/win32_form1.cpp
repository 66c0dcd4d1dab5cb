/*
 * Builds and runs a native Win32 window with entry boxes, a button and output boxes around a
 * Calculator. Create registers the window class, makes the controls from the kNativeControls table
 * and lays them out; afterwards Procedure passes the window's messages to Handle, which calls the
 * change, focus and click handlers. A control's position in the table is also its index in
 * controls_, frames_ and the layout, and its offset from kFirstControlId, so these must stay in
 * step. Sizes, font and icons depend on the DPI and are made again when it changes. moving_focus_
 * tells the focus handler that the code, not the user, is moving the focus.
 */
#include "win32_form1.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>

#include "colours.h"
#include "win32_text.h"

namespace cable {

namespace {

// Asks the window to select an entry box's text once the event that gave the box
// the focus (a click) is done with: wparam is the box's index.
constexpr UINT kSelectAllMessage = WM_APP + 1;

// Used both to create the window and, in WindowFor, to work out its outer size from the client
// area. Both must use the same style, or the client area comes out too large or too small for the
// layout.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The buffer has one place more than the text, for the terminating null that GetWindowTextW
// writes. The count it returns leaves the null out, so the second resize cuts the string to the
// text alone; an empty control gives an empty string.
std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

Rgb ToRgb(COLORREF colour) { return {GetRValue(colour), GetGValue(colour), GetBValue(colour)}; }
COLORREF ToColorref(Rgb colour) {
  return RGB(static_cast<BYTE>(colour.red), static_cast<BYTE>(colour.green), static_cast<BYTE>(colour.blue));
}

// The calls of per-monitor DPI awareness, where the system has them (Windows 10
// from 1607 on), and what they fall back to before it.
struct DpiCalls {
  // Each pointer stays null where user32.dll lacks the function, so the methods below test it
  // before the call.
  UINT(WINAPI* for_window)(HWND) = nullptr;
  BOOL(WINAPI* parameters)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
  int(WINAPI* metrics)(int, UINT) = nullptr;
  BOOL(WINAPI* adjust)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;

  DpiCalls() {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    Find(user32, "GetDpiForWindow", for_window);
    Find(user32, "SystemParametersInfoForDpi", parameters);
    Find(user32, "GetSystemMetricsForDpi", metrics);
    Find(user32, "AdjustWindowRectExForDpi", adjust);
  }

  template <typename Call>
  static void Find(HMODULE module, const char* name, Call& call) {
    // The cast goes through void* because compilers may warn about a direct cast between unrelated
    // function pointer types. The type of `call` must match the real signature; nothing checks it
    // here.
    call = module ? reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
  }

  static UINT SystemDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // A device that reports no usable value counts as 96, which also keeps the divisions by this
    // result away from zero.
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
  }

  UINT Of(HWND hwnd) const { return for_window ? for_window(hwnd) : SystemDpi(); }

  // Without the per-DPI call, the system's metric is scaled by hand: 32 pixels on a 96 DPI system
  // become 32 * 144 / 96 = 48 for 144 DPI.
  int Metric(int index, UINT dpi) const {
    return metrics
               ? metrics(index, dpi)
               : ::MulDiv(::GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
  }

  LOGFONTW MessageFont(UINT dpi) const {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (parameters && parameters(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
      return metrics.lfMessageFont;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The plain call answers for the system's DPI, so the height is scaled to the one asked for.
    // MulDiv keeps the sign, which matters because a negative height means character height: -12
    // at 96 DPI becomes -18 at 144.
    metrics.lfMessageFont.lfHeight =
        ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    return metrics.lfMessageFont;
  }

  // Grows a client rectangle to the whole window with caption and border. For a client at 0,0 the
  // left and top come out negative, so callers take the size from the differences, not from right
  // and bottom.
  RECT WindowFor(const RECT& client, UINT dpi) const {
    RECT rect = client;
    if (!adjust || !adjust(&rect, kFormStyle, FALSE, 0, dpi))
      ::AdjustWindowRectEx(&rect, kFormStyle, FALSE, 0);
    return rect;
  }
};

// The functions are looked up once, at the first call, and kept for the rest of the run.
const DpiCalls& Dpi() {
  static const DpiCalls calls;
  return calls;
}

SIZE TextSize(HDC dc, const std::wstring& text) {
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

}  // namespace

// The steps build on each other: the calculator has the separator before any text is measured, and
// the window must exist before its DPI can be asked. On false no window is left, and the last
// error from a failed control is kept for the caller.
bool Win32Form1::Create(HINSTANCE instance) {
  instance_ = instance;
  calculator_ = Calculator(ShownDecimalSeparator([] {
    wchar_t separator[8] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    // The count includes the terminating null, so a comma gives 2 and one character is taken. A
    // failed call gives 0 and an empty separator gives 1; both fall back to the point.
    return n > 1 ? Utf8(std::wstring_view(separator, static_cast<std::size_t>(n - 1))) : std::string(".");
  }()));

  INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&common);

  WNDCLASSEXW form_class{};
  form_class.cbSize = sizeof form_class;
  form_class.lpfnWndProc = Procedure;
  form_class.hInstance = instance;
  form_class.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  form_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour given in place of a brush must have 1 added, so that colour 0 is not taken for
  // a null brush.
  form_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form_class.lpszClassName = kFormClass;
  // The class is looked up first because registering the same name twice in one process fails.
  if (!::GetClassInfoExW(instance, kFormClass, &form_class) && !::RegisterClassExW(&form_class)) return false;

  const std::wstring caption = Wide(kCaption);
  // Created hidden and without a size; PlaceControls sets the size once the DPI is known. The last
  // argument reaches Procedure with WM_NCCREATE and ties the window to this object.
  hwnd_ = ::CreateWindowExW(0, kFormClass, caption.c_str(), kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                            nullptr, nullptr, instance, this);
  if (!hwnd_) return false;
  if (!CreateControls()) {
    // Kept aside because DestroyWindow may overwrite the last error.
    const DWORD error = ::GetLastError();
    ::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    ::SetLastError(error);
    return false;
  }
  const UINT dpi = Dpi().Of(hwnd_);
  ApplyIcon(dpi);
  PlaceControls(dpi, nullptr);
  // Focus frames and mnemonics from the start, as the Qt window shows them: the
  // button has the focus before any key is pressed.
  ::SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
  // The first activation of the window gives the focus to this control.
  focus_ = Control(0);
  return true;
}

// Makes the controls in table order, which is also the order in which Tab visits them. They have
// no size until PlaceControls runs. The first control or frame that fails ends the work with
// false, and Create then destroys the window and its children with it; a missing tool tip is no
// failure.
bool Win32Form1::CreateControls() {
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    const ControlSpec& spec = kNativeControls[i];
    const wchar_t* control_class = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex_style = 0;
    switch (spec.kind) {
      // Centred upright on its box, as the Qt window sets its captions.
      case ControlKind::Caption: style |= SS_LEFT | SS_CENTERIMAGE; break;
      case ControlKind::Entry:
        control_class = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::Button:
        control_class = L"BUTTON";
        style |= WS_TABSTOP | BS_DEFPUSHBUTTON;
        break;
      case ControlKind::Output:
        // Read-only edit fields: the text can be selected and copied, and a screen
        // reader reads it; not in the Tab order. Each in a frame of its own, below
        // it, so that its line stands in the middle of the box as on Linux.
        control_class = L"EDIT";
        style |= ES_READONLY | ES_AUTOHSCROLL;
        break;
    }
    const std::wstring text =
        Wide(spec.mnemonic ? CaptionWithMnemonic(spec.text, spec.mnemonic) : std::string(spec.text));
    controls_[i] = ::CreateWindowExW(ex_style, control_class, text.c_str(), style, 0, 0, 0, 0, hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)),
                                     instance_, nullptr);
    if (!controls_[i]) return false;
    // A new child window goes below its siblings, so a frame made after its edit field lies under
    // it, and WS_CLIPSIBLINGS keeps the frame from painting over the text. The frame has no ID of
    // its own; ColourControl finds it by its handle.
    if (spec.kind == ControlKind::Output) {
      frames_[i] =
          ::CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS, 0, 0,
                            0, 0, hwnd_, nullptr, instance_, nullptr);
      if (!frames_[i]) return false;
    }
  }

  // The reason a refused entry gives, shown when the pointer rests on the box.
  tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_, nullptr);
  if (tooltip_) {
    for (int index = 0; index < kBoxCount; ++index) {
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      // The tool is named by the box's handle, and the tool tip watches the box's mouse messages
      // itself. ShowEntryState must give the same hwnd and uId to find the tool again.
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = hwnd_;
      tool.uId = reinterpret_cast<UINT_PTR>(Entry(index));
      tool.lpszText = tips_[static_cast<std::size_t>(index)].data();
      ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  return true;
}

// Loads both icons in the sizes for this DPI. The window gets the new ones before the old are
// destroyed, so it does not hold a destroyed handle. They are loaded without LR_SHARED, so this
// object must destroy them.
void Win32Form1::ApplyIcon(UINT dpi) {
  const auto load = [this, dpi](int width, int height) {
    return static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                           Dpi().Metric(width, dpi), Dpi().Metric(height, dpi), 0));
  };
  HICON big = load(SM_CXICON, SM_CYICON);
  HICON small = load(SM_CXSMICON, SM_CYSMICON);

  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (icon_big_) ::DestroyIcon(icon_big_);
  if (icon_small_) ::DestroyIcon(icon_small_);
  icon_big_ = big;
  icon_small_ = small;
}

// Measures the message font at this DPI, has LayOutNative work out the places, then moves the
// controls and sizes the window. Only the top left corner of `position` is used, since the size
// comes from the layout; with null the window stays where it is.
void Win32Form1::PlaceControls(UINT dpi, const RECT* position) {
  LOGFONTW message_font = Dpi().MessageFont(dpi);
  HFONT font = ::CreateFontIndirectW(&message_font);
  if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));

  HDC dc = ::GetDC(hwnd_);
  // The old font goes back into the device context before it is released, since a font must not be
  // deleted while it is selected.
  HGDIOBJ old_font = ::SelectObject(dc, font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  FontMeasures measures;
  measures.dpi = static_cast<int>(dpi);
  measures.text_height = metrics.tmHeight;
  measures.average_width = metrics.tmAveCharWidth;
  measures.edge = Dpi().Metric(SM_CXEDGE, dpi);
  measures.border = Dpi().Metric(SM_CXBORDER, dpi);
  std::array<int, kNativeControls.size()> widths{};
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    widths[i] = TextSize(dc, Wide(kNativeControls[i].text)).cx;
  }
  // Digits may differ in width, so the widest one fills the sample result that sets the width of
  // the output boxes. The comparison is strict: if all are equally wide, '8' stays.
  char widest_digit = '8';
  for (char digit = '0'; digit <= '9'; ++digit) {
    if (TextSize(dc, std::wstring(1, static_cast<wchar_t>(digit))).cx >
        TextSize(dc, std::wstring(1, static_cast<wchar_t>(widest_digit))).cx)
      widest_digit = digit;
  }
  const int widest_result =
      TextSize(dc, Wide(WidestResult(calculator_.decimal_separator(), widest_digit))).cx;
  ::SelectObject(dc, old_font);
  ::ReleaseDC(hwnd_, dc);

  layout_ = LayOutNative(measures, widths, widest_result);
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    const PixelRect& place = layout_.places[i];
    ::SendMessageW(Control(i), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (frames_[i]) {
      // The frame at the box's place, the line of text inside it in the middle.
      ::SetWindowPos(frames_[i], nullptr, place.x, place.y, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      // With a height of 24, a border of 1 and text 16 high, inside is 22 and the line starts 1 +
      // (22 - 16) / 2 = 4 below the top of the frame. Text higher than the inside is held to it,
      // so the offset never goes negative.
      const int inside = place.height - 2 * measures.border;
      const int line = std::min(measures.text_height, inside);
      ::SetWindowPos(Control(i), nullptr, place.x + measures.border,
                     place.y + measures.border + (inside - line) / 2, place.width - 2 * measures.border, line,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      ::SendMessageW(Control(i), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                     MAKELPARAM(layout_.indent, layout_.indent));
    } else {
      ::SetWindowPos(Control(i), nullptr, place.x, place.y, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (tooltip_) ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 40 * measures.average_width);
  // Controls do not own the font set by WM_SETFONT, so the old one may go only now that they all
  // have the new one.
  if (font_) ::DeleteObject(font_);
  font_ = font;

  const RECT client{0, 0, layout_.client.width, layout_.client.height};
  const RECT frame = Dpi().WindowFor(client, dpi);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  if (position) {
    x = position->left;
    y = position->top;
  } else {
    flags |= SWP_NOMOVE;
  }
  ::SetWindowPos(hwnd_, nullptr, x, y, frame.right - frame.left, frame.bottom - frame.top, flags);
  ::InvalidateRect(hwnd_, nullptr, TRUE);
}

// Moves the focus to the control that follows the matching caption in the table, so a caption must
// stand directly before its box. The loop ends one short of the table because of that step to i +
// 1. Case does not matter, and keys above 0x7F are left out since tolower takes no such wide
// values.
bool Win32Form1::Mnemonic(wchar_t key) {
  for (std::size_t i = 0; i + 1 < kNativeControls.size(); ++i) {
    const char mnemonic = kNativeControls[i].mnemonic;
    if (!mnemonic || key > 0x7F || std::tolower(static_cast<unsigned char>(mnemonic)) != std::tolower(key))
      continue;
    ::SetFocus(Control(i + 1));
    return true;
  }
  return false;
}

HWND Win32Form1::Entry(int index) const {
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    if (kNativeControls[i].kind == ControlKind::Entry && kNativeControls[i].index == index) return Control(i);
  }
  return nullptr;
}

int Win32Form1::PositionOf(HWND control) const {
  const auto found = std::find(controls_.begin(), controls_.end(), control);
  // Null counts as not found even if it equals a slot that holds no control yet.
  return found == controls_.end() || !control ? -1 : static_cast<int>(found - controls_.begin());
}

// WM_NCCREATE stores the object in the window, and sets hwnd_ already because Handle needs it
// before CreateWindowExW returns. Messages that come earlier find no object and get the default
// treatment.
LRESULT CALLBACK Win32Form1::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Win32Form1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Win32Form1*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!form || !form->hwnd_) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  return form->Handle(message, wparam, lparam);
}

LRESULT Win32Form1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      // Turns the ID back into the table position: kFirstControlId + 3 gives 3. Other IDs go on to
      // the default procedure.
      const int position = static_cast<int>(LOWORD(wparam)) - kFirstControlId;
      if (position < 0 || position >= kNativeControlCount) break;
      const ControlSpec& spec = kNativeControls[static_cast<std::size_t>(position)];
      const WORD code = HIWORD(wparam);
      if (spec.kind == ControlKind::Entry && code == EN_CHANGE) Txt1_Change(spec.index);
      if (spec.kind == ControlKind::Entry && code == EN_SETFOCUS) Txt1_GotFocus(spec.index);
      if (spec.kind == ControlKind::Button && code == BN_CLICKED) Command1_Click();
      return 0;
    }
    case DM_GETDEFID:
      // Enter anywhere in the window clicks Command1, the default button.
      return MAKELRESULT(kFirstControlId, DC_HASDEFID);
    case kSelectAllMessage: {
      const int index = static_cast<int>(wparam);
      // The message was posted, so the focus may have moved on by now; a box that has lost it is
      // left alone.
      if (index >= 0 && index < kBoxCount && ::GetFocus() == Entry(index)) SelectAllText(index);
      return 0;
    }
    case WM_CTLCOLOREDIT:
    // Read-only edit fields ask for their colours with this message, as static controls do, so the
    // output boxes, their frames and the captions all come this way.
    case WM_CTLCOLORSTATIC:
      if (HBRUSH brush = ColourControl(reinterpret_cast<HWND>(lparam), reinterpret_cast<HDC>(wparam)))
        return reinterpret_cast<LRESULT>(brush);
      break;
    case WM_ACTIVATE:
      // The focus goes back to the control that had it, without selecting anew.
      if (LOWORD(wparam) == WA_INACTIVE) {
        // Remembered only if the focus is on one of the form's controls, so that focus_ does not
        // come to hold a foreign window or null.
        if (PositionOf(::GetFocus()) >= 0) focus_ = ::GetFocus();
      } else if (!HIWORD(wparam)) {
        // SetFocus sends EN_SETFOCUS before it returns, so the flag needs to be set just around
        // the call. A nonzero high word means that the window is minimised, and the focus is then
        // left alone.
        moving_focus_ = true;
        ::SetFocus(focus_ ? focus_ : Control(0));
        moving_focus_ = false;
      }
      return 0;
    case WM_DPICHANGED: {
      const UINT dpi = HIWORD(wparam);
      ApplyIcon(dpi);
      // lparam points to the place that the system suggests on the new screen. It may be null, and
      // the window then stays where it is.
      PlaceControls(dpi, reinterpret_cast<const RECT*>(lparam));
      return 0;
    }
    case WM_SETTINGCHANGE:
      // A new message font or a new metric: measure again.
      if (wparam == SPI_SETNONCLIENTMETRICS || wparam == 0) PlaceControls(Dpi().Of(hwnd_), nullptr);
      break;
    case WM_SYSCOLORCHANGE:
      // Every control takes the new colours, the output boxes and marks alike.
      for (HWND control : controls_) ::SendMessageW(control, WM_SYSCOLORCHANGE, 0, 0);
      ::InvalidateRect(hwnd_, nullptr, TRUE);
      ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return 0;
    // DestroyWindow brings WM_DESTROY, which frees the font and icons and posts the quit message
    // that ends the message loop.
    case WM_CLOSE: ::DestroyWindow(hwnd_); return 0;
    case WM_DESTROY:
      if (font_) ::DeleteObject(font_);
      if (icon_big_) ::DestroyIcon(icon_big_);
      if (icon_small_) ::DestroyIcon(icon_small_);
      font_ = nullptr;
      icon_big_ = icon_small_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default: break;
  }
  return ::DefWindowProcW(hwnd_, message, wparam, lparam);
}

// Gives the brush and sets the text colours for a control that is about to paint. A frame takes
// the position of its output box, so both get the same background. Null leaves the choice to the
// default procedure. The brushes belong to the system and must not be deleted.
HBRUSH Win32Form1::ColourControl(HWND control, HDC dc) {
  const auto frame = std::find(frames_.begin(), frames_.end(), control);
  const int position =
      control && frame != frames_.end() ? static_cast<int>(frame - frames_.begin()) : PositionOf(control);
  if (position < 0) return nullptr;
  const ControlSpec& spec = kNativeControls[static_cast<std::size_t>(position)];
  switch (spec.kind) {
    case ControlKind::Output: {
      // On the colour of highlighted text, in a text colour readable there.
      const COLORREF background = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
      const Rgb text = ReadableOn(
          ToRgb(background), {ToRgb(::GetSysColor(COLOR_WINDOWTEXT)), ToRgb(::GetSysColor(COLOR_BTNTEXT))});
      ::SetTextColor(dc, ToColorref(text));
      ::SetBkColor(dc, background);
      return ::GetSysColorBrush(COLOR_HIGHLIGHTTEXT);
    }
    case ControlKind::Entry: {
      const COLORREF background = ::GetSysColor(COLOR_WINDOW);
      // Read at each painting, so a change of the mark shows once ShowEntryState has invalidated
      // the box.
      const bool marked = calculator_.Marked(spec.index);
      ::SetTextColor(dc,
                     marked ? ToColorref(WarningRedOn(ToRgb(background))) : ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetBkColor(dc, background);
      return ::GetSysColorBrush(COLOR_WINDOW);
    }
    case ControlKind::Caption:
      ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      return ::GetSysColorBrush(COLOR_BTNFACE);
    case ControlKind::Button: break;
  }
  return nullptr;
}

// The calculator gets the text first, because ShowEntryState then reads the tip, and the painting
// the mark, that follow from it.
void Win32Form1::Txt1_Change(int index) {
  calculator_.CaptureInput(index, Utf8(TextOf(Entry(index))));
  ShowEntryState(index);
}

// Only a move of the user's into the box selects its text, not the window becoming
// active again. A click goes on to place the caret, which would undo a selection
// made now: the selection comes once the click is handled.
void Win32Form1::Txt1_GotFocus(int index) {
  if (moving_focus_) return;
  ::PostMessageW(hwnd_, kSelectAllMessage, static_cast<WPARAM>(index), 0);
}

// A refused entry ends the click before any output is written: the box is marked, the message
// shown, and the focus moved to the box with its text selected. Otherwise the results are written,
// followed by a message if there is one.
void Win32Form1::Command1_Click() {
  const Click click = calculator_.ComputeLengths();
  if (click.refused) {
    const int index = *click.refused;
    ShowEntryState(index);
    // Returns only when the message is closed. The window's activation then puts the focus back
    // where it was, so the move to the refused box has to come after it.
    ShowMessage(click.message);
    moving_focus_ = true;
    ::SetFocus(Entry(index));
    moving_focus_ = false;
    SelectAllText(index);
    return;
  }
  for (std::size_t out = 0; out < click.results.size(); ++out) {
    // An output without a result keeps its old text: after an overflow a box that showed 55 still
    // shows 55.
    if (!click.results[out]) continue;
    for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
      if (kNativeControls[i].kind == ControlKind::Output && kNativeControls[i].index == static_cast<int>(out))
        ::SetWindowTextW(Control(i), Wide(*click.results[out]).c_str());
    }
  }
  if (!click.message.empty()) ShowMessage(click.message);
}

void Win32Form1::SelectAllText(int index) {
  HWND box = Entry(index);
  ::SendMessageW(box, EM_SETSEL, 0, 0);
  ::SendMessageW(box, EM_SETSEL, 0, ::GetWindowTextLengthW(box));
}

// A refused box shows its text in a red readable on the box, and says why in its
// tool tip.
void Win32Form1::ShowEntryState(int index) {
  HWND box = Entry(index);
  std::wstring& tip = tips_[static_cast<std::size_t>(index)];
  // The text is kept in tips_, so the pointer given to the tool tip below does not refer to a
  // temporary string.
  tip = Wide(calculator_.Tip(index));
  if (tooltip_) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(box);
    tool.lpszText = tip.data();
    ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  ::InvalidateRect(box, nullptr, TRUE);
}

// The form owns the message box and is disabled while it shows, but Handle still receives messages
// such as those for painting and colours.
void Win32Form1::ShowMessage(const std::string& text) {
  ::MessageBoxW(hwnd_, Wide(text).c_str(), Wide(kCaption).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace cable
