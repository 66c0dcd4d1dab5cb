// The text encodings of tables as spreadsheets write them: UTF-8 with or without
// a byte-order mark, UTF-16 (little or big endian) with one, and Windows-1251 for
// a file that is not UTF-8. A table is read as UTF-8 and its results are written
// back in the encoding it came in.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "table.h"

namespace studies {

enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be, kWindows1251 };

// The encoding of a table from its first bytes (as many as one read gives): a
// UTF-16 byte-order mark, else UTF-8 when they are valid UTF-8 (a character cut
// at their end is no fault), else Windows-1251. The UTF-8 byte-order mark is the
// table reader's.
TextEncoding DetectEncoding(std::string_view first_bytes);

// Reads a source in its encoding, giving UTF-8; the encoding is found from the
// first read. A byte that its encoding does not have becomes U+FFFD.
class DecodingSource : public ByteSource {
 public:
  explicit DecodingSource(ByteSource& raw);
  ~DecodingSource() override;
  long Read(char* buffer, std::size_t size) override;
  // Known after the first Read.
  TextEncoding encoding() const { return encoding_; }

 private:
  class Converter;
  ByteSource& raw_;
  TextEncoding encoding_ = TextEncoding::kUtf8;
  bool started_ = false;
  std::string pending_;  // raw bytes not yet converted
  std::size_t pending_pos_ = 0;
  std::string decoded_;  // converted bytes not yet given
  std::size_t decoded_pos_ = 0;
  bool raw_ended_ = false;
  std::unique_ptr<Converter> converter_;
};

// Writes UTF-8 to a sink in an encoding, with the byte-order mark of UTF-16
// first. A character the encoding lacks is written as its nearest form, or "?".
class EncodingSink : public ByteSink {
 public:
  EncodingSink(ByteSink& raw, TextEncoding encoding);
  ~EncodingSink() override;
  bool Write(std::string_view utf8) override;

 private:
  class Converter;
  ByteSink& raw_;
  TextEncoding encoding_;
  bool started_ = false;
  std::unique_ptr<Converter> converter_;
};

}  // namespace studies
