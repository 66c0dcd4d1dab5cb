#include "layout.h"

#include <algorithm>
#include <cmath>

namespace cable {

namespace {

int Pixels(int twips, double scale) { return static_cast<int>(std::lround(twips * scale / 15.0)); }

bool Holds(const Need& need, double scale) {
  const PixelRect pixels = ToPixels(need.place, scale);
  return pixels.width >= need.width && pixels.height >= need.height;
}

// Far beyond any font a screen shows; a need that even this cannot meet gets it.
constexpr double kLargestScale = 64.0;

}  // namespace

PixelRect ToPixels(const TwipsRect& place, double scale) {
  const int x = Pixels(place.left, scale);
  const int y = Pixels(place.top, scale);
  return {x, y, Pixels(place.left + place.width, scale) - x, Pixels(place.top + place.height, scale) - y};
}

double FitScale(std::span<const Need> needs, double minimum) {
  // No control can fit below the scale at which its exact size would just hold
  // its need less the pixel that rounding may give; start at the step below it.
  double bound = minimum;
  for (const Need& need : needs) {
    bound = std::max(bound, 15.0 * (need.width - 1) / need.place.width);
    bound = std::max(bound, 15.0 * (need.height - 1) / need.place.height);
  }
  const double first = minimum + std::floor((bound - minimum) / kScaleStep) * kScaleStep;
  for (double scale = first; scale < kLargestScale; scale += kScaleStep) {
    if (std::all_of(needs.begin(), needs.end(), [scale](const Need& need) { return Holds(need, scale); })) {
      return scale;
    }
  }
  return kLargestScale;
}

double MinimumScaleAt(int dpi) { return kMinimumScale * std::max(dpi, 96) / 96.0; }

int ResultIndent(double average_char_width) {
  return std::max(2, static_cast<int>(std::lround(average_char_width / 3)));
}

}  // namespace cable
