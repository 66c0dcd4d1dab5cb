/*
 * Picks text colours by measured contrast. Channels are made linear, weighted into a luminance and
 * compared as a ratio, and both pickers return the first colour that reaches kReadableContrast.
 */
#include "colours.h"

#include <algorithm>
#include <cmath>

namespace cable {

namespace {

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int Mix(int from, int to, double share) { return static_cast<int>(std::lround(from + (to - from) * share)); }

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

}  // namespace

double RelativeLuminance(Rgb colour) {
  return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

double ContrastRatio(Rgb a, Rgb b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb ReadableOn(Rgb background, std::initializer_list<Rgb> candidates) {
  for (const Rgb& candidate : candidates) {
    if (ContrastRatio(candidate, background) >= kReadableContrast) return candidate;
  }
  return ContrastRatio(kBlack, background) >= ContrastRatio(kWhite, background) ? kBlack : kWhite;
}

Rgb WarningRedOn(Rgb background) {
  constexpr Rgb kRed{255, 0, 0};
  // The contrasts of black and white with one background multiply to 21, so the better is at least
  // about 4.58 and the last step, which equals it, is readable.
  const Rgb toward = ContrastRatio(kBlack, background) >= ContrastRatio(kWhite, background) ? kBlack : kWhite;
  constexpr int kSteps = 40;
  // On white, pure red gives about 4.0; step 3 gives (236, 0, 0) at about 4.6 and is returned.
  for (int step = 0; step <= kSteps; ++step) {
    const double share = static_cast<double>(step) / kSteps;
    const Rgb red{Mix(kRed.red, toward.red, share), Mix(kRed.green, toward.green, share),
                  Mix(kRed.blue, toward.blue, share)};
    if (ContrastRatio(red, background) >= kReadableContrast) return red;
  }
  return toward;
}

}  // namespace cable
