#include "native_layout.h"

#include <algorithm>
#include <vector>

namespace cable {

namespace {

// What a native control needs to show its text whole in `font`.
Need NeedOf(const ControlSpec& control, const FontMeasures& font, int text_width, int widest_result,
            int indent) {
  switch (control.kind) {
    // The pixel it yields to its box included.
    case ControlKind::Caption: return {control.place, text_width + 1, font.text_height};
    case ControlKind::Entry:
      // Its text scrolls sideways: a few characters wide, a line and its edges high.
      return {control.place, 2 * font.edge + 4 * font.average_width, font.text_height + 2 * font.edge + 2};
    case ControlKind::Button:
      return {control.place, text_width + 2 * font.average_width + 2 * font.edge,
              font.text_height + 4 * font.edge};
    case ControlKind::Output:
      return {control.place, widest_result + 2 * indent + 2 * font.border,
              font.text_height + 2 * font.border};
  }
  return {control.place, 0, 0};
}

}  // namespace

NativeLayout LayOutNative(const FontMeasures& font, std::span<const int, kNativeControls.size()> text_widths,
                          int widest_result) {
  NativeLayout layout;
  layout.indent = ResultIndent(font.average_width);
  std::vector<Need> needs;
  needs.reserve(kNativeControls.size());
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    needs.push_back(NeedOf(kNativeControls[i], font, text_widths[i], widest_result, layout.indent));
  }
  layout.scale = FitScale(needs, MinimumScaleAt(font.dpi));
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    layout.places[i] = ToPixels(kNativeControls[i].place, layout.scale);
  }
  // A caption overlaps the box after it by 15 twips; native controls paint their
  // background whole, so the caption ends where the box begins and leaves the
  // box's frame whole.
  for (std::size_t i = 0; i + 1 < kNativeControls.size(); ++i) {
    if (kNativeControls[i].kind != ControlKind::Caption) continue;
    PixelRect& caption = layout.places[i];
    caption.width = std::min(caption.width, layout.places[i + 1].x - caption.x);
  }
  layout.client = ToPixels(place::kForm1, layout.scale);
  return layout;
}

}  // namespace cable
