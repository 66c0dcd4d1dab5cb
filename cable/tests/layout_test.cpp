// The mapping of twips to pixels and the scale that makes the controls' texts fit.
#include "layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace cable {
namespace {

// The smallest scale keeps the window of the 9-point layout: 331 x 166 pixels.
TEST(LayoutTest, SmallestScaleIsTwelveTwipsAPixel) {
  EXPECT_EQ(ToPixels(place::kForm1, kMinimumScale), (PixelRect{0, 0, 331, 166}));
  EXPECT_EQ(ToPixels(place::kTxt1[0], kMinimumScale), (PixelRect{40, 30, 71, 24}));
  EXPECT_EQ(ToPixels(place::kLabel6, kMinimumScale), (PixelRect{240, 130, 71, 21}));
}

// Rounded edges: a caption still overlaps its box, and boxes in a row keep equal
// gaps, at any scale.
TEST(LayoutTest, EdgesMeetAsTheyDoInTwips) {
  for (double scale = kMinimumScale; scale < 6.0; scale += kScaleStep) {
    SCOPED_TRACE(scale);
    for (std::size_t i = 0; i < 3; ++i) {
      const PixelRect label = ToPixels(place::kLabel1[i], scale);
      const PixelRect box = ToPixels(place::kTxt1[i], scale);
      EXPECT_GE(label.x + label.width, box.x) << "caption reaches its box";
      EXPECT_LT(label.x + label.width, box.x + box.width);
    }
    const PixelRect Lk = ToPixels(place::kLabel3, scale);
    const PixelRect DL = ToPixels(place::kLabel6, scale);
    EXPECT_EQ(Lk.x, DL.x);
    EXPECT_EQ(Lk.width, DL.width);
  }
}

TEST(LayoutTest, NothingToFitGivesTheSmallestScale) {
  EXPECT_EQ(FitScale({}), kMinimumScale);
  const std::vector<Need> small{{place::kLabel2, 20, 10}, {place::kCommand1, 60, 20}};
  EXPECT_EQ(FitScale(small), kMinimumScale);
}

struct FitCase {
  const char* name;
  std::vector<Need> needs;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitScaleTest : public testing::TestWithParam<FitCase> {};

// The scale found holds every need, and the step below it fails one.
TEST_P(FitScaleTest, IsTheSmallestThatHoldsEveryNeed) {
  const std::vector<Need>& needs = GetParam().needs;
  const double scale = FitScale(needs);
  EXPECT_GT(scale, kMinimumScale);
  bool below_fails = false;
  for (const Need& need : needs) {
    const PixelRect at = ToPixels(need.place, scale);
    EXPECT_GE(at.width, need.width);
    EXPECT_GE(at.height, need.height);
    const PixelRect below = ToPixels(need.place, scale - kScaleStep);
    below_fails |= below.width < need.width || below.height < need.height;
  }
  EXPECT_TRUE(below_fails) << "scale " << scale;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitScaleTest,
    testing::Values(
        // "-8.888888E+38" at 9, 12 and 24 points with its frame and indents.
        FitCase{"WidestResultAt9Points", {{place::kLabel2, 101, 18}}},
        FitCase{"WidestResultAt12Points", {{place::kLabel2, 133, 23}}},
        FitCase{"WidestResultAt24Points", {{place::kLabel2, 264, 44}}},
        FitCase{"HeightDecides", {{place::kLabel2, 80, 40}}},
        FitCase{"TheLargestNeedDecides",
                {{place::kLabel2, 101, 18}, {place::kCommand1, 170, 44}, {place::kLabel1[0], 18, 16}}},
        FitCase{"ASmallControl", {{place::kLabel4, 31, 16}}}));

}  // namespace
}  // namespace cable
