// The plot of a study: some of its results against one quantity, as an SVG picture.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace studies {

// The most curves one plot draws.
inline constexpr std::size_t kMaxCurves = 8;

// One row of the study.
struct PlotPoint {
  double x = 0;
  // The value of each curve, in the order of PlotText::curves; absent where the
  // row has no such value.
  std::array<std::optional<float>, kMaxCurves> values;
  bool fault = false;      // the row ended with a fault: a gap in every curve of its family
  std::size_t family = 0;  // the curves it is on: those of this family
};

struct PlotCurve {
  std::string name;    // "U": the curve's id is "curve-U"
  std::string legend;  // "U — кабель без металлической оболочки и брони"
  std::size_t value = 0;             // which of a point's values it draws
  std::size_t family = 0;            // which points: those of this family
  std::size_t colour = 0, dash = 0;  // of the palette and the dash patterns
};

struct PlotText {
  std::string title;              // first line at the top
  std::string subtitle;           // second line: the fixed inputs, or the table's name
  std::string x_label;            // what the horizontal axis shows, with its unit
  std::string y_label;            // what the vertical axis shows, with its unit
  char decimal = '.';             // decimal separator of the tick labels
  std::vector<PlotCurve> curves;  // the first is always in the legend, the others when they have a value
  std::optional<float> limit;     // a horizontal line always in view, with its legend
  std::string limit_legend;
  bool log_x = false, log_y = false;  // logarithmic axes: values not above 0 are not drawn
  bool whole_x = false;               // the horizontal axis counts (row numbers): whole ticks
  // The stretches of a curve that lie wholly inside one pixel column drawn as the
  // few bands they cover (off: each as it is, for comparison).
  bool merge_columns = true;
  // Rows with no number for the horizontal axis: one cross beside the axis and
  // their count in the legend.
  std::size_t without_x = 0;
};

// Round tick values covering [lo, hi]: multiples of 1, 2 or 5 × 10^exponent.
struct Ticks {
  long first = 0, last = 0;  // tick k is k × mantissa × 10^exponent, k from first to last
  int mantissa = 1;
  int exponent = 0;
  double Value(long k) const;
  double lo() const { return Value(first); }
  double hi() const { return Value(last); }
  std::string Label(long k, char decimal) const;
};
Ticks RoundTicks(double lo, double hi, int target_count);

// The ticks of a logarithmic axis covering [lo, hi] (both above 0): the decades,
// and 2 and 5 between them when there are few.
struct LogTick {
  double value;
  std::string label;
};
std::vector<LogTick> LogTicks(double lo, double hi, char decimal);

// The ends of the values along the horizontal axis: the least and the greatest x
// of the points (on a logarithmic axis, of those above 0).
struct XRange {
  double lo = 0, hi = 1;
  bool any = false;
  void Add(double x, bool log_x);
};

// The points of a plot, reduced as they come to what the picture can show: per
// pixel column of each unbroken stretch of a curve the first, lowest, highest and
// last point, which keeps the drawn shape exact; the stretches that lie wholly
// inside one column (a curve broken at almost every row) merge into the few bands
// of pixels they cover, so that they too are bounded by the picture. That needs
// the horizontal axis before the first point (`range`: that of all the points to
// come) and each family's points in the order of x, or each family's in the
// order against it (`falling`); memory is then that of the picture, however many
// points come.
// Without a range every point is kept until drawn, in any order: in a temporary
// file, read back in its order and reduced when each family's x only grow or
// only fall, else (or without such a file) in memory, about 30 bytes a point.
class PlotPoints {
 public:
  // Of `axes` only the kinds of scale count (log_x, log_y, whole_x) and merge_columns.
  PlotPoints(const PlotText& axes, std::optional<XRange> range, bool falling = false);
  PlotPoints(PlotPoints&&) noexcept;
  PlotPoints& operator=(PlotPoints&&) noexcept;
  ~PlotPoints();
  void Add(const PlotPoint& p);
  // The whole picture; `text` has the scales given at the start.
  std::string Render(const PlotText& text) &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole picture of points in any order. They are drawn in the order of x (rows
// of equal x in their own order); a point without a value, or a fault, breaks the
// curve it would be on.
std::string RenderPlot(std::vector<PlotPoint> points, const PlotText& text);

}  // namespace studies
