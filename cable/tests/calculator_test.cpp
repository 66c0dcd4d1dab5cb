// What the window does whatever its toolkit: the marks of refused entries, what a
// click sets and says, the separator taken from the locale.
#include "calculator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "messages.h"

namespace cable {
namespace {

// Exercises the calculator without widgets: entry texts go in through CaptureInput, and
// ComputeLengths returns a Click whose refused box, message and optional results the tests read.
// An empty optional means that an output box keeps its old text, and Shown turns it into "(kept)"
// so that a comparison can tell it from a box set to an empty text. Marks and tips live in the
// calculator between calls, so the order of captures and clicks within a test matters. The
// remaining tests check captions, the shown separator and the widest result text.
std::string Shown(const std::optional<std::string>& text) { return text ? *text : "(kept)"; }

TEST(CalculatorTest, CaptionsMarkTheirMnemonicOnce) {
  EXPECT_EQ(CaptionWithMnemonic("L1", '1'), "L&1");
  EXPECT_EQ(CaptionWithMnemonic("Lk", 'k'), "L&k");
  EXPECT_EQ(CaptionWithMnemonic("LL", 'L'), "&LL");
  // A literal ampersand is doubled so that it does not act as a marker: "A&B" becomes "A&&" and
  // then "&B" for the key.
  EXPECT_EQ(CaptionWithMnemonic("A&B", 'B'), "A&&&B");
  EXPECT_EQ(CaptionWithMnemonic("DL", 'x'), "DL") << "no such key: no marker";
  // Every caption has its key, and no two boxes share one.
  std::string keys;
  for (std::size_t i = 0; i < kEntryCaptions.size(); ++i) {
    EXPECT_NE(std::string_view(kEntryCaptions[i]).find(kEntryMnemonics[i]), std::string_view::npos);
    // Lower-cased because Alt shortcuts ignore case, so "K" and "k" would clash; the cast to
    // unsigned char keeps tolower within its defined range.
    keys += static_cast<char>(std::tolower(static_cast<unsigned char>(kEntryMnemonics[i])));
  }
  for (const OutputText& out : kOutputTexts) {
    EXPECT_NE(std::string_view(out.caption).find(out.mnemonic), std::string_view::npos) << out.caption;
    keys += static_cast<char>(std::tolower(static_cast<unsigned char>(out.mnemonic)));
  }
  std::sort(keys.begin(), keys.end());
  // Sorting puts equal keys side by side, so one pass over neighbours finds a duplicate.
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << keys;
}

TEST(CalculatorTest, ClickSetsTheThreeResultsInTheSeparator) {
  Calculator calculator(",");
  calculator.CaptureInput(kBoxL1, "1200");
  calculator.CaptureInput(kBoxL2, "1500");
  calculator.CaptureInput(kBoxN, "3");
  const Click click = calculator.ComputeLengths();
  EXPECT_FALSE(click.refused);
  // The figures agree with 1.03 * (300 + 6 * 3 + 5) = 332.69, where 300 is the difference of the
  // two lengths; 335 is that result taken up to a multiple of 5.
  EXPECT_EQ(Shown(click.results[kOutLabel2]), "332,69");
  EXPECT_EQ(Shown(click.results[kOutLabel3]), "335");
  EXPECT_EQ(Shown(click.results[kOutLabel6]), "300");
  EXPECT_EQ(click.message, "");
}

TEST(CalculatorTest, FaultKeepsTheBoxesAndSaysWhy) {
  Calculator calculator(".");
  // 6 * 5462 = 32772 lies above 32767, so the entry itself is accepted and the fault comes from
  // the computation.
  calculator.CaptureInput(kBoxN, "5462");
  const Click click = calculator.ComputeLengths();
  EXPECT_FALSE(click.refused);
  for (const auto& result : click.results) EXPECT_EQ(Shown(result), "(kept)");
  EXPECT_EQ(click.message, FaultMessage(Fault::ProductOverflow));
}

TEST(CalculatorTest, WrongTextIsMarkedAtOnceAndRefused) {
  Calculator calculator(",");
  calculator.CaptureInput(kBoxL2, "7");
  calculator.CaptureInput(kBoxL2, "7x");
  EXPECT_TRUE(calculator.Marked(kBoxL2));
  EXPECT_EQ(calculator.Tip(kBoxL2), EntryErrorTip(kBoxL2, EntryError::NotANumber, ","));
  // The last good value stays in the state, but the refusal below keeps it from being used.
  EXPECT_EQ(calculator.state().values().L2, 7.0f);
  const Click click = calculator.ComputeLengths();
  EXPECT_EQ(click.refused, kBoxL2);
  EXPECT_EQ(click.message, InvalidEntryMessage(kBoxL2, EntryError::NotANumber, ","));
  for (const auto& result : click.results) EXPECT_EQ(Shown(result), "(kept)");
  calculator.CaptureInput(kBoxL2, "7");
  EXPECT_FALSE(calculator.Marked(kBoxL2));
  EXPECT_EQ(calculator.Tip(kBoxL2), "");
}

TEST(CalculatorTest, NumberBeingTypedIsMarkedOnlyOnceRefused) {
  Calculator calculator(".");
  calculator.CaptureInput(kBoxL1, "1e");
  EXPECT_FALSE(calculator.Marked(kBoxL1));
  calculator.CaptureInput(kBoxN, "-");
  EXPECT_FALSE(calculator.Marked(kBoxN));
  const Click click = calculator.ComputeLengths();
  EXPECT_EQ(click.refused, kBoxL1) << "the first box in index order";
  EXPECT_TRUE(calculator.Marked(kBoxL1));
  // The box of n is incomplete too, but a click marks just the box it refuses; n gets its turn
  // once L1 is mended.
  EXPECT_FALSE(calculator.Marked(kBoxN));
  EXPECT_EQ(calculator.Tip(kBoxL1), EntryErrorTip(kBoxL1, EntryError::Incomplete, "."));
  calculator.CaptureInput(kBoxL1, "1e3");
  EXPECT_FALSE(calculator.Marked(kBoxL1));
  EXPECT_EQ(calculator.ComputeLengths().refused, kBoxN);
}

TEST(CalculatorTest, OtherIndicesDoNothing) {
  Calculator calculator(".");
  calculator.CaptureInput(3, "abc");
  calculator.CaptureInput(-1, "abc");
  // Had either "abc" reached a box, this click would be refused.
  EXPECT_FALSE(calculator.ComputeLengths().refused);
}

TEST(ShownDecimalSeparatorTest, OnlySeparatorsTheEntriesAccept) {
  EXPECT_EQ(ShownDecimalSeparator(","), ",");
  EXPECT_EQ(ShownDecimalSeparator("."), ".");
  EXPECT_EQ(ShownDecimalSeparator("\xd9\xab"), ".") << "the Arabic separator, which no entry accepts";
  EXPECT_EQ(ShownDecimalSeparator(""), ".");
  EXPECT_EQ(ShownDecimalSeparator(" "), ".");
}

TEST(WidestResultTest, AsLongAsTheLongestResult) {
  EXPECT_EQ(WidestResult(","), "-8,888888E+88");
  EXPECT_EQ(WidestResult(".", '0'), "-0.000000E+00");
  EXPECT_EQ(static_cast<int>(WidestResult(".").size()), kLongestResult);
}

}  // namespace
}  // namespace cable
