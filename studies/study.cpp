#include "study.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "command_line.h"
#include "cp866.h"
#include "plot.h"
#include "table.h"

namespace studies {
namespace {

// Files as bytes: a table keeps its own line ends, which Windows would translate in
// its text mode. No program is ever started, so close-on-exec is only a courtesy
// where the system has it.
#ifdef O_BINARY
constexpr int kOpenFlags = O_BINARY;
#else
constexpr int kOpenFlags = O_CLOEXEC;
#endif

std::string Quoted(std::string_view s) {
  std::string out(1, '"');
  out += s;
  out += '"';
  return out;
}

// Appends `item` to a list, with `separator` between items.
void AddTo(std::string& list, std::string_view separator, std::string_view item) {
  if (!list.empty()) list += separator;
  list += item;
}

std::string InputNames(const Mode& mode) {
  std::string out;
  for (const Input& in : mode.inputs) AddTo(out, " ", in.name);
  return out;
}

std::string NotAnInput(const Mode& mode, std::string_view name, Language l) {
  return Quoted(name) + Say(l, " is not an input of ", " - не исходная величина ") +
         std::string(mode.program) + " (" + InputNames(mode) + ")";
}

// Where messages go: one line each, with the program's name.
class Messages {
 public:
  Messages(const Mode& mode, int fd, Language language, console::Encoding encoding = console::Encoding::Utf8)
      : mode_(mode), fd_(fd), language_(language), encoding_(encoding) {}
  int Fail(int status, const std::string& message) {
    std::string line = std::string(mode_.program) + ": " + message + "\n";
    FdSink(fd_).Write(encoding_ == console::Encoding::Cp866 ? console::Utf8ToCp866(line) : line);
    return status;
  }
  std::string Say(std::string_view english, std::string_view russian) const {
    return studies::Say(language_, english, russian);
  }

 private:
  const Mode& mode_;
  int fd_;
  Language language_;
  console::Encoding encoding_;
};

std::string Trimmed(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// The table's results and outcome for one computed case.
void WriteResults(TableWriter& out, const Mode& mode, const CaseResult& r, char decimal) {
  for (std::size_t i = 0; i < mode.results.size(); ++i) {
    char text[console::kMaxNumberText];
    out.Field(r.results[i] ? std::string_view(text, NumberCellTo(*r.results[i], decimal, text))
                           : std::string_view());
  }
  out.Field(r.fault);
}

PlotPoint PointOf(const Mode& mode, double x, const CaseResult& r) {
  PlotPoint p;
  p.x = x;
  p.u = r.results[mode.u];
  p.u1 = r.results[mode.u1];
  p.u2 = r.results[mode.u2];
  p.fault = !r.fault.empty();
  return p;
}

// The plot file is opened before any case is computed, so that a path that cannot
// be written fails at once, not after a million rows.
class PlotFileOut {
 public:
  ~PlotFileOut() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666);
    return fd_ >= 0;
  }
  bool open() const { return fd_ >= 0; }
  bool Write(const std::string& svg) {
    bool ok = FdSink(fd_).Write(svg);
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_ = -1;
};

int RunTable(const Mode& mode, const StudyOptions& options, const ComputeCase& compute, int out_fd,
             Messages& messages) {
  const std::string& name = options.table;
  int fd = STDIN_FILENO;
  if (name != "-") {
    fd = ::open(name.c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0) return messages.Fail(kUsageError, name + ": " + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd != STDIN_FILENO) ::close(fd);
    }
  } closer{fd};
  const std::string shown = name == "-" ? messages.Say("standard input", "стандартный ввод") : name;

  // Before waiting for more of a table that comes from a pipe, the results so far
  // go out. The writer exists only once the header is read.
  TableWriter* writer_for_hook = nullptr;
  FdSource source(
      fd,
      [](void* p) {
        if (auto* writer = *static_cast<TableWriter**>(p)) writer->Flush();
      },
      &writer_for_hook);
  TableReader reader(source);

