// The stream's bytes for its texts: each text in its encoding, whether it comes
// with its UTF-8 form (a literal) or not.
#include <string>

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

// A literal brings its UTF-8 form, which the stream writes as it stands: it must
// be the stream's own encoding of the code page bytes.
TEST(StreamText, LiteralsGoOutAsTheirEncoding) {
  for (Text text : {"Опасное напряжение для кабеля в металлической оболочке с броней U2 ="_cp866,
                    "Считать при других исходных данных (1/0)?"_cp866, "Ёлка ёж"_cp866, "(B)"_cp866}) {
    Stream utf8(Encoding::Utf8), cp866(Encoding::Cp866);
    utf8.PutKnownText(text);
    cp866.PutKnownText(text);
    EXPECT_EQ(utf8.pending(), Utf8Of(text.cp866));
    EXPECT_EQ(cp866.pending(), text.cp866);
    EXPECT_EQ(utf8.column(), 1 + static_cast<int>(text.cp866.size())) << "columns count characters";
  }
}

// The lines a batch writes most (a unit, an entry, a prompt and its entry) are
// copied in pieces whose sizes follow the length: every length up to a few pieces,
// with either line end, and the bytes after them placed where the line ended.
TEST(StreamText, LinesOfEveryShortLengthAreTheirBytes) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN";
  for (std::string_view line_end : {"\n", "\r\n"}) {
    for (std::size_t n = 0; n <= 40; ++n) {
      const std::string text = letters.substr(0, n);
      const std::string entry(text.rbegin(), text.rend());
      const std::string end(line_end);
      Stream stream(Encoding::Utf8, line_end);
      stream.PutEntryLine(entry);
      stream.PutKnownTextLine(Text{text, text});
      stream.PutPromptAndEntryLine(Text{text, text}, entry);
      stream.PutText("z");
      EXPECT_EQ(stream.pending(), entry + end + text + end + text + entry + end + "z") << n << " bytes";
      EXPECT_EQ(stream.column(), 2) << n << " bytes";
    }
  }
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
                      TextCase{"ControlCodes", std::string("a\x01\x07\x1f\x7f"
                                                           "b")},
                      TextCase{"CyrillicAfterAscii", "12345678" + Utf8ToCp866("абвгдежз")},
                      TextCase{"AsciiAfterCyrillic", Utf8ToCp866("Ток к.з. I(A) ") + "1000"},
                      TextCase{"EveryCode",
                               [] {
                                 std::string all;
                                 for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
                                 return all;
                               }()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console
