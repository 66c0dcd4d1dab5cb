// Form1 as a window of native controls builds it: the controls in the order it
// creates them, and their places in pixels from the measures of the window's font
// at the monitor's DPI. Plain C++, no window.
#pragma once

#include <array>
#include <span>

#include "calculator.h"
#include "layout.h"

namespace cable {

enum class ControlKind { Caption, Entry, Button, Output };

struct ControlSpec {
  const char* name;  // the control's name, as Form1 names it
  int index;         // the member index in a control array, -1 for none
  ControlKind kind;
  const char* text;  // at start, UTF-8
  TwipsRect place;
  char mnemonic = 0;  // of a caption: with Alt, moves the focus to its box
};

// In order of creation, which is the order of Tab among the controls that take
// the focus; each caption label comes just before the box it names, so that tools
// which name a box by the label before it find its caption.
inline constexpr std::array<ControlSpec, 13> kNativeControls{{
    {"Command1", -1, ControlKind::Button, kButtonText, place::kCommand1},
    {"Label1", 0, ControlKind::Caption, kEntryCaptions[0], place::kLabel1[0], kEntryMnemonics[0]},
    {"Txt1", 0, ControlKind::Entry, "", place::kTxt1[0]},
    {"Label1", 1, ControlKind::Caption, kEntryCaptions[1], place::kLabel1[1], kEntryMnemonics[1]},
    {"Txt1", 1, ControlKind::Entry, "", place::kTxt1[1]},
    {"Label1", 2, ControlKind::Caption, kEntryCaptions[2], place::kLabel1[2], kEntryMnemonics[2]},
    {"Txt1", 2, ControlKind::Entry, "", place::kTxt1[2]},
    {"Label4", -1, ControlKind::Caption, kOutputTexts[kOutLabel2].caption, place::kLabel4,
     kOutputTexts[kOutLabel2].mnemonic},
    {"Label2", kOutLabel2, ControlKind::Output, "", place::kLabel2},
    {"Label5", -1, ControlKind::Caption, kOutputTexts[kOutLabel3].caption, place::kLabel5,
     kOutputTexts[kOutLabel3].mnemonic},
    {"Label3", kOutLabel3, ControlKind::Output, "", place::kLabel3},
    {"Label7", -1, ControlKind::Caption, kOutputTexts[kOutLabel6].caption, place::kLabel7,
     kOutputTexts[kOutLabel6].mnemonic},
    {"Label6", kOutLabel6, ControlKind::Output, "", place::kLabel6},
}};
inline constexpr int kNativeControlCount = static_cast<int>(kNativeControls.size());

// The window's font and frames as measured at the window's DPI, in pixels.
struct FontMeasures {
  int dpi = 96;
  int text_height = 0;    // of one line of text, leading included
  int average_width = 0;  // of a character
  int edge = 2;           // the sunken edge of an entry box or a button, each side
  int border = 1;         // the plain frame of an output box, each side
};

struct NativeLayout {
  double scale = kMinimumScale;
  int indent = 2;  // the margin before and after a result in its box
  std::array<PixelRect, kNativeControls.size()> places{};
  PixelRect client{};
};

// The places of kNativeControls at the smallest scale, never below that of the Qt
// window at the same DPI, at which every control shows its content whole.
// `text_widths` holds the width of each control's text at start in the font, in
// the order of kNativeControls; `widest_result` that of the widest text an output
// box may have to show.
NativeLayout LayOutNative(const FontMeasures& font, std::span<const int, kNativeControls.size()> text_widths,
                          int widest_result);

}  // namespace cable
