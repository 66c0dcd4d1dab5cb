// Tables of cases as spreadsheets write them: delimited text, read and written one
// row at a time.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace studies {

// What the first line of a table tells about the rest, and how the results are
// written back so that the same spreadsheet opens them again.
struct Dialect {
  char delimiter = ',';         // ',', ';' or '\t'
  char decimal = '.';           // the decimal separator of the numbers: '.' or ','
  std::string line_end = "\n";  // the header's own line end (the system's when the table shows none)
  bool bom = false;             // the table began with the UTF-8 byte order mark
  bool delimiter_line = false;  // a first line "sep=;" named the delimiter (kept in the results)
};

// Where the bytes of a table come from, a block at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`: the count, 0 at the end, -1 when reading failed.
  virtual long Read(char* buffer, std::size_t size) = 0;
};

// Where they go. Written in large blocks; a failed write is remembered.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when the bytes could not all be written.
  virtual bool Write(std::string_view bytes) = 0;
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string text, std::size_t block = 65536)
      : text_(std::move(text)), block_(block) {}
  long Read(char* buffer, std::size_t size) override;

 private:
  std::string text_;
  std::size_t pos_ = 0;
  std::size_t block_;  // the most one Read gives, so that tests can split a table anywhere
};

class StringSink : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

// A file descriptor. `before_read` runs before each read that may wait, so that
// whoever feeds a pipe row by row sees the results of the rows already given.
class FdSource : public ByteSource {
 public:
  using Hook = void (*)(void*);
  FdSource(int fd, Hook before_read = nullptr, void* context = nullptr)
      : fd_(fd), before_read_(before_read), context_(context) {}
  long Read(char* buffer, std::size_t size) override;

 private:
  int fd_;
  Hook before_read_;
  void* context_;
};

// On Windows a console takes the text through its own calls (TextOutput).
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : out_(fd) {}
  bool Write(std::string_view bytes) override { return out_.Write(bytes); }

 private:
  console::platform::TextOutput out_;
};

// The delimiter found from a table's first line: the most frequent of tab,
// semicolon and comma outside quotes (tab first, then semicolon on a tie); a
// semicolon table has the decimal comma. A line with none of them is a table of one
// column, comma-delimited.
Dialect DetectDialect(std::string_view first_line);

// Reads records (RFC 4180: fields in double quotes may hold delimiters, line ends
// and doubled quotes). A line end is LF, CR LF or CR alone; a last line without one
// is still a record. Memory stays that of one record, whatever the table's length.
class TableReader {
 public:
  explicit TableReader(ByteSource& source) : source_(source) {}

  // Reads the first line, finds the dialect from it and returns its fields. False
  // for an input without a single byte, or when reading failed.
  bool ReadHeader(std::vector<std::string>& fields);

  // The next record. False at the end of the input, or when reading failed.
  bool Next(std::vector<std::string>& fields);

  const Dialect& dialect() const { return dialect_; }
  bool failed() const { return failed_; }
  // The line (from 1) where a quoted field began that the input ended inside, or
  // 0. Reading stops there: the rest would all be one cell.
  long unclosed_quote_line() const { return unclosed_quote_line_; }
  // The last record was a line with nothing on it.
  bool empty_line() const { return empty_line_; }

 private:
  // Makes at least one byte available. False at the end.
  bool Fill();
  std::size_t ScanLine();
  std::string LineEndAt(std::size_t i) const;
  bool ParseRecord(std::vector<std::string>& fields);
  // The bytes that end a run of plain characters in a field: the delimiter, the
  // quote and the line ends.
  void SetStops();
  bool stop_[256] = {};

  ByteSource& source_;
  Dialect dialect_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool empty_line_ = false;
  long line_ = 1;  // of the next byte
  long unclosed_quote_line_ = 0;
};

// Writes records in a dialect: a field is quoted when it holds the delimiter, a
// quote or a line end. Buffered; Flush() writes what is held.
class TableWriter {
 public:
  TableWriter(ByteSink& sink, Dialect dialect);
  ~TableWriter() { Flush(); }

  void Field(std::string_view text);
  void EndRecord();
  // Writes the byte order mark and the delimiter's line when the dialect has
  // them; call before the first field.
  void Bom();
  // False once any write has failed.
  bool Flush();
  bool failed() const { return failed_; }
  // The errno of the failed write.
  int error() const { return error_; }
  const Dialect& dialect() const { return dialect_; }

 private:
  ByteSink& sink_;
  Dialect dialect_;
  bool special_[256] = {};  // the bytes that make a field quoted
  // Room for `count` more bytes after the `used_` held; the caller adds what it wrote.
  char* Room(std::size_t count) {
    if (capacity_ - used_ < count) [[unlikely]]
      Grow(count);
    return bytes_.get() + used_;
  }
  void Grow(std::size_t count);
  void Append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(Room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  bool first_in_record_ = true;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace studies
