/*
 * Checks the table reader and writer against in-memory sources and sinks. Bytes reach TableReader
 * through ByteSource::Read in blocks of a chosen size; ReadHeader comes first, then Next gives one
 * record at a time until it returns false. That false may mean the end, a read error or a quote
 * left open, so the tests ask failed() and unclosed_quote_line() to tell them apart. The writer
 * tests compare the bytes that reach a ByteSink, and one reads them back to see that fields and
 * dialect survive.
 */
#include "table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace studies {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// What ReadAll collects. rows and empty_lines run in parallel, one entry for each record; without
// a header both stay empty and the dialect keeps its defaults.
struct Read {
  Dialect dialect;
  Rows rows;  // the header first
  std::vector<bool> empty_lines;
};

// Reads a whole table, the bytes arriving `block` at a time.
Read ReadAll(const std::string& text, std::size_t block) {
  StringSource source(text, block);
  TableReader reader(source);
  Read out;
  std::vector<std::string> fields;
  if (!reader.ReadHeader(fields)) return out;
  out.rows.push_back(fields);
  // empty_line() speaks of the record just read, so it is asked before the next call of Next.
  out.empty_lines.push_back(reader.empty_line());
  while (reader.Next(fields)) {
    out.rows.push_back(fields);
    out.empty_lines.push_back(reader.empty_line());
  }
  // Taken after the last record, so the cases also show that later lines do not change what the
  // header settled, as with mixed line ends.
  out.dialect = reader.dialect();
  // Next returns false on a read error too; without this check a table cut short could pass for a
  // complete one.
  EXPECT_FALSE(reader.failed());
  return out;
}

// One input text with the dialect and the records expected from it, the header being the first
// record.
struct ReaderCase {
  const char* what;
  std::string text;
  char delimiter;
  char decimal;
  std::string line_end;
  Rows rows;
};

// GoogleTest finds this by argument-dependent lookup and prints the description of a failing case
// instead of its raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.what; }

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, FieldsAndDialect) {
  const ReaderCase& c = GetParam();
  // Whole, and split at every byte: a record may straddle any two reads.
  for (std::size_t block : {std::size_t{65536}, std::size_t{1}, std::size_t{3}}) {
    // Adds the block size to a failure's message, since a fault may show at one size alone.
    SCOPED_TRACE(block);
    Read r = ReadAll(c.text, block);
    EXPECT_EQ(r.rows, c.rows);
    EXPECT_EQ(r.dialect.delimiter, c.delimiter);
    EXPECT_EQ(r.dialect.decimal, c.decimal);
    EXPECT_EQ(r.dialect.line_end, c.line_end);
  }
}

