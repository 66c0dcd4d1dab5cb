#include "encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace studies {
namespace {

using namespace std::string_literals;

// A table with Cyrillic in its heading (the А of the prompt) and a cell, in each
// encoding a spreadsheet may save it in.
const std::string kUtf8 = "S;\xD0\x90;Участок\r\n1;2;мост\r\n";
struct Case {
  const char* name;
  TextEncoding encoding;
  std::string bytes;
};
const Case kCases[] = {
    {"UTF-8", TextEncoding::kUtf8, kUtf8},
    {"Windows-1251", TextEncoding::kWindows1251,
     "S;\xC0;\xD3\xF7\xE0\xF1\xF2\xEE\xEA\r\n1;2;\xEC\xEE\xF1\xF2\r\n"},
    {"UTF-16 LE", TextEncoding::kUtf16Le,
     "\xFF\xFES\0;\0\x10\x04;\0\x23\x04\x47\x04\x30\x04\x41\x04\x42\x04\x3E\x04\x3A\x04\r\0\n\0"
     "1\0;\0002\0;\0\x3C\x04\x3E\x04\x41\x04\x42\x04\r\0\n\0"s},
    {"UTF-16 BE", TextEncoding::kUtf16Be,
     "\xFE\xFF\0S\0;\x04\x10\0;\x04\x23\x04\x47\x04\x30\x04\x41\x04\x42\x04\x3E\x04\x3A\0\r\0\n"
     "\0001\0;\0002\0;\x04\x3C\x04\x3E\x04\x41\x04\x42\0\r\0\n"s},
};

TEST(Encodings, FoundReadAndWrittenInKind) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectEncoding(c.bytes), c.encoding);
    // Read in blocks of every size, so that a character or a unit is cut anywhere.
    for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
      StringSource raw(c.bytes, block);
      DecodingSource decoded(raw);
      std::string text;
      char buffer[7];
      for (long n; (n = decoded.Read(buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
      EXPECT_EQ(text, kUtf8) << block;
      EXPECT_EQ(decoded.encoding(), c.encoding);
    }
    StringSink raw;
    EncodingSink encoded(raw, c.encoding);
    EXPECT_TRUE(encoded.Write(kUtf8.substr(0, 20)));
    EXPECT_TRUE(encoded.Write(kUtf8.substr(20)));
    EXPECT_EQ(raw.text, c.bytes) << "the mark once, then the text";
  }
}

TEST(Encodings, UnicodeTextIsUtf8UntilABytesSaysOtherwise) {
  EXPECT_EQ(DetectEncoding("S,R\n"), TextEncoding::kUtf8);
  EXPECT_EQ(DetectEncoding("\xEF\xBB\xBFS,R\n"), TextEncoding::kUtf8) << "the table reader takes this mark";
  EXPECT_EQ(DetectEncoding("S,\xD0"), TextEncoding::kUtf8) << "a character cut by the end of the read";
  EXPECT_EQ(DetectEncoding("S,\xC0\n"), TextEncoding::kWindows1251);
}

}  // namespace
}  // namespace studies
