/*
 * Checks the conversions between code page 866 bytes and Unicode, for single characters and for
 * whole strings. The first tests fix the mapping of one code and its inverse. The later ones go
 * through the string forms, where a flag decides whether control codes come out as pictures or as
 * plain bytes.
 */
#include "cp866.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(Cp866, EveryCodeHasOneUnicodeCharacterAndMapsBack) {
  for (int c = 1; c < 256; ++c) {
    char32_t u = Cp866ToUnicode(static_cast<std::uint8_t>(c));
    // The round trip also proves that no two of these 255 codes share a character, since the
    // inverse can return just one.
    EXPECT_EQ(UnicodeToCp866(u), c) << "code " << c;
  }
}

TEST(Cp866, LettersAndSigns) {
  struct Case {
    std::uint8_t code;
    char32_t unicode;
  } cases[] = {
      {0x80, U'А'}, {0x9F, U'Я'}, {0xA0, U'а'}, {0xAF, U'п'}, {0xE0, U'р'}, {0xEF, U'я'},
      {0xF0, U'Ё'}, {0xF1, U'ё'}, {0xFC, U'№'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xDB, U'█'},
      {0x01, U'☺'}, {0x07, U'•'}, {0x1B, U'←'}, {0x7F, U'⌂'}, {'A', U'A'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp866ToUnicode(c.code), c.unicode) << int(c.code);
    EXPECT_EQ(UnicodeToCp866(c.unicode), c.code) << int(c.code);
  }
  // A character outside the code page gives -1, which no code from 0 to 255 can equal.
  EXPECT_EQ(UnicodeToCp866(U'€'), -1);
  EXPECT_EQ(UnicodeToCp866(U'ß'), -1);
}

TEST(Cp866, LiteralsConvertAtCompileTime) {
  constexpr std::string_view text = "Ток к.з. I(A) "_cp866;
  static_assert(text.size() == 14, "one byte per character");
  EXPECT_EQ(text, std::string_view("\x92\xAE\xAA \xAA.\xA7. I(A) "));
  EXPECT_EQ(Cp866ToUtf8(text), "Ток к.з. I(A) ");
}

TEST(Cp866, ControlCodesAreGraphicOnTheScreenAndBytesInTheStream) {
  // The literal is split because b is a hex digit: joined, \x7fb would be read as one escape.
  const std::string_view text(
      "a\x01\x07\x1b\x7f"
      "b",
      6);
  std::string screen;
  AppendEncodedText(screen, text, Encoding::Utf8, true);
  EXPECT_EQ(screen, "a☺•←⌂b");
  std::string stream;
  AppendEncodedText(stream, text, Encoding::Utf8, false);
  EXPECT_EQ(stream, std::string(text));
  std::string raw;
  AppendEncodedText(raw, "\x80\xAF", Encoding::Cp866, true);
  EXPECT_EQ(raw, "\x80\xAF");
}

TEST(Cp866, TextAndCharacterEncodingAgree) {
  std::string all;
  // The counter is an int: an eight-bit one would wrap before 256 and never end the loop.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (bool graphic : {true, false}) {
    std::string whole, one_by_one;
    AppendEncodedText(whole, all, Encoding::Utf8, graphic);
    for (char c : all) AppendEncoded(one_by_one, static_cast<std::uint8_t>(c), Encoding::Utf8, graphic);
    EXPECT_EQ(whole, one_by_one);
  }
}

TEST(Cp866, Utf8ToCp866RoundTrip) {
  EXPECT_EQ(Utf8ToCp866("Длина сближения R(км) "), "Длина сближения R(км) "_cp866);
  EXPECT_EQ(Utf8ToCp866("x€y"), "x?y");
}

}  // namespace
}  // namespace console
