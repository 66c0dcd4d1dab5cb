// What the table run and the sweep run share: the results as cells, the plot's
// curves and points from the calculator's description.
#pragma once

#include <vector>

#include "description.h"
#include "messages.h"
#include "plot.h"
#include "study.h"
#include "table.h"

namespace studies {

int RunTable(const console::Calculator& calculator, const StudyOptions& options, const ComputeCase& compute,
             int out_fd, const Messages& messages);
int RunSolve(const console::Calculator& calculator, const StudyOptions& options, const ComputeCase& compute,
             int out_fd, const Messages& messages);
// The crossings of a --solve with the other inputs as given, each as the text of
// the boundary and the case there; and on which sides the samples were.
struct Crossings {
  std::vector<std::pair<std::string, CaseResult>> found;
  bool below = false, above = false;
};
Crossings FindCrossings(const Solve& solve, const ComputeCase& compute, std::vector<float> inputs);
// The one line for a range without a crossing: on which side the result stays.
std::string NoCrossing(const console::Calculator& calculator, const Solve& solve, const Crossings& c,
                       const Messages& messages);

int RunSweep(const console::Calculator& calculator, const StudyOptions& options, const ComputeCase& compute,
             int out_fd, const Messages& messages);

// The headings of the results and of the outcome.
void WriteResultHeadings(TableWriter& out, const console::Calculator& calculator);
// The table's results and outcome for one computed case.
void WriteResults(TableWriter& out, const console::Calculator& calculator, const CaseResult& r, char decimal);

// The results a plot draws: those of --plot-y, or the voltages.
std::vector<std::size_t> PlottedResults(const console::Calculator& calculator, const StudyOptions& options);
// The plot's title, axis of values, curves, its limit when every curve is a
// voltage, and its axes' scales.
PlotText PlotTextOf(const console::Calculator& calculator, const std::vector<std::size_t>& plotted,
                    const StudyOptions& options);
PlotPoint PointOf(const std::vector<std::size_t>& plotted, double x, const CaseResult& r,
                  std::size_t family = 0);
// One curve of each result for each family, with the family in the legend
// ("A = 100 м"): a colour per family, a dash per result.
void AddFamilies(PlotText& text, const std::vector<std::string>& families);
// "Р = 2", "A = 100 м": an input's value as a legend or a subtitle shows it.
std::string ValueWithUnit(const console::InputQuantity& input, const std::string& text);

// "writing the results: ..." with the failed write's errno.
int FailedResults(const Messages& messages, int error);

}  // namespace studies
