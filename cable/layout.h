// The places of the window's controls in twips, and the scale that maps them to
// pixels so that their texts fit whatever the font. Plain C++, no window.
#pragma once

#include <array>
#include <span>

namespace cable {

struct TwipsRect {
  int left, top, width, height;
};

struct PixelRect {
  int x, y, width, height;
  bool operator==(const PixelRect&) const = default;
};

// The client area of Form1 and the places of its controls, in twips.
namespace place {
inline constexpr TwipsRect kForm1{0, 0, 3975, 1995};
inline constexpr std::array<TwipsRect, 3> kLabel1{
    {{240, 360, 255, 255}, {1440, 360, 255, 255}, {2640, 360, 255, 255}}};
inline constexpr std::array<TwipsRect, 3> kTxt1{
    {{480, 360, 855, 285}, {1680, 360, 855, 285}, {2880, 360, 855, 285}}};
inline constexpr TwipsRect kCommand1{120, 840, 1215, 375};
inline constexpr TwipsRect kLabel4{1440, 960, 255, 255};
inline constexpr TwipsRect kLabel2{1680, 960, 855, 255};
inline constexpr TwipsRect kLabel5{2640, 960, 255, 255};
inline constexpr TwipsRect kLabel3{2880, 960, 855, 255};
inline constexpr TwipsRect kLabel7{2640, 1560, 255, 255};
inline constexpr TwipsRect kLabel6{2880, 1560, 855, 255};
}  // namespace place

// The scale is pixels per twip times 15: 1 is the size at 96 dots per inch. Below
// 1.25 a result no longer fits its box even in the 9-point default font, so the
// window is never smaller than that.
inline constexpr double kMinimumScale = 1.25;
// The scales tried above it.
inline constexpr double kScaleStep = 1.0 / 64;

// A control's place in pixels at `scale`. The edges are rounded, so that controls
// that meet or overlap in twips still do so in pixels.
PixelRect ToPixels(const TwipsRect& place, double scale);

// A control and the pixels it needs to show its content whole.
struct Need {
  TwipsRect place;
  int width;
  int height;
};

// The smallest scale, `minimum` or a step above it, at which every control is at
// least as wide and as high as it needs.
double FitScale(std::span<const Need> needs, double minimum = kMinimumScale);

// The smallest scale of a window that counts the screen's own pixels on a screen
// of `dpi` dots per inch: as large on screen as the smallest Qt window there.
double MinimumScaleAt(int dpi);

// The room before a result in its output box, and as much after it: a third of a
// character of the box's font, but at least 2 pixels.
int ResultIndent(double average_char_width);

}  // namespace cable
