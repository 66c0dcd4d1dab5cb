// A table of cases: each row a pass of the dialogue, answered in the table's own
// dialect, one row in memory at a time.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cells.h"
#include "encoding.h"
#include "progress.h"
#include "run.h"
#include "study_files.h"

namespace studies {
namespace {

std::string Trimmed(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// Looked at only up to the first character that is not a blank: a row with
// anything in it is told at once.
bool IsBlankRow(const std::vector<std::string>& fields) {
  for (const std::string& f : fields) {
    for (char ch : f) {
      if (ch != ' ' && ch != '\t') return false;
    }
  }
  return true;
}

class TableRun {
 public:
  TableRun(const console::Calculator& calculator, const StudyOptions& options, const ComputeCase& compute,
           const Messages& messages)
      : calculator_(calculator), options_(options), compute_(compute), messages_(messages) {}

  int Run(int out_fd);

 private:
  // The stages, in their order; each returns a usage error's status, or nothing.
  std::optional<int> Open();
  std::optional<int> ReadHeader(TableReader& reader);
  std::optional<int> MapColumns();
  std::optional<int> FindPlotX();
  // The column named by an option, or a usage error.
  std::optional<int> FindColumn(const std::string& name, std::string_view option, std::size_t& column);
  // An output that is the table itself would destroy it as it is read.
  std::optional<int> RefuseSameFiles(int out_fd);
  std::optional<int> UnclosedQuote(const TableReader& reader) const;
  // The first row, read before anything is written: the results take the decimal
  // separator that its inputs write (without either, a semicolon table's is the
  // comma, a tab table's the point). A comma table has the point.
  Dialect DialectWithFirstRow(const TableReader& reader, bool have_row) const;
  void WriteHeader(TableWriter& out) const;
  // One row that is not blank: its inputs converted, the case computed.
  CaseResult Compute();
  // With --solve, `boundary` is the solved input's value.
  void WriteRow(TableWriter& out, const CaseResult& result, const std::string* boundary = nullptr) const;
  // The row's inputs converted; a cell that is not a number is the row's fault.
  CaseResult ReadInputs();
  // --solve on one row: a row for each crossing, or the row with what it found.
  int SolveRow(TableWriter& out);
  bool IsSolved(std::size_t input) const { return options_.solve && options_.solve->input == input; }
  // The row's place along the plot's horizontal axis: its number, or the number
  // in its --plot-x cell; none for a cell that is empty or not a number.
  std::optional<double> XOf(const std::vector<std::string>& fields, long row, CellConverter& converter) const;
  // The row's family: the place of its --curves value among `families`, which it
  // joins when new; none beyond the most a plot draws. The value of an input
  // column is its number as the results write it ("5" and "5,0" are one family),
  // else the cell as given.
  std::optional<std::size_t> FamilyOf(const std::vector<std::string>& fields,
                                      std::vector<std::string>& families, CellConverter& converter) const;
  // The plot's points, from a first reading of a table that can be read again:
  // reduced as they come when each family's x grows down the table, or each
  // family's falls; else kept.
  PlotPoints PlotPointsAhead(const PlotText& axes) const;
  void AddPoint(const CaseResult& result);
  int Finish(const TableReader& reader, TableWriter& out, int status);
  std::string PlotSubtitle() const;
  std::string PlotXLabel() const;

  const console::Calculator& calculator_;
  const StudyOptions& options_;
  const ComputeCase& compute_;
  const Messages& messages_;

  TableFile file_;
  std::string shown_;  // the table's name in messages
  std::vector<std::string> header_;
  std::vector<std::size_t> column_;  // of each input
  std::size_t x_column_ = SIZE_MAX;
  std::size_t curves_column_ = SIZE_MAX;
  std::vector<std::string> families_;        // the values of the --curves column, as first met
  std::optional<std::size_t> curves_input_;  // the input the --curves column is
  bool too_many_families_ = false;
  bool any_x_ = false;         // a row had a number in the --plot-x column
  std::size_t without_x_ = 0;  // rows without one
  PlotFile plot_file_;
  Dialect dialect_;
  // What a cell may write as its decimal point besides the point: the comma,
  // except where it is the delimiter.
  char input_decimal_ = '.';
  CellConverter converter_;
  std::vector<float> inputs_;
  std::vector<std::string> fields_;
  std::vector<std::size_t> plotted_;
  std::optional<PlotPoints> plot_;
  long row_ = 0;
};

std::optional<int> TableRun::Open() {
  const std::string& name = options_.table;
  if (!file_.Open(name)) return messages_.FailErrno(kUsageError, name);
  shown_ = name == "-" ? messages_.Say("standard input", "стандартный ввод") : name;
  return std::nullopt;
}

std::optional<int> TableRun::UnclosedQuote(const TableReader& reader) const {
  const long line = reader.unclosed_quote_line();
  if (line == 0) return std::nullopt;
  return messages_.Fail(kUsageError, shown_ + messages_.Say(": line ", ": строка ") + std::to_string(line) +
                                         messages_.Say(": a quoted field begins here and is never closed",
                                                       ": поле в кавычках начинается здесь и не закрыто"));
}

std::optional<int> TableRun::ReadHeader(TableReader& reader) {
  if (reader.ReadHeader(header_)) return std::nullopt;
  if (reader.failed()) return messages_.FailErrno(kUsageError, shown_);
  if (auto failed = UnclosedQuote(reader)) return failed;
  return messages_.Fail(kUsageError,
                        shown_ +
                            messages_.Say(": the table is empty; its first line names the columns (",
                                          ": таблица пуста; её первая строка называет столбцы (") +
                            InputNames(calculator_) + ")");
}

std::optional<int> TableRun::MapColumns() {
  column_.assign(calculator_.inputs.size(), SIZE_MAX);
  for (std::size_t c = 0; c < header_.size(); ++c) {
    auto input = InputOfHeading(calculator_, header_[c]);
    if (!input) continue;
    if (column_[*input] != SIZE_MAX) {
      return messages_.Fail(kUsageError,
                            shown_ + messages_.Say(": two columns are named ", ": два столбца названы ") +
                                std::string(calculator_.inputs[*input].name) + " (" +
                                Quoted(header_[column_[*input]]) + " and " + Quoted(header_[c]) + ")");
    }
    column_[*input] = c;
  }
  std::string missing;
  for (std::size_t i = 0; i < column_.size(); ++i) {
    if (column_[i] == SIZE_MAX && !IsSolved(i)) AddTo(missing, ", ", calculator_.inputs[i].name);
  }
  if (missing.empty()) return std::nullopt;
  return messages_.Fail(kUsageError, shown_ + messages_.Say(": no column ", ": нет столбца ") + missing +
                                         messages_.Say(" (the columns ", " (исходные данные - столбцы ") +
                                         InputNames(calculator_) + messages_.Say(" name the inputs)", ")"));
}

std::optional<int> TableRun::FindColumn(const std::string& name, std::string_view option,
                                        std::size_t& column) {
  const std::string wanted = NormalHeading(calculator_, name);
  for (std::size_t c = 0; c < header_.size() && column == SIZE_MAX; ++c) {
    if (NormalHeading(calculator_, header_[c]) == wanted) column = c;
  }
  if (column != SIZE_MAX) return std::nullopt;
  return messages_.Fail(kUsageError, shown_ + messages_.Say(": no column ", ": нет столбца ") + Quoted(name) +
                                         messages_.Say(" for ", " для ") + std::string(option));
}

std::optional<int> TableRun::FindPlotX() {
  if (!options_.plot_x.empty()) {
    if (auto failed = FindColumn(options_.plot_x, "--plot-x", x_column_)) return failed;
  }
  if (!options_.curves.empty()) {
    if (auto failed = FindColumn(options_.curves, "--curves", curves_column_)) return failed;
    curves_input_ = InputOfHeading(calculator_, header_[curves_column_]);
  }
  return std::nullopt;
}

std::optional<int> TableRun::RefuseSameFiles(int out_fd) {
  if (!options_.plot.empty() && IsSameFile(file_.fd(), options_.plot)) {
    return messages_.Fail(kUsageError, options_.plot + messages_.Say(": the plot would overwrite the table",
                                                                     ": график записался бы поверх таблицы"));
  }
  if (IsSameFile(file_.fd(), out_fd)) {
    return messages_.Fail(kUsageError,
                          shown_ + messages_.Say(": the results would be written into the table itself",
                                                 ": результаты записывались бы в саму таблицу"));
  }
  return std::nullopt;
}

Dialect TableRun::DialectWithFirstRow(const TableReader& reader, bool have_row) const {
  Dialect dialect = reader.dialect();
  if (dialect.delimiter == ',') return dialect;
  bool comma = false, point = false;
  if (have_row) {
    for (std::size_t c : column_) {
      if (c >= fields_.size()) continue;
      const bool has_comma = fields_[c].find(',') != std::string::npos;
      const bool has_point = fields_[c].find('.') != std::string::npos;
      comma |= has_comma && !has_point;
      point |= has_point && !has_comma;
    }
  }
  if (comma) {
    dialect.decimal = ',';
  } else if (point) {
    dialect.decimal = '.';
  }
  return dialect;
}

void TableRun::WriteHeader(TableWriter& out) const {
  out.Bom();
  for (const std::string& h : header_) out.Field(h);
  // The boundary of --solve in a column of its own when the table has none.
  if (options_.solve && column_[options_.solve->input] == SIZE_MAX)
    out.Field(calculator_.inputs[options_.solve->input].name);
  WriteResultHeadings(out, calculator_);
  out.EndRecord();
}

CaseResult TableRun::ReadInputs() {
  CaseResult result;
  for (std::size_t i = 0; i < inputs_.size() && result.fault.empty(); ++i) {
    if (IsSolved(i)) continue;
    CellValue v = column_[i] < fields_.size() ? converter_.Convert(fields_[column_[i]], input_decimal_)
                                              : CellValue{0, CellFault::Invalid};
    if (v.fault != CellFault::None) result.fault = CellOutcome(v.fault, Trimmed(header_[column_[i]]));
    inputs_[i] = v.value;
  }
  return result;
}

CaseResult TableRun::Compute() {
  CaseResult result = ReadInputs();
  if (result.fault.empty()) result = compute_(inputs_);
  return result;
}

void TableRun::WriteRow(TableWriter& out, const CaseResult& result, const std::string* boundary) const {
  const std::size_t solved = options_.solve ? column_[options_.solve->input] : SIZE_MAX;
  for (std::size_t c = 0; c < header_.size(); ++c) {
    if (c == solved && boundary) {
      out.Field(*boundary);
    } else {
      out.Field(c < fields_.size() ? std::string_view(fields_[c]) : std::string_view());
    }
  }
  if (options_.solve && solved == SIZE_MAX)
    out.Field(boundary ? std::string_view(*boundary) : std::string_view());
  WriteResults(out, calculator_, result, dialect_.decimal);
  for (std::size_t c = header_.size(); c < fields_.size(); ++c) out.Field(fields_[c]);
  out.EndRecord();
}

int TableRun::SolveRow(TableWriter& out) {
  CaseResult read = ReadInputs();
  if (!read.fault.empty()) {
    WriteRow(out, read);
    return kSomeFaulted;
  }
  const Crossings crossings = FindCrossings(*options_.solve, compute_, inputs_);
  for (auto [text, result] : crossings.found) {
    std::replace(text.begin(), text.end(), '.', dialect_.decimal);  // the table's own separator
    WriteRow(out, result, &text);
  }
  if (!crossings.found.empty()) return kAllComputed;
  CaseResult none;
  none.fault = NoCrossing(calculator_, *options_.solve, crossings, messages_);
  WriteRow(out, none);
  return kSomeFaulted;
}

std::optional<double> TableRun::XOf(const std::vector<std::string>& fields, long row,
                                    CellConverter& converter) const {
  if (x_column_ == SIZE_MAX) return static_cast<double>(row);
  // An empty cell is no place on the axis, not 0.
  if (x_column_ >= fields.size() || Trimmed(fields[x_column_]).empty()) return std::nullopt;
  const CellValue v = converter.Convert(fields[x_column_], input_decimal_);
  if (v.fault != CellFault::None) return std::nullopt;
  return v.value;
}

std::optional<std::size_t> TableRun::FamilyOf(const std::vector<std::string>& fields,
                                              std::vector<std::string>& families,
                                              CellConverter& converter) const {
  if (curves_column_ == SIZE_MAX) return 0;
  std::string value = curves_column_ < fields.size() ? Trimmed(fields[curves_column_]) : std::string();
  if (curves_input_) {
    const CellValue v = converter.Convert(value, input_decimal_);
    if (v.fault == CellFault::None) value = NumberCell(v.value, dialect_.decimal);
  }
  const std::size_t family = std::find(families.begin(), families.end(), value) - families.begin();
  if (family < families.size()) return family;
  if (families.size() == kMaxFamilies) return std::nullopt;
  families.push_back(value);
  return family;
}

PlotPoints TableRun::PlotPointsAhead(const PlotText& axes) const {
  // Standard input is read once, even from a file.
  TableFile again;
  auto kept = [&axes] { return PlotPoints(axes, std::nullopt); };
  if (options_.table == "-" || !file_.regular() || !again.Open(options_.table) || !again.regular())
    return kept();
  FdSource source(again.fd());
  DecodingSource decoded(source);
  TableReader reader(decoded);
  std::vector<std::string> fields;
  if (!reader.ReadHeader(fields)) return kept();
  CellConverter converter;
  std::vector<std::string> families;
  std::vector<double> last_x;  // of each family
  bool rises = false, falls = false;
  XRange range;
  for (long row = 1; reader.Next(fields); ++row) {
    if (IsBlankRow(fields)) continue;
    const std::optional<double> x = XOf(fields, row, converter);
    if (!x) continue;
    const std::optional<std::size_t> family = FamilyOf(fields, families, converter);
    if (!family) return kept();  // the run ends in a usage error
    if (*family == last_x.size()) last_x.push_back(*x);
    rises |= *x > last_x[*family];
    falls |= *x < last_x[*family];
    if (rises && falls) return kept();
    last_x[*family] = *x;
    range.Add(*x, options_.log_x);
  }
  if (reader.failed() || reader.unclosed_quote_line() != 0) return kept();
  return PlotPoints(axes, range, falls);
}

void TableRun::AddPoint(const CaseResult& result) {
  const std::optional<double> x = XOf(fields_, row_, converter_);
  if (!x) {
    ++without_x_;  // no place on the axis
    return;
  }
  any_x_ |= x_column_ != SIZE_MAX;
  const std::optional<std::size_t> family = FamilyOf(fields_, families_, converter_);
  if (!family) {
    too_many_families_ = true;
    return;
  }
  plot_->Add(PointOf(plotted_, *x, result, *family));
}

std::string TableRun::PlotSubtitle() const {
  // A long name by its end, where the file's own name is.
  std::string name = options_.table;
  constexpr std::size_t kLongest = 60;
  if (name.size() > kLongest) {
    std::size_t cut = name.size() - (kLongest - 1);
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
    name = "…" + name.substr(cut);
  }
  return (options_.table == "-" ? std::string("таблица со стандартного ввода") : "таблица " + name) +
         ", строк: " + std::to_string(row_);
}

std::string TableRun::PlotXLabel() const {
  if (x_column_ == SIZE_MAX) return "Номер строки таблицы";
  if (auto input = InputOfHeading(calculator_, header_[x_column_]))
    return std::string(calculator_.inputs[*input].label);
  return header_[x_column_];
}

int TableRun::Finish(const TableReader& reader, TableWriter& out, int status) {
  if (out.failed()) return FailedResults(messages_, out.error());
  if (reader.failed()) return messages_.FailErrno(kUsageError, shown_);
  if (auto failed = UnclosedQuote(reader)) return *failed;
  if (!out.Flush()) return FailedResults(messages_, out.error());
  if (!plot_file_.open()) return status;
  if (x_column_ != SIZE_MAX && !any_x_ && row_ > 0) {
    return messages_.Fail(kUsageError,
                          "--plot-x " + options_.plot_x +
                              messages_.Say(": the column holds no numbers", ": в столбце нет чисел"));
  }
  if (too_many_families_) {
    return messages_.Fail(
        kUsageError,
        "--curves " + options_.curves + messages_.Say(": a plot draws at most ", ": на графике не больше ") +
            std::to_string(kMaxFamilies) + messages_.Say(" curves of a result", " кривых одного результата"));
  }
  PlotText text = PlotTextOf(calculator_, plotted_, options_);
  if (curves_column_ != SIZE_MAX) {
    std::vector<std::string> legends;
    for (const std::string& value : families_) {
      legends.push_back(curves_input_ ? ValueWithUnit(calculator_.inputs[*curves_input_], value)
                                      : Trimmed(header_[curves_column_]) + " = " + value);
    }
    AddFamilies(text, legends);
  }
  text.subtitle = PlotSubtitle();
  text.decimal = dialect_.decimal;
  text.x_label = PlotXLabel();
  text.whole_x = x_column_ == SIZE_MAX;
  text.without_x = without_x_;
  if (!plot_file_.Commit(std::move(*plot_).Render(text)))
    return messages_.FailErrno(kUsageError, options_.plot);
  return status;
}

int TableRun::Run(int out_fd) {
  if (auto failed = Open()) return *failed;
  if (auto failed = RefuseSameFiles(out_fd)) return *failed;
  // Before waiting for more of a table that comes from a pipe, the results so far
  // go out. The writer exists only once the header is read.
  TableWriter* writer_for_hook = nullptr;
  FdSource source(
      file_.fd(),
      [](void* p) {
        if (auto* writer = *static_cast<TableWriter**>(p)) writer->Flush();
      },
      &writer_for_hook);
  DecodingSource decoded(source);
  TableReader reader(decoded);
  if (auto failed = ReadHeader(reader)) return *failed;
  if (auto failed = MapColumns()) return *failed;
  if (auto failed = FindPlotX()) return *failed;
  if (!options_.plot.empty() && !plot_file_.Open(options_.plot))
    return messages_.FailErrno(kUsageError, options_.plot);

  input_decimal_ = reader.dialect().delimiter == ',' ? '.' : ',';
  bool have_row = reader.Next(fields_);
  dialect_ = DialectWithFirstRow(reader, have_row);
  plotted_ = PlottedResults(calculator_, options_);
  if (plot_file_.open()) {
    PlotText axes = PlotTextOf(calculator_, plotted_, options_);
    axes.whole_x = x_column_ == SIZE_MAX;
    plot_.emplace(PlotPointsAhead(axes));
  }
  // The results in the table's own encoding, byte-order mark and line ends.
  FdSink sink(out_fd);
  EncodingSink encoded(sink, decoded.encoding());
  TableWriter out(encoded, dialect_);
  writer_for_hook = &out;
  WriteHeader(out);

  inputs_.resize(calculator_.inputs.size());
  int status = kAllComputed;
  Progress progress(calculator_, messages_, 0);
  for (; have_row; have_row = reader.Next(fields_)) {
    progress.Done();
    ++row_;
    if (out.failed()) break;  // in the flush before the read
    if (IsBlankRow(fields_)) {
      // A line with nothing to compute stays as it was.
      for (const std::string& f : fields_) out.Field(f);
      out.EndRecord();
      continue;
    }
    if (options_.solve) {
      if (SolveRow(out) != kAllComputed) status = kSomeFaulted;
      if (out.failed()) break;
      continue;
    }
    CaseResult result = Compute();
    if (!result.fault.empty()) status = kSomeFaulted;
    WriteRow(out, result);
    if (plot_) AddPoint(result);
    // A failed write ends the run at once: the input may never end.
    if (out.failed()) break;
  }
  writer_for_hook = nullptr;
  return Finish(reader, out, status);
}

}  // namespace

int RunTable(const console::Calculator& calculator, const StudyOptions& options, const ComputeCase& compute,
             int out_fd, const Messages& messages) {
  return TableRun(calculator, options, compute, messages).Run(out_fd);
}

}  // namespace studies