  std::vector<std::string> header;
  if (!reader.ReadHeader(header)) {
    if (reader.failed()) return messages.Fail(kUsageError, shown + ": " + std::strerror(errno));
    return messages.Fail(kUsageError,
                         shown +
                             messages.Say(": the table is empty; its first line names the columns (",
                                          ": таблица пуста; её первая строка называет столбцы (") +
                             InputNames(mode) + ")");
  }
  // Which column holds which input.
  std::vector<std::size_t> column(mode.inputs.size(), SIZE_MAX);
  for (std::size_t c = 0; c < header.size(); ++c) {
    auto input = InputOfHeading(mode, header[c]);
    if (!input) continue;
    if (column[*input] != SIZE_MAX) {
      return messages.Fail(kUsageError,
                           shown + messages.Say(": two columns are named ", ": два столбца названы ") +
                               std::string(mode.inputs[*input].name) + " (" + Quoted(header[column[*input]]) +
                               " and " + Quoted(header[c]) + ")");
    }
    column[*input] = c;
  }
  std::string missing;
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (column[i] == SIZE_MAX) AddTo(missing, ", ", mode.inputs[i].name);
  }
  if (!missing.empty()) {
    return messages.Fail(kUsageError, shown + messages.Say(": no column ", ": нет столбца ") + missing +
                                          messages.Say(" (the columns ", " (исходные данные - столбцы ") +
                                          InputNames(mode) + messages.Say(" name the inputs)", ")"));
  }
  std::size_t x_column = SIZE_MAX;
  if (!options.plot_x.empty()) {
    for (std::size_t c = 0; c < header.size() && x_column == SIZE_MAX; ++c) {
      if (NormalHeading(header[c]) == NormalHeading(options.plot_x)) x_column = c;
    }
    if (x_column == SIZE_MAX) {
      return messages.Fail(kUsageError, shown + messages.Say(": no column ", ": нет столбца ") +
                                            Quoted(options.plot_x) +
                                            messages.Say(" for --plot-x", " для --plot-x"));
    }
  }
  PlotFileOut plot_file;
  if (!options.plot.empty() && !plot_file.Open(options.plot)) {
    return messages.Fail(kUsageError, options.plot + ": " + std::strerror(errno));
  }

  // The first row, read before anything is written: a tab-delimited table has the
  // decimal comma when its first row's inputs write it.
  std::vector<std::string> fields;
  bool have_row = reader.Next(fields);
  Dialect dialect = reader.dialect();
  if (dialect.delimiter == '\t' && have_row) {
    for (std::size_t c : column) {
      if (c < fields.size() && fields[c].find(',') != std::string::npos &&
          fields[c].find('.') == std::string::npos) {
        dialect.decimal = ',';
      }
    }
  }

  FdSink sink(out_fd);
  TableWriter out(sink, dialect);
  writer_for_hook = &out;
  out.Bom();
  for (const std::string& h : header) out.Field(h);
  for (std::string_view r : mode.results) out.Field(r);
  out.Field(kOutcomeHeading);
  out.EndRecord();

