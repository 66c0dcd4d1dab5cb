// The stream's bytes for its texts: each text in its encoding, whether its encoded
// form was kept from an earlier pass or not.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cp866.h"
#include "screen.h"

namespace console {
namespace {

std::string Utf8Of(std::string_view cp866) { return Cp866ToUtf8(cp866, false); }

TEST(StreamText, TheSameTextAgainGivesTheSameBytes) {
  constexpr std::string_view kLabel = "Взаимная индуктивность M ="_cp866;
  Stream stream(Encoding::Utf8);
  for (int i = 0; i < 3; ++i) stream.PutText(kLabel);
  EXPECT_EQ(stream.pending(), Utf8Of(kLabel) + Utf8Of(kLabel) + Utf8Of(kLabel));
  EXPECT_EQ(stream.column(), 1 + 3 * static_cast<int>(kLabel.size())) << "columns count characters";
}

// A buffer used again with other characters: what it holds now is written, not
// what it held when it was seen before.
TEST(StreamText, ABufferReusedWithOtherText) {
  Stream stream(Encoding::Utf8);
  std::string buffer = Utf8ToCp866("Длина сближения R(км) ");
  stream.PutText(buffer);
  const std::string first = stream.pending();
  buffer[0] = Utf8ToCp866("Ш")[0];
  stream.PutText(buffer);
  buffer.replace(buffer.size() - 4, 4, Utf8ToCp866("м) "));
  stream.PutText(buffer);
  EXPECT_EQ(first, "Длина сближения R(км) ");
  EXPECT_EQ(stream.pending(), "Длина сближения R(км) Шлина сближения R(км) Шлина сближения R(м) ");
}

// More texts than are kept, in turns: every one comes out right.
TEST(StreamText, ManyTextsInTurns) {
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) texts.push_back(Utf8ToCp866("Текст номер ") + std::to_string(i) + Utf8ToCp866(" ж"));
  Stream stream(Encoding::Utf8);
  std::string expected;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& t : texts) {
      stream.PutText(t);
      expected += Utf8Of(t);
    }
  }
  EXPECT_TRUE(stream.pending() == expected);
}

struct TextCase {
  const char* name;
  std::string cp866;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class StreamTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(StreamTexts, AreTheirEncoding) {
  const std::string& text = GetParam().cp866;
  Stream utf8(Encoding::Utf8), cp866(Encoding::Cp866);
  utf8.PutText(text);
  cp866.PutText(text);
  EXPECT_EQ(utf8.pending(), Utf8Of(text));
  EXPECT_EQ(cp866.pending(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamTexts,
    ::testing::Values(TextCase{"Ascii", " 4.795791E-04 "}, TextCase{"LongAscii", std::string(300, '7')},
                      // Control codes stay the bytes they are in the stream.
                      TextCase{"ControlCodes", std::string("a\x01\x07\x1f\x7f" "b")},
                      TextCase{"CyrillicAfterAscii", "12345678" + Utf8ToCp866("абвгдежз")},
                      TextCase{"AsciiAfterCyrillic", Utf8ToCp866("Ток к.з. I(A) ") + "1000"},
                      TextCase{"EveryCode", [] {
                                 std::string all;
                                 for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
                                 return all;
                               }()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console
