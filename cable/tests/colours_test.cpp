// Readable colours on any background.
#include "colours.h"

#include <gtest/gtest.h>

#include <ostream>

namespace cable {
namespace {

// Checks the colour arithmetic on plain Rgb values: the contrast ratio itself, the choice of a
// readable text colour from a list, and the red for warnings. ReadableOn takes candidates in order
// of preference and falls back to black or white when none can be read on the background. The
// parameterised test runs WarningRedOn over light, dark and tinted backgrounds.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

TEST(ColoursTest, ContrastRatioSpansOneToTwentyOne) {
  // The relative luminances are 1 and 0, which gives (1 + 0.05) / (0 + 0.05) = 21; the order of
  // the arguments does not matter.
  EXPECT_DOUBLE_EQ(ContrastRatio(kBlack, kWhite), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(kWhite, kBlack), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(Rgb{120, 30, 200}, Rgb{120, 30, 200}), 1.0);
  // Pure red on white, the old invalid mark: not readable.
  EXPECT_NEAR(ContrastRatio(Rgb{255, 0, 0}, kWhite), 4.0, 0.01);
}

TEST(ColoursTest, ReadableOnTakesTheFirstReadableCandidate) {
  const Rgb light_text{238, 238, 238};
  const Rgb dark_text{20, 20, 20};
  EXPECT_EQ(ReadableOn(kWhite, {dark_text, light_text}), dark_text);
  EXPECT_EQ(ReadableOn(kWhite, {light_text, dark_text}), dark_text);
  // A dark palette's text colours on the light background of an output box.
  EXPECT_EQ(ReadableOn(Rgb{245, 245, 245}, {light_text, Rgb{200, 200, 200}}), kBlack);
  EXPECT_EQ(ReadableOn(Rgb{30, 30, 30}, {dark_text}), kWhite);
}

struct Background {
  const char* name;
  Rgb colour;
};
// GoogleTest finds this by its name and prints the palette's name for a failing case.
void PrintTo(const Background& c, std::ostream* os) { *os << c.name; }

class WarningRedTest : public testing::TestWithParam<Background> {};

TEST_P(WarningRedTest, IsReadableAndRed) {
  const Rgb red = WarningRedOn(GetParam().colour);
  EXPECT_GE(ContrastRatio(red, GetParam().colour), kReadableContrast);
  EXPECT_GT(red.red, red.green);
  EXPECT_EQ(red.green, red.blue) << "only darkened or lightened";
}

INSTANTIATE_TEST_SUITE_P(Palettes, WarningRedTest,
                         testing::Values(Background{"White", kWhite},
                                         Background{"LightGrey", {240, 240, 240}},
                                         Background{"DarkBase", {36, 36, 36}}, Background{"Black", kBlack},
                                         Background{"DarkBlue", {20, 30, 60}},
                                         Background{"Cream", {255, 250, 220}}));

}  // namespace
}  // namespace cable
