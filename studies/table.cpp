#include "table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "files.h"

namespace studies {
namespace {

constexpr std::size_t kBlock = 65536;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

long StringSource::Read(char* buffer, std::size_t size) {
  std::size_t n = std::min(std::min(size, block_), text_.size() - pos_);
  std::memcpy(buffer, text_.data() + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}

long FdSource::Read(char* buffer, std::size_t size) {
  if (before_read_) before_read_(context_);
  return console::platform::ReadSome(fd_, buffer, size);
}

Dialect DetectDialect(std::string_view first_line) {
  std::size_t tabs = 0, semicolons = 0, commas = 0;
  bool quoted = false;
  for (char c : first_line) {
    if (c == '"') quoted = !quoted;  // a doubled quote turns it over twice
    if (quoted) continue;
    tabs += c == '\t';
    semicolons += c == ';';
    commas += c == ',';
  }
  Dialect d;
  if (tabs > 0 && tabs >= semicolons && tabs >= commas) {
    d.delimiter = '\t';
  } else if (semicolons > 0 && semicolons >= commas) {
    d.delimiter = ';';
    d.decimal = ',';
  }
  return d;
}

// ---- Reading -------------------------------------------------------------

bool TableReader::Fill() {
  if (pos_ < buffer_.size()) return true;
  if (ended_) return false;
  buffer_.resize(kBlock);
  pos_ = 0;
  long n = source_.Read(buffer_.data(), buffer_.size());
  if (n <= 0) {
    ended_ = true;
    failed_ = n < 0;
    buffer_.clear();
    return false;
  }
  buffer_.resize(static_cast<std::size_t>(n));
  return true;
}

// The end of the line that starts at pos_: its first unquoted line end, or the
// end of the input. The whole line is held in the buffer.
std::size_t TableReader::ScanLine() {
  auto more = [this]() {
    std::size_t have = buffer_.size();
    buffer_.resize(have + kBlock);
    long n = source_.Read(buffer_.data() + have, kBlock);
    buffer_.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n <= 0) {
      ended_ = true;
      failed_ = n < 0;
    }
  };
  bool quoted = false;
  std::size_t i = pos_;
  for (;;) {
    if (i == buffer_.size()) {
      if (ended_) break;
      more();
      continue;
    }
    char c = buffer_[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && IsLineEnd(c)) break;
    ++i;
  }
  // Whether a CR is followed by LF is seen only with the byte after it.
  if (i + 1 == buffer_.size() && buffer_[i] == '\r' && !ended_) more();
  return i;
}

std::string TableReader::LineEndAt(std::size_t i) const {
  if (i >= buffer_.size()) return "\n";
  bool crlf = buffer_[i] == '\r' && i + 1 < buffer_.size() && buffer_[i + 1] == '\n';
  return crlf ? "\r\n" : std::string(1, buffer_[i]);
}

bool TableReader::ReadHeader(std::vector<std::string>& fields) {
  // The whole first line is held before it is parsed: the delimiter comes from it.
  std::size_t i = ScanLine();
  if (failed_ || buffer_.size() == pos_) return false;
  std::string_view line(buffer_.data() + pos_, i - pos_);
  bool bom = line.starts_with(kBom);
  if (bom) {
    line.remove_prefix(kBom.size());
    pos_ += kBom.size();
  }
  // A spreadsheet's hint "sep=;" names the delimiter on a line of its own.
  std::optional<char> hinted;
  std::string hint_end;
  if (line.size() == 5 && line.starts_with("sep=")) {
    hinted = line[4];
    hint_end = LineEndAt(i);
    pos_ = i + hint_end.size();
    ++line_;
    if (i >= buffer_.size()) pos_ = buffer_.size();
    i = ScanLine();
    if (failed_ || buffer_.size() == pos_) return false;
    line = std::string_view(buffer_.data() + pos_, i - pos_);
  }
  dialect_ = DetectDialect(line);
  if (hinted) {
    dialect_.delimiter = *hinted;
    dialect_.decimal = *hinted == ';' || *hinted == '\t' ? ',' : '.';
    dialect_.delimiter_line = true;
  }
  dialect_.bom = bom;
  SetStops();
  // A header without a line end of its own takes that of the hint line before it;
  // a table that shows none gets the system's.
  if (i < buffer_.size()) {
    dialect_.line_end = LineEndAt(i);
  } else {
    dialect_.line_end = hinted ? hint_end : std::string(console::platform::StreamLineEnd());
  }
  return ParseRecord(fields);
}

void TableReader::SetStops() {
  for (char c : {dialect_.delimiter, '"', '\r', '\n'}) stop_[static_cast<unsigned char>(c)] = true;
}

bool TableReader::Next(std::vector<std::string>& fields) {
  return !failed_ && unclosed_quote_line_ == 0 && ParseRecord(fields);
}

bool TableReader::ParseRecord(std::vector<std::string>& fields) {
  if (!Fill()) return false;
  std::size_t count = 0;
  auto next_field = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& f = fields[count++];
    f.clear();
    return f;
  };
  enum class State { Start, Unquoted, Quoted, AfterQuote } state = State::Start;
  std::string* field = &next_field();
  bool anything = false;
  long quote_line = 0;
  bool after_cr = false;  // in a quoted field: CR LF is one line end
  const char delimiter = dialect_.delimiter;
  while (Fill()) {
    if (state == State::Unquoted || state == State::Start) {
      // A run of plain characters goes in whole.
      std::size_t end = pos_;
      while (end < buffer_.size() && !stop_[static_cast<unsigned char>(buffer_[end])]) ++end;
      if (end > pos_) {
        field->append(buffer_, pos_, end - pos_);
        pos_ = end;
        state = State::Unquoted;
        anything = true;
        continue;
      }
    }
    char c = buffer_[pos_++];
    if (state == State::Quoted) {
      if (c == '"') {
        state = State::AfterQuote;
      } else {
        field->push_back(c);
        if (c == '\r' || (c == '\n' && !after_cr)) ++line_;
      }
      after_cr = c == '\r';
      continue;
    }
    if (c == delimiter) {
      field = &next_field();
      state = State::Start;
      anything = true;
      continue;
    }
    if (IsLineEnd(c)) {
      if (c == '\r' && Fill() && buffer_[pos_] == '\n') ++pos_;
      ++line_;
      break;
    }
    anything = true;
    switch (state) {
      case State::Start:
        if (c == '"') {
          state = State::Quoted;
          quote_line = line_;
        } else {
          field->push_back(c);
          state = State::Unquoted;
        }
        break;
      case State::AfterQuote:
        // A doubled quote is one quote; anything else after the closing quote is
        // kept as it stands, as spreadsheets do.
        field->push_back(c);
        state = c == '"' ? State::Quoted : State::Unquoted;
        break;
      case State::Unquoted:
      case State::Quoted: field->push_back(c); break;
    }
  }
  if (failed_) return false;
  if (state == State::Quoted) {
    unclosed_quote_line_ = quote_line;
    return false;
  }
  fields.resize(count);
  empty_line_ = !anything;
  return true;
}

// ---- Writing -------------------------------------------------------------

TableWriter::TableWriter(ByteSink& sink, Dialect dialect) : sink_(sink), dialect_(std::move(dialect)) {
  for (char c : {dialect_.delimiter, '"', '\r', '\n'}) special_[static_cast<unsigned char>(c)] = true;
}

void TableWriter::Bom() {
  if (dialect_.bom) Append(kBom);
  if (dialect_.delimiter_line) {
    Append("sep=");
    Append(std::string_view(&dialect_.delimiter, 1));
    Append(dialect_.line_end);
  }
}

void TableWriter::Grow(std::size_t count) {
  const std::size_t capacity = std::max(2 * capacity_, used_ + count + kBlock);
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (used_ != 0) std::memcpy(bytes.get(), bytes_.get(), used_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

void TableWriter::Field(std::string_view text) {
  bool plain = true;
  for (char c : text) plain &= !special_[static_cast<unsigned char>(c)];
  if (plain) [[likely]] {
    // The delimiter is written in any case and kept only after the first field.
    char* p = Room(text.size() + 1);
    *p = dialect_.delimiter;
    p += first_in_record_ ? 0 : 1;
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    used_ = static_cast<std::size_t>(p + text.size() - bytes_.get());
    first_in_record_ = false;
    return;
  }
  std::string quoted;
  if (!first_in_record_) quoted.push_back(dialect_.delimiter);
  first_in_record_ = false;
  quoted.push_back('"');
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  Append(quoted);
}

void TableWriter::EndRecord() {
  Append(dialect_.line_end);
  first_in_record_ = true;
  if (used_ >= kBlock) Flush();
}

bool TableWriter::Flush() {
  if (used_ != 0) {
    if (!failed_ && !sink_.Write(std::string_view(bytes_.get(), used_))) {
      failed_ = true;
      error_ = errno;
    }
    used_ = 0;
  }
  return !failed_;
}

}  // namespace studies
