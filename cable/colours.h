// Colours that stay readable on a given background, in any palette. Plain C++.
#pragma once

#include <initializer_list>

namespace cable {

struct Rgb {
  int red, green, blue;  // 0 to 255, sRGB
  bool operator==(const Rgb&) const = default;
};

// The relative luminance of a colour, 0 for black to 1 for white.
double RelativeLuminance(Rgb colour);

// (lighter + 0.05) / (darker + 0.05), from 1 for equal colours to 21 for black on
// white.
double ContrastRatio(Rgb a, Rgb b);

// The contrast that ordinary text needs.
inline constexpr double kReadableContrast = 4.5;

// The first of `candidates` that is readable on `background`; failing all, black
// or white, whichever contrasts more.
Rgb ReadableOn(Rgb background, std::initializer_list<Rgb> candidates);

// The red that marks a refused entry: pure red, darkened on a light background or
// lightened on a dark one just until it is readable there.
Rgb WarningRedOn(Rgb background);

}  // namespace cable