  CellConverter converter;
  std::vector<float> inputs(mode.inputs.size());
  std::vector<PlotPoint> points;
  int status = kAllComputed;
  long row = 0;
  for (; have_row; have_row = reader.Next(fields)) {
    ++row;
    // Looked at only up to the first character that is not a blank: a row with
    // anything in it is told at once.
    bool blank = true;
    for (std::size_t c = 0; c < fields.size() && blank; ++c) {
      for (char ch : fields[c]) {
        if (ch != ' ' && ch != '\t') {
          blank = false;
          break;
        }
      }
    }
    if (blank) {
      // A line with nothing to compute stays as it was.
      for (const std::string& f : fields) out.Field(f);
      out.EndRecord();
      continue;
    }
    CaseResult result;
    for (std::size_t i = 0; i < inputs.size() && result.fault.empty(); ++i) {
      CellValue v = column[i] < fields.size() ? converter.Convert(fields[column[i]], dialect.decimal)
                                              : CellValue{0, CellFault::Invalid};
      if (v.fault != CellFault::None) {
        result.fault = CellOutcome(v.fault, Trimmed(header[column[i]]));
      }
      inputs[i] = v.value;
    }
    if (result.fault.empty()) result = compute(inputs);
    if (!result.fault.empty()) status = kSomeFaulted;

    for (std::size_t c = 0; c < header.size(); ++c)
      out.Field(c < fields.size() ? std::string_view(fields[c]) : std::string_view());
    WriteResults(out, mode, result, dialect.decimal);
    for (std::size_t c = header.size(); c < fields.size(); ++c) out.Field(fields[c]);
    out.EndRecord();

    if (plot_file.open()) {
      double x = static_cast<double>(row);
      if (x_column != SIZE_MAX) {
        CellValue v = x_column < fields.size() ? converter.Convert(fields[x_column], dialect.decimal)
                                               : CellValue{0, CellFault::Invalid};
        if (v.fault != CellFault::None) continue;  // no place on the axis
        x = v.value;
      }
      points.push_back(PointOf(mode, x, result));
    }
  }
  writer_for_hook = nullptr;
  if (reader.failed()) return messages.Fail(kUsageError, shown + ": " + std::strerror(errno));
  if (!out.Flush())
    return messages.Fail(
        kUsageError, messages.Say("writing the results: ", "запись результатов: ") + std::strerror(errno));

  if (plot_file.open()) {
    PlotText text;
    text.title = mode.title;
    text.subtitle = (name == "-" ? std::string("таблица со стандартного ввода") : "таблица " + name) +
                    ", строк: " + std::to_string(row);
    text.decimal = dialect.decimal;
    if (x_column == SIZE_MAX) {
      text.x_label = "Номер строки таблицы";
    } else if (auto input = InputOfHeading(mode, header[x_column])) {
      text.x_label = mode.inputs[*input].label;
    } else {
      text.x_label = header[x_column];
    }
    if (!plot_file.Write(RenderPlot(std::move(points), text))) {
      return messages.Fail(kUsageError, options.plot + ": " + std::strerror(errno));
    }
  }
  return status;
}

int RunSweep(const Mode& mode, const StudyOptions& options, const ComputeCase& compute, int out_fd,
             Messages& messages) {
  PlotFileOut plot_file;
  if (!options.plot.empty() && !plot_file.Open(options.plot)) {
    return messages.Fail(kUsageError, options.plot + ": " + std::strerror(errno));
  }
  const Sweep& sweep = *options.sweep;
  CellConverter converter;
  std::vector<std::string> texts(mode.inputs.size());
  std::vector<float> inputs(mode.inputs.size());
  for (const auto& [input, text] : options.fixed) {
    texts[input] = text;
    inputs[input] = converter.Convert(text, '.').value;
  }

  FdSink sink(out_fd);
  Dialect dialect;
  TableWriter out(sink, dialect);
  for (const Input& in : mode.inputs) out.Field(in.name);
  for (std::string_view r : mode.results) out.Field(r);
  out.Field(kOutcomeHeading);
  out.EndRecord();

  std::vector<PlotPoint> points;
  int status = kAllComputed;
  for (std::uint64_t k = 0; k < sweep.count; ++k) {
    texts[options.swept] = sweep.ValueText(k);
    CellValue v = converter.Convert(texts[options.swept], '.');
    CaseResult result;
    if (v.fault != CellFault::None) {
      result.fault = CellOutcome(v.fault, mode.inputs[options.swept].name);  // beyond the single range
    } else {
      inputs[options.swept] = v.value;
      result = compute(inputs);
    }
    if (!result.fault.empty()) status = kSomeFaulted;
    for (const std::string& t : texts) out.Field(t);
    WriteResults(out, mode, result, '.');
    out.EndRecord();
    if (plot_file.open() && v.fault == CellFault::None) points.push_back(PointOf(mode, v.value, result));
  }
  if (!out.Flush())
    return messages.Fail(
        kUsageError, messages.Say("writing the results: ", "запись результатов: ") + std::strerror(errno));

  if (plot_file.open()) {
    PlotText text;
    text.title = mode.title;
    for (std::size_t i = 0; i < mode.inputs.size(); ++i) {
      if (i == options.swept) continue;
      const Input& in = mode.inputs[i];
      // The Cyrillic Р of the prompt: the letter the user reads in the dialogue.
      std::string letter = in.name == "P" ? "Р" : std::string(in.name);
      std::string item = letter + " = " + texts[i];
      if (!in.unit.empty()) {
        item += " ";
        item += in.unit;
      }
      AddTo(text.subtitle, ", ", item);
    }
    text.x_label = mode.inputs[options.swept].label;
    if (!plot_file.Write(RenderPlot(std::move(points), text))) {
      return messages.Fail(kUsageError, options.plot + ": " + std::strerror(errno));
    }
  }
  return status;
}

}  // namespace