// In these cases the decimal sign goes with the delimiter, a comma for ";" and a point for the
// others, even where no number has a fraction, as in "S;A" over "1;2". The "sep=;" line sets the
// delimiter and the line end but is not returned as a record. The tests are named by index because
// GoogleTest does not allow spaces or punctuation in such names.
INSTANTIATE_TEST_SUITE_P(
    Tables, ReaderTest,
    ::testing::Values(
        ReaderCase{"comma", "S,R,A\n0.01,10,100\n", ',', '.', "\n", {{"S", "R", "A"}, {"0.01", "10", "100"}}},
        ReaderCase{"semicolon with the decimal comma",
                   "S;R;A\r\n0,01;10;100\r\n",
                   ';',
                   ',',
                   "\r\n",
                   {{"S", "R", "A"}, {"0,01", "10", "100"}}},
        ReaderCase{
            "tab", "S\tR\tA\n0.01\t10\t100\n", '\t', '.', "\n", {{"S", "R", "A"}, {"0.01", "10", "100"}}},
        ReaderCase{"a quoted comma in a semicolon table's heading does not decide",
                   "\"Участок, км\";S;A\n\"1,5\";0,01;100\n",
                   ';',
                   ',',
                   "\n",
                   {{"Участок, км", "S", "A"}, {"1,5", "0,01", "100"}}},
        ReaderCase{"quotes: delimiters, doubled quotes and line ends inside",
                   "name,S\n\"a,b\",1\n\"say \"\"hi\"\"\",2\n\"two\r\nlines\",3\n",
                   ',',
                   '.',
                   "\n",
                   {{"name", "S"}, {"a,b", "1"}, {"say \"hi\"", "2"}, {"two\r\nlines", "3"}}},
        ReaderCase{"a quoted heading with a line end",
                   "\"S\nsoil\",A\n1,2\n",
                   ',',
                   '.',
                   "\n",
                   {{"S\nsoil", "A"}, {"1", "2"}}},
        ReaderCase{"text after a closing quote is kept", "S\n\"1\"5\n", ',', '.', "\n", {{"S"}, {"15"}}},
        ReaderCase{"a quote inside an unquoted field is a character",
                   "S\n1\"5\n",
                   ',',
                   '.',
                   "\n",
                   {{"S"}, {"1\"5"}}},
        ReaderCase{"empty fields and a delimiter at the end",
                   "S,R,\n,,\n",
                   ',',
                   '.',
                   "\n",
                   {{"S", "R", ""}, {"", "", ""}}},
        ReaderCase{"a last line without its end", "S,R\n1,2", ',', '.', "\n", {{"S", "R"}, {"1", "2"}}},
        // A table that shows no line end gets the system's, as the programs' own texts.
        ReaderCase{"a header alone, without a line end",
                   "S,R",
                   ',',
                   '.',
                   std::string(console::platform::StreamLineEnd()),
                   {{"S", "R"}}},
        ReaderCase{"a header without a line end after a delimiter hint with one",
                   "sep=;\r\nS;R",
                   ';',
                   ',',
                   "\r\n",
                   {{"S", "R"}}},
        ReaderCase{
            "CR alone ends lines", "S,R\r1,2\r3,4", ',', '.', "\r", {{"S", "R"}, {"1", "2"}, {"3", "4"}}},
        ReaderCase{"mixed line ends after the header",
                   "S,R\r\n1,2\n3,4\r5,6\r\n",
                   ',',
                   '.',
                   "\r\n",
                   {{"S", "R"}, {"1", "2"}, {"3", "4"}, {"5", "6"}}},
        ReaderCase{"empty lines are records of one empty field",
                   "S,R\n\n1,2\n\n",
                   ',',
                   '.',
                   "\n",
                   {{"S", "R"}, {""}, {"1", "2"}, {""}}},
        ReaderCase{"ragged rows",
                   "S,R,A\n1\n1,2,3,4\n",
                   ',',
                   '.',
                   "\n",
                   {{"S", "R", "A"}, {"1"}, {"1", "2", "3", "4"}}},
        ReaderCase{"the byte order mark is not part of the first heading",
                   "\xEF\xBB\xBFS;A\n1;2\n",
                   ';',
                   ',',
                   "\n",
                   {{"S", "A"}, {"1", "2"}}},
        ReaderCase{"one column", "S\n1\n", ',', '.', "\n", {{"S"}, {"1"}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// No header in an empty input is a plain end, not a read error, so failed() stays false.
TEST(TableReader, EmptyInputHasNoHeader) {
  StringSource source("");
  TableReader reader(source);
  std::vector<std::string> fields;
  EXPECT_FALSE(reader.ReadHeader(fields));
  EXPECT_FALSE(reader.failed());
}

TEST(TableReader, TellsEmptyLinesFromEmptyFields) {
  // The empty line and the quoted empty field both come out as one empty string, so the fields
  // cannot tell them apart; empty_line() can.
  Read r = ReadAll("S,R\n\n,\n\"\"\n", 65536);
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_TRUE(r.empty_lines[1]);
  EXPECT_FALSE(r.empty_lines[2]);  // two empty fields
  EXPECT_FALSE(r.empty_lines[3]);  // a quoted empty field
  EXPECT_TRUE(ReadAll("S\n", 1).rows.size() == 1) << "a final line end makes no record";
}

TEST(TableReader, BomIsRemembered) {
  // With blocks of one byte the three bytes of the mark arrive in separate reads and must still be
  // recognised together.
  EXPECT_TRUE(ReadAll("\xEF\xBB\xBFS,R\n", 1).dialect.bom);
  EXPECT_FALSE(ReadAll("S,R\n", 1).dialect.bom);
}

TEST(TableReader, AnUnclosedQuoteStopsAtTheLineWhereItBegan) {
  struct Case {
    std::string_view text;
    std::size_t records;  // read before the stop, the header too
    // Counted from 1, the header's first line; 0 means that no quote was left open.
    long line;
  };
  const Case cases[] = {
      {"S,R\n1,2\n\"3,4\n5,6\n7,8\n", 2, 3},
      {"S,R\r\n\"a\r\nb\",1\r\n2,\"x\r\n", 2, 4},  // CR LF inside a closed quote is one line end
      {"S,R\r\r\"a\"\"b,1\n", 2, 3},               // an empty line; a doubled quote keeps the field open
      {"\"S,R\n1,2\n", 0, 1},                      // in the header
      {"S,R\n\"1\",\"2\"\n", 2, 0},                // closed: no stop
  };
  for (const Case& c : cases) {
    for (std::size_t block : {std::size_t{1}, std::size_t{65536}}) {
      StringSource source{std::string(c.text), block};
      TableReader reader(source);
      std::vector<std::string> fields;
      std::size_t records = 0;
      // A quote left open in the header makes ReadHeader itself fail, which leaves the count at 0.
      if (reader.ReadHeader(fields)) {
        ++records;
        while (reader.Next(fields)) ++records;
      }
      EXPECT_EQ(records, c.records) << c.text;
      EXPECT_EQ(reader.unclosed_quote_line(), c.line) << c.text;
      // The stop is final: a further call must not go on from the middle of the broken record,
      // even after a failed header.
      EXPECT_FALSE(reader.Next(fields)) << "no record after the stop";
    }
  }
}

// Gives one good read and then fails. Read returns the number of bytes put in the buffer, 0 at the
// end and a negative number on an error.
class FailingSource : public ByteSource {
 public:
  long Read(char* buffer, std::size_t size) override {
    // The size check keeps memcpy inside the buffer. calls_ grows in either case, so a first
    // request for fewer than 6 bytes uses up the good read and fails.
    if (calls_++ == 0 && size >= 6) {
      // The header is whole but the record after it breaks off behind "1,", so the error comes in
      // the middle of a record.
      std::memcpy(buffer, "S,R\n1,", 6);
      return 6;
    }
    return -1;
  }

 private:
  int calls_ = 0;
};

TEST(TableReader, ReadErrorIsNotTheEnd) {
  FailingSource source;
  TableReader reader(source);
  std::vector<std::string> fields;
  ASSERT_TRUE(reader.ReadHeader(fields));
  // The begun record "1," must not be handed out as if the input had ended there.
  EXPECT_FALSE(reader.Next(fields));
  EXPECT_TRUE(reader.failed());
}

// Counts the header too, so the reader should give one record fewer from Next.
constexpr long kGeneratedRows = 200000;

TEST(TableReader, LongTableKeepsOneRecordInMemory) {
  // A source that makes up rows as they are asked for: nothing holds the table.
  class Rows : public ByteSource {
   public:
    // Fills the buffer with as many whole rows of 16 bytes as fit. A request for fewer than 16
    // bytes would return 0, which the reader takes for the end, so the test needs a reader that
    // asks for more.
    long Read(char* buffer, std::size_t size) override {
      if (left_ == 0) return 0;
      std::size_t n = 0;
      while (n + 16 <= size && left_ > 0) {
        // Both texts are 16 bytes long, padded with spaces that fall into the sixth field; a
        // change to either must keep that length. left_ still has its first value for the first
        // row alone, which makes that row the header.
        std::memcpy(buffer + n, left_ == kGeneratedRows ? "S,R,L,N,P,A    \n" : "1,2,3,4,5,6    \n", 16);
        n += 16;
        --left_;
      }
      return static_cast<long>(n);
    }
    long left_ = kGeneratedRows;
  } source;
  TableReader reader(source);
  std::vector<std::string> fields;
  ASSERT_TRUE(reader.ReadHeader(fields));
  long count = 0;
  while (reader.Next(fields)) {
    // Six fields in each record show that none was cut or joined where one read ends and the next
    // begins.
    ASSERT_EQ(fields.size(), 6u);
    ++count;
  }
  EXPECT_EQ(count, kGeneratedRows - 1);
}

// The fields of one record and the exact bytes expected for it, line end included.
struct WriterCase {
  Dialect dialect;
  std::vector<std::string> fields;
  std::string written;
};

TEST(TableWriter, QuotesOnlyWhatNeedsIt) {
  Dialect comma;
  Dialect semicolon{';', ',', "\r\n", false};
  Dialect tab{'\t', '.', "\n", false};
  // Whether a field is quoted depends on the dialect: "1,5" needs quotes between commas but not
  // between semicolons. A quote mark, LF or CR asks for them too, while spaces and empty fields do
  // not.
  const WriterCase cases[] = {
      {comma, {"a", "b c", ""}, "a,b c,\n"},
      {comma, {"1,5", "x"}, "\"1,5\",x\n"},
      {semicolon, {"1,5", "x;y"}, "1,5;\"x;y\"\r\n"},
      {tab, {"a,b", "c\td"}, "a,b\t\"c\td\"\n"},
      {comma, {"say \"hi\""}, "\"say \"\"hi\"\"\"\n"},
      {comma, {"two\nlines", "cr\r"}, "\"two\nlines\",\"cr\r\"\n"},
      {comma, {"Ширина сближения А"}, "Ширина сближения А\n"},
  };
  for (const WriterCase& c : cases) {
    StringSink sink;
    {
      // The inner block destroys the writer before the sink is compared. Flush is not called here,
      // so the test relies on all the text having reached the sink by then.
      TableWriter writer(sink, c.dialect);
      for (const auto& f : c.fields) writer.Field(f);
      writer.EndRecord();
    }
    EXPECT_EQ(sink.text, c.written);
  }
}

// The rows hold what could be lost on the way: delimiters, quotes, a CR LF inside a field and
// empty fields at the start and end of a record.
TEST(TableWriter, WhatItWritesReadsBackTheSame) {
  const std::vector<std::vector<std::string>> rows = {
      {"S", "name; with \"quotes\"", "A"}, {"0,01", "a\r\nb", ""}, {"", "", "x,y"}};
  for (Dialect d : {Dialect{}, Dialect{';', ',', "\r\n", true}, Dialect{'\t', '.', "\n", false}}) {
    StringSink sink;
    {
      TableWriter writer(sink, d);
      // Called for all three dialects, though just one has bom set; the comparison of bom below
      // shows that the others get no mark.
      writer.Bom();
      for (const auto& row : rows) {
        for (const auto& f : row) writer.Field(f);
        writer.EndRecord();
      }
    }
    // Blocks of 7 bytes make reads end inside fields, quotes and line ends.
    Read r = ReadAll(sink.text, 7);
    EXPECT_EQ(r.rows, rows) << sink.text;
    EXPECT_EQ(r.dialect.delimiter, d.delimiter);
    EXPECT_EQ(r.dialect.bom, d.bom);
    // The CR LF inside a quoted field must not be taken for the table's line end, which is a plain
    // LF in two of the dialects.
    EXPECT_EQ(r.dialect.line_end, d.line_end);
  }
}

TEST(TableWriter, ReportsAFailedWrite) {
  class Broken : public ByteSink {
   public:
    bool Write(std::string_view) override { return false; }
  } sink;
  TableWriter writer(sink, Dialect{});
  writer.Field("x");
  writer.EndRecord();
  // Field and EndRecord are called with no check of their own; the failed write is reported by
  // Flush, and failed() still tells of it afterwards.
  EXPECT_FALSE(writer.Flush());
  EXPECT_TRUE(writer.failed());
}

}  // namespace
}  // namespace studies
