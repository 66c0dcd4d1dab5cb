/*
 * Runs literal texts through the conversions between UTF-8 and UTF-16 and through the line-end
 * rewriting, with malformed input expected as U+FFFD.
 */
#include "utf16.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(Utf16, WholeTexts) {
  EXPECT_EQ(Utf16Of("loadcalc: таблица.csv"), u"loadcalc: таблица.csv");
  EXPECT_EQ(Utf16Of("U = 711.4716 (В) €𝄞"), u"U = 711.4716 (В) €𝄞");
  // 0xFF can start no character and is replaced at once; 0xD0 opens a two-byte character, so it is
  // held until the finish replaces it.
  EXPECT_EQ(Utf16Of("a\xff"
                    "b\xd0"),
            u"a\uFFFDb\uFFFD")
      << "bad bytes and a cut character at the end";
}

TEST(Utf16, ACharacterCutBetweenPiecesIsHeld) {
  const std::string text = "Ж€𝄞";  // 2, 3 and 4 bytes
  // Both cuts run from 0 to 9 and may coincide, so empty pieces and a character spread over three
  // pieces are covered.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    for (std::size_t cut2 = cut; cut2 <= text.size(); ++cut2) {
      Utf16Stream s;
      std::u16string out = s.Feed(std::string_view(text).substr(0, cut));
      out += s.Feed(std::string_view(text).substr(cut, cut2 - cut));
      out += s.Feed(std::string_view(text).substr(cut2));
      out += s.Finish();
      EXPECT_EQ(out, u"Ж€𝄞") << cut << " " << cut2;
    }
  }
}

TEST(Utf16, BackToUtf8) {
  EXPECT_EQ(Utf8Of(u"Длина сближения R(км) 𝄞"), "Длина сближения R(км) 𝄞");
  const char16_t high_alone[] = {0xD800, u'x'}, low_alone[] = {u'x', 0xDC00};
  EXPECT_EQ(Utf8Of(std::u16string_view(high_alone, 2)), "\uFFFDx") << "a lone surrogate";
  EXPECT_EQ(Utf8Of(std::u16string_view(low_alone, 2)), "x\uFFFD");
}

TEST(Utf16, CrLf) {
  // The LF after b already has its CR and stays single.
  EXPECT_EQ(WithCrLf("a\nb\r\nc\n\n"), "a\r\nb\r\nc\r\n\r\n");
  EXPECT_EQ(WithCrLf("\n"), "\r\n");
  EXPECT_EQ(WithCrLf("no end"), "no end");
}

}  // namespace
}  // namespace console
