/*
 * Turns a study request into a solve, sweep or table run, and gives those runs their common
 * conversions. Each computed case becomes a CaseResult, which is then written as table cells or
 * reduced to a plot point. Headings, cells, curves and points share no state: they agree only
 * because they walk the calculator's results, or one list of plotted results, in the same order.
 */
#include "study.h"

#include <cerrno>

#include <unistd.h>

#include "cells.h"
#include "files.h"
#include "run.h"
#include "study_files.h"

namespace studies {

CaseResult ResultOf(const console::Calculator& calculator, const console::CaseOutcome& o) {
  CaseResult result;
  // A value the pass did not store stays absent rather than zero; values stored before a fault are
  // kept beside its message.
  for (std::size_t i = 0; i < calculator.results.size(); ++i) {
    if (o.stored[i]) result.results[i] = o.values[i];
  }
  if (!o.ok) result.fault = o.message;
  return result;
}

void WriteResultHeadings(TableWriter& out, const console::Calculator& calculator) {
  for (const console::ResultQuantity& r : calculator.results) out.Field(r.name);
  out.Field(kOutcomeHeading);
}

void WriteResults(TableWriter& out, const console::Calculator& calculator, const CaseResult& r,
                  char decimal) {
  for (std::size_t i = 0; i < calculator.results.size(); ++i) {
    char text[console::kMaxNumberText];
    // An absent value still writes an empty field, or the later cells would slide under the wrong
    // headings.
    out.Field(r.results[i] ? std::string_view(text, NumberCellTo(*r.results[i], decimal, text))
                           : std::string_view());
  }
  out.Field(r.fault);
}

std::vector<std::size_t> PlottedResults(const console::Calculator& calculator, const StudyOptions& options) {
  if (!options.plot_y.empty()) return options.plot_y;
  std::vector<std::size_t> plotted;
  for (std::size_t i = 0; i < calculator.results.size() && plotted.size() < kMaxCurves; ++i) {
    if (calculator.results[i].voltage) plotted.push_back(i);
  }
  return plotted;
}

PlotText PlotTextOf(const console::Calculator& calculator, const std::vector<std::size_t>& plotted,
                    const StudyOptions& options) {
  PlotText text;
  text.title = calculator.title;
  // With nothing plotted there is no limit line; a single result that is not a voltage also
  // removes it.
  bool voltages = !plotted.empty();
  for (std::size_t c = 0; c < plotted.size(); ++c) {
    const console::ResultQuantity& r = calculator.results[plotted[c]];
    // A curve's value is its place in `plotted`, not the result's index: with plotted {2, 5} the
    // second curve reads values[1], which PointOf fills from results[5].
    text.curves.push_back(
        {std::string(r.name), std::string(r.name) + " — " + std::string(r.label), c, 0, c, c});
    voltages &= r.voltage;
    // The axis names each kind of quantity once, with its unit.
    std::string title(r.kind);
    if (!r.unit.empty()) title += ", " + std::string(r.unit);
    if (text.y_label.find(title) == std::string::npos) AddTo(text.y_label, "; ", title);
  }
  // The limit belongs on an axis of voltages only.
  if (voltages) {
    text.limit = calculator.voltage_limit;
    text.limit_legend = calculator.limit_label;
  }
  text.log_x = options.log_x;
  text.log_y = options.log_y;
  return text;
}

void AddFamilies(PlotText& text, const std::vector<std::string>& families) {
  std::vector<PlotCurve> curves;
  for (std::size_t f = 0; f < families.size(); ++f) {
    for (const PlotCurve& c : text.curves) {
      curves.push_back(
          {c.name + "-" + std::to_string(f + 1), c.name + ", " + families[f], c.value, f, f, c.value});
    }
  }
  text.curves = std::move(curves);
}

std::string ValueWithUnit(const console::InputQuantity& input, const std::string& text) {
  std::string item = std::string(input.letter) + " = " + text;
  if (!input.unit.empty()) {
    item += " ";
    item += input.unit;
  }
  return item;
}

PlotPoint PointOf(const std::vector<std::size_t>& plotted, double x, const CaseResult& r,
                  std::size_t family) {
  PlotPoint p;
  p.family = family;
  p.x = x;
  // `plotted` must be the list given to PlotTextOf and hold at most kMaxCurves entries, the size
  // of this array.
  for (std::size_t c = 0; c < plotted.size(); ++c) p.values[c] = r.results[plotted[c]];
  p.fault = !r.fault.empty();
  return p;
}

int FailedResults(const Messages& messages, int error) {
  return messages.Fail(kUsageError, messages.Say("writing the results: ", "запись результатов: ") +
                                        console::platform::ErrorText(error));
}

int RunStudy(const console::Calculator& calculator, const StudyOptions& options, const ComputeCase& compute,
             int out_fd, int err_fd, Language language, console::Encoding encoding) {
  Messages messages(calculator, err_fd, language, encoding);
  // A solve together with a table is left to the table run, unless a sweep is set too.
  if (options.solve && options.table.empty()) return RunSolve(calculator, options, compute, out_fd, messages);
  if (options.sweep) return RunSweep(calculator, options, compute, out_fd, messages);
  return RunTable(calculator, options, compute, out_fd, messages);
}

std::optional<int> StudyMain(const console::Calculator& calculator, const StudyRequest& request,
                             const ComputeCase& compute, Language language, console::Encoding encoding,
                             char decimal) {
  StandardStreamsAsBytes();
  if (request.empty()) return std::nullopt;
  std::string error;
  std::optional<StudyOptions> options = CheckStudyOptions(calculator, request, error, language);
  if (!options) {
    // No options and no error text: the caller gets nothing, just as for an empty request.
    if (error.empty()) return std::nullopt;
    Messages(calculator, STDERR_FILENO, language, encoding)
        .Fail(kUsageError,
              error + Say(language, "; see '", "; см. '") + std::string(calculator.program) + " --help'");
    return kUsageError;
  }
  options->sweep_decimal = decimal;
  return RunStudy(calculator, *options, compute, STDOUT_FILENO, STDERR_FILENO, language, encoding);
}

}  // namespace studies
