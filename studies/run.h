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
PlotPoint PointOf(const std::vector<std::size_t>& plotted, double x, const CaseResult& r);

// "writing the results: ..." with the failed write's errno.
int FailedResults(const Messages& messages, int error);

}  // namespace studies
