// The native window's layout without a window: the order of its controls, and
// their places from the font's measures at the DPIs that screens have.
#include "native_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace cable {
namespace {

TEST(NativeControlsTest, TabOrderAndCaptionsBeforeTheirBoxes) {
  std::vector<std::string> focusable;
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    const ControlSpec& control = kNativeControls[i];
    // The array order is taken as the tab order, so the controls that take the focus are collected
    // just as they come.
    if (control.kind == ControlKind::Entry || control.kind == ControlKind::Button)
      focusable.push_back(std::string(control.name) + std::to_string(control.index));
    if (control.kind == ControlKind::Entry || control.kind == ControlKind::Output) {
      // Ends the test before i - 1 could wrap round to a huge index for an unsigned i of 0.
      ASSERT_GT(i, 0u);
      const ControlSpec& caption = kNativeControls[i - 1];
      EXPECT_EQ(caption.kind, ControlKind::Caption) << control.name;
      // The caption stands just left of its box, overlapping it by 15 twips.
      EXPECT_EQ(caption.place.top, control.place.top) << control.name;
      EXPECT_EQ(caption.place.left + caption.place.width, control.place.left + 15) << control.name;
    }
  }
  // Name and index are joined without a separator, so "Command1-1" reads as Command1 with index
  // -1.
  EXPECT_EQ(focusable, (std::vector<std::string>{"Command1-1", "Txt10", "Txt11", "Txt12"}));
}

// Measures of the system's message font (9 points) at each DPI.
struct DpiCase {
  int dpi;
  int text_height;
  int average_width;
  int widest_result;  // "-8,888888E+88"
  int button_text;    // "Просчитать"
};
// GoogleTest finds this by the argument's type and prints "96 dpi" in place of the raw bytes; it
// has to stay in the namespace of DpiCase.
void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.dpi << " dpi"; }

class LayOutNativeTest : public testing::TestWithParam<DpiCase> {};

TEST_P(LayOutNativeTest, EveryTextShowsWholeAndNeverSmallerThanTheQtWindow) {
  const DpiCase& c = GetParam();
  FontMeasures font;
  font.dpi = c.dpi;
  font.text_height = c.text_height;
  font.average_width = c.average_width;
  // lround takes halves away from zero: 96 dpi gives 2, 120 gives 2.5 and so 3, 144 gives 3, 192
  // gives 4.
  font.edge = static_cast<int>(std::lround(2.0 * c.dpi / 96));
  font.border = 1;
  std::array<int, kNativeControls.size()> widths{};
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    const ControlSpec& control = kNativeControls[i];
    // Only the button's text has a measured width. The others are estimated as bytes times the
    // average width, so a letter that takes two bytes in UTF-8 counts twice.
    widths[i] = control.kind == ControlKind::Button
                    ? c.button_text
                    : static_cast<int>(std::string(control.text).size()) * c.average_width;
  }
  const NativeLayout layout = LayOutNative(font, widths, c.widest_result);

  EXPECT_GE(layout.scale, MinimumScaleAt(c.dpi));
  EXPECT_EQ(layout.indent, ResultIndent(c.average_width));
  EXPECT_EQ(layout.client, ToPixels(place::kForm1, layout.scale));
  for (std::size_t i = 0; i < kNativeControls.size(); ++i) {
    const ControlSpec& control = kNativeControls[i];
    const PixelRect& place = layout.places[i];
    // Captions are left out because their width follows their text; the Caption case below checks
    // where they end instead.
    if (control.kind != ControlKind::Caption) {
      EXPECT_EQ(place, ToPixels(control.place, layout.scale)) << control.name;
    }
    switch (control.kind) {
      case ControlKind::Output:
        // Indent and border count on both sides. At 96 dpi that is 84 + 2 * 2 + 2 * 1 = 90 pixels,
        // at 192 dpi 168 + 2 * 4 + 2 * 1 = 178.
        EXPECT_GE(place.width, c.widest_result + 2 * layout.indent + 2 * font.border) << control.name;
        EXPECT_GE(place.height, c.text_height + 2 * font.border) << control.name;
        break;
      case ControlKind::Entry: EXPECT_GE(place.height, c.text_height + 2 * font.edge) << control.name; break;
      case ControlKind::Button:
        EXPECT_GE(place.width, c.button_text + 2 * font.edge);
        EXPECT_GE(place.height, c.text_height + 2 * font.edge);
        break;
      case ControlKind::Caption: {
        EXPECT_GE(place.width, widths[i]) << control.name;
        EXPECT_GE(place.height, c.text_height) << control.name;
        // Up to the box it names, not over its frame.
        const PixelRect& box = layout.places[i + 1];
        // In twips the two overlap by 15, but in pixels the caption must end exactly where the box
        // begins.
        EXPECT_EQ(place.x + place.width, box.x) << control.name;
        EXPECT_EQ(place.y, box.y) << control.name;
        break;
      }
    }
  }
  // No larger than the widest result needs: one step of scale less would not do.
  const PixelRect smaller = ToPixels(place::kLabel2, layout.scale - kScaleStep);
  // At the minimum scale there is no smaller one to compare with. Above it, the check also says
  // that the result's width, not the button or a text height, is what sets the scale in these
  // cases.
  if (layout.scale > MinimumScaleAt(c.dpi)) {
    EXPECT_LT(smaller.width, c.widest_result + 2 * layout.indent + 2 * font.border);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, LayOutNativeTest,
                         testing::Values(DpiCase{96, 15, 7, 84, 62}, DpiCase{120, 19, 8, 105, 77},
                                         DpiCase{144, 23, 10, 126, 93}, DpiCase{192, 30, 13, 168, 124}));

// A plain TEST beside the fixture of the same name: the parameterised runs belong to the suite
// "Screens/LayOutNativeTest", so the two do not clash.
TEST(LayOutNativeTest, SmallFontKeepsTheQtWindowsSize) {
  FontMeasures font;
  font.dpi = 144;
  font.text_height = 8;
  font.average_width = 3;
  // All widths stay zero, so no caption or button text asks for a larger scale.
  std::array<int, kNativeControls.size()> widths{};
  const NativeLayout layout = LayOutNative(font, widths, 20);
  EXPECT_EQ(layout.scale, MinimumScaleAt(144));
  EXPECT_EQ(layout.client, ToPixels(place::kForm1, kMinimumScale * 1.5));
  // A third of the average width 3 would be 1 pixel.
  EXPECT_EQ(layout.indent, 2) << "never less than 2 pixels";
}

TEST(MinimumScaleAtTest, GrowsWithTheScreen) {
  EXPECT_EQ(MinimumScaleAt(96), kMinimumScale);
  EXPECT_EQ(MinimumScaleAt(144), kMinimumScale * 1.5);
  EXPECT_EQ(MinimumScaleAt(192), kMinimumScale * 2);
  // 72 / 96 would shrink the scale to three quarters, so the factor is held at 1.
  EXPECT_EQ(MinimumScaleAt(72), kMinimumScale) << "never below the Qt window's own";
}

TEST(ResultIndentTest, AThirdOfACharacterButTwoPixelsAtLeast) {
  EXPECT_EQ(ResultIndent(3.0), 2);
  EXPECT_EQ(ResultIndent(7.0), 2);
  EXPECT_EQ(ResultIndent(9.0), 3);
  EXPECT_EQ(ResultIndent(13.0), 4);
}

}  // namespace
}  // namespace cable