std::optional<StudyOptions> ParseStudyOptions(const Mode& mode, std::span<const std::string_view> args,
                                              std::string& error, Language l) {
  StudyOptions o;
  bool any = false, have_table = false;
  std::vector<bool> given(mode.inputs.size(), false);
  std::optional<std::string> sweep_argument;
  auto fail = [&](std::string message) {
    error = std::move(message);
    return std::nullopt;
  };
  bool operands_only = false;  // after "--"
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--" && !operands_only) {
      operands_only = true;
      continue;
    }
    // --name VALUE or --name=VALUE.
    auto value_of = [&](std::string_view option, std::string& value) -> int {
      if (a == option) {
        if (i + 1 == args.size()) return -1;
        value = std::string(args[++i]);
        return 1;
      }
      if (a.size() > option.size() && a.starts_with(option) && a[option.size()] == '=') {
        value = std::string(a.substr(option.size() + 1));
        return 1;
      }
      return 0;
    };
    std::string value;
    int got = 0;
    const bool assignment = a.find('=') != std::string_view::npos && (operands_only || !a.starts_with("-"));
    if (assignment) {
      std::string_view name = a.substr(0, a.find('='));
      auto input = InputOfHeading(mode, name);
      if (!input) return fail(NotAnInput(mode, name, l));
      if (given[*input])
        return fail(std::string(mode.inputs[*input].name) + Say(l, " is given twice", " задано дважды"));
      std::string text(a.substr(a.find('=') + 1));
      CellValue v = CellConverter().Convert(text, '.');
      if (v.fault != CellFault::None) {
        return fail(std::string(a) + ": " +
                    (v.fault == CellFault::Overflow
                         ? Say(l, "too large for a single value", "слишком велико для числа")
                         : Say(l, "not a number", "не число")));
      }
      given[*input] = true;
      o.fixed.emplace_back(*input, std::move(text));
      any = true;
    } else if (operands_only) {
      return fail(Say(l, "unknown argument '", "неизвестный аргумент '") + std::string(a) + "'");
    } else if ((got = value_of("--table", value)) != 0) {
      if (got < 0 || value.empty()) {
        return fail(Say(l, "--table wants a file (- for standard input)",
                        "--table: нужен файл (- - стандартный ввод)"));
      }
      if (have_table) return fail(Say(l, "--table is given twice", "--table задан дважды"));
      o.table = value;
      have_table = any = true;
    } else if ((got = value_of("--sweep", value)) != 0) {
      if (got < 0) return fail(Say(l, "--sweep wants NAME=FROM:TO:STEP", "--sweep: нужно ИМЯ=ОТ:ДО:ШАГ"));
      if (sweep_argument) return fail(Say(l, "--sweep is given twice", "--sweep задан дважды"));
      sweep_argument = value;
      any = true;
    } else if ((got = value_of("--plot", value)) != 0) {
      if (got < 0 || value.empty())
        return fail(Say(l, "--plot wants a file name (FILE.svg)", "--plot: нужно имя файла (ФАЙЛ.svg)"));
      o.plot = value;
      any = true;
    } else if ((got = value_of("--plot-x", value)) != 0) {
      if (got < 0 || value.empty())
        return fail(Say(l, "--plot-x wants a column name", "--plot-x: нужно имя столбца"));
      o.plot_x = value;
      any = true;
    } else {
      return fail(Say(l, "unknown argument '", "неизвестный аргумент '") + std::string(a) + "'");
    }
  }
  if (!any) return std::nullopt;
  if (have_table && sweep_argument)
    return fail(Say(l, "--table and --sweep do not go together", "--table и --sweep несовместимы"));
  if (!have_table && !sweep_argument) {
    return fail(
        o.plot.empty() && o.plot_x.empty()
            ? Say(l, "NAME=VALUE goes with --sweep", "ИМЯ=ЗНАЧЕНИЕ задаётся только с --sweep")
            : Say(l, "--plot goes with --table or --sweep", "--plot задаётся только с --table или --sweep"));
  }
  if (!o.plot_x.empty() && o.plot.empty())
    return fail(Say(l, "--plot-x goes with --plot", "--plot-x задаётся только с --plot"));
  if (have_table) {
    if (!o.fixed.empty()) {
      return fail(Say(l, "NAME=VALUE goes with --sweep; a table gives the inputs in its columns",
                      "ИМЯ=ЗНАЧЕНИЕ задаётся только с --sweep; таблица даёт исходные данные в столбцах"));
    }
    return o;
  }
  if (!o.plot_x.empty()) {
    return fail(Say(l, "--plot-x goes with --table; a sweep is plotted against the swept input",
                    "--plot-x задаётся только с --table; перебор рисуется по перебираемой величине"));
  }
  o.sweep = ParseSweep(*sweep_argument, error, l);
  if (!o.sweep) return std::nullopt;
  auto swept = InputOfHeading(mode, o.sweep->name);
  if (!swept) return fail(NotAnInput(mode, o.sweep->name, l));
  if (given[*swept]) {
    return fail(std::string(mode.inputs[*swept].name) +
                Say(l, " is both swept and given", " и перебирается, и задано"));
  }
  o.swept = *swept;
  given[*swept] = true;
  std::string missing;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (!given[i]) AddTo(missing, " ", std::string(mode.inputs[i].name) + Say(l, "=VALUE", "=ЗНАЧЕНИЕ"));
  }
  if (!missing.empty()) return fail(Say(l, "the sweep needs ", "для перебора нужно ") + missing);
  return o;
}

