// A sweep: one input stepped, the others fixed, each case a pass of the dialogue.
#include <cerrno>

#include "cells.h"
#include "number_format.h"
#include "progress.h"
#include "run.h"
#include "study_files.h"

namespace studies {
namespace {

// The plot's subtitle: the fixed inputs in the form the dialogue prints them
// (".01"), with their units; one beyond the single range as given.
std::string FixedInputs(const console::Calculator& calculator, const StudyOptions& options,
                        const std::vector<std::string>& texts) {
  std::string subtitle;
  CellConverter converter;
  for (std::size_t i = 0; i < calculator.inputs.size(); ++i) {
    if (i == options.swept || (options.family_sweep && i == options.family_swept)) continue;
    const CellValue v = converter.Convert(texts[i], '.');
    AddTo(subtitle, ", ",
          ValueWithUnit(calculator.inputs[i],
                        v.fault == CellFault::None ? NumberCell(v.value, '.') : texts[i]));
  }
  return subtitle;
}

// The ends of the swept values a plot draws, known before the run: the values
// follow k, as their single values do, so the ends are the first and the last
// value that is a point.
XRange SweptRange(const Sweep& sweep, bool log_x) {
  CellConverter converter;
  auto point = [&](std::uint64_t k) {
    const CellValue v = converter.Convert(sweep.ValueText(k), '.');
    return v.fault == CellFault::None && (!log_x || v.value > 0) ? std::optional<double>(v.value)
                                                                 : std::nullopt;
  };
  XRange range;
  std::uint64_t first = 0;
  for (; first < sweep.count && !range.any; ++first) {
    if (auto x = point(first)) range.Add(*x, log_x);
  }
  for (std::uint64_t k = sweep.count; k > first; --k) {
    if (auto x = point(k - 1)) {
      range.Add(*x, log_x);
      break;
    }
  }
  return range;
}

}  // namespace

int RunSweep(const console::Calculator& calculator, const StudyOptions& options, const ComputeCase& compute,
             int out_fd, const Messages& messages) {
  PlotFile plot_file;
  if (!options.plot.empty() && !plot_file.Open(options.plot))
    return messages.FailErrno(kUsageError, options.plot);
  const Sweep& sweep = *options.sweep;
  CellConverter converter;
  std::vector<std::string> texts(calculator.inputs.size());
  std::vector<float> inputs(calculator.inputs.size());
  for (const auto& [input, text] : options.fixed) {
    texts[input] = text;
    inputs[input] = converter.Convert(text, '.').value;
  }

  FdSink sink(out_fd);
  Dialect dialect;
  dialect.line_end = console::platform::StreamLineEnd();
  TableWriter out(sink, dialect);
  for (const console::InputQuantity& in : calculator.inputs) out.Field(in.name);
  WriteResultHeadings(out, calculator);
  out.EndRecord();

  const std::vector<std::size_t> plotted = PlottedResults(calculator, options);
  PlotText text = PlotTextOf(calculator, plotted, options);
  std::optional<PlotPoints> plot;
  if (plot_file.open()) plot.emplace(text, SweptRange(sweep, options.log_x), sweep.step.digits < 0);
  std::vector<std::string> families;
  int status = kAllComputed;
  // The grid: the first sweep varies fastest.
  const std::uint64_t family_count = options.family_sweep ? options.family_sweep->count : 1;
  Progress progress(calculator, messages, sweep.count * family_count);
  for (std::uint64_t f = 0; f < family_count; ++f) {
    CellFault family_fault = CellFault::None;
    if (options.family_sweep) {
      const std::size_t input = options.family_swept;
      texts[input] = options.family_sweep->ValueText(f);
      CellValue v = converter.Convert(texts[input], '.');
      family_fault = v.fault;
      inputs[input] = v.value;
      // As the dialogue prints it, as the subtitle shows the fixed inputs.
      families.push_back(ValueWithUnit(calculator.inputs[input],
                                       v.fault == CellFault::None ? NumberCell(v.value, '.') : texts[input]));
    }
    for (std::uint64_t k = 0; k < sweep.count; ++k) {
      texts[options.swept] = sweep.ValueText(k);
      CellValue v = converter.Convert(texts[options.swept], '.');
      CaseResult result;
      if (v.fault != CellFault::None) {
        // Beyond the single range.
        result.fault = CellOutcome(v.fault, calculator.inputs[options.swept].name);
      } else if (family_fault != CellFault::None) {
        result.fault = CellOutcome(family_fault, calculator.inputs[options.family_swept].name);
      } else {
        inputs[options.swept] = v.value;
        result = compute(inputs);
      }
      if (!result.fault.empty()) status = kSomeFaulted;
      for (const std::string& t : texts) out.Field(t);
      WriteResults(out, calculator, result, '.');
      out.EndRecord();
      if (plot && v.fault == CellFault::None)
        plot->Add(PointOf(plotted, v.value, result, static_cast<std::size_t>(f)));
      if (out.failed()) return FailedResults(messages, out.error());
      progress.Done();
    }
  }
  if (!out.Flush()) return FailedResults(messages, out.error());

  if (plot) {
    text.subtitle = FixedInputs(calculator, options, texts);
    text.x_label = calculator.inputs[options.swept].label;
    text.decimal = options.sweep_decimal;
    if (options.family_sweep) AddFamilies(text, families);
    if (!plot_file.Commit(std::move(*plot).Render(text)))
      return messages.FailErrno(kUsageError, options.plot);
  }
  return status;
}

}  // namespace studies