int RunStudy(const Mode& mode, const StudyOptions& options, const ComputeCase& compute, int out_fd,
             int err_fd, Language language, console::Encoding encoding) {
  Messages messages(mode, err_fd, language, encoding);
  if (options.sweep) return RunSweep(mode, options, compute, out_fd, messages);
  return RunTable(mode, options, compute, out_fd, messages);
}

}  // namespace studies

namespace studies {

std::optional<int> StudyMain(const Mode& mode, const ComputeCase& compute, int argc, char** argv) {
#ifdef _WIN32
  // The standard streams as bytes too.
  ::_setmode(STDIN_FILENO, _O_BINARY);
  ::_setmode(STDOUT_FILENO, _O_BINARY);
  ::_setmode(STDERR_FILENO, _O_BINARY);
#endif
  // No arguments, no study: the dialogue runs, and no locale is loaded for it.
  if (argc <= 1) return std::nullopt;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // The language and encoding of messages as the command line's own choose them.
  const cli::MessageLocale locale = cli::ProcessMessageLocale();
  const Language language =
      locale.language == cli::Language::kRussian ? Language::Russian : Language::English;
  const console::Encoding encoding = locale.encoding;
  std::string error;
  std::optional<StudyOptions> options = ParseStudyOptions(mode, args, error, language);
  if (!options) {
    if (error.empty()) return std::nullopt;
    Messages(mode, STDERR_FILENO, language, encoding)
        .Fail(kUsageError,
              error + Say(language, "; see '", "; см. '") + std::string(mode.program) + " --help'");
    return kUsageError;
  }
  return RunStudy(mode, *options, compute, STDOUT_FILENO, STDERR_FILENO, language, encoding);
}

}  // namespace studies
