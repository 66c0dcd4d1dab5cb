// The plot of a study: U, U1 and U2 against one quantity, as an SVG picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace studies {

// One row of the study.
struct PlotPoint {
  double x = 0;
  std::optional<float> u, u1, u2;  // absent where the row has no such value
  bool fault = false;              // the row ended with a fault: a gap in every curve
};

struct PlotText {
  std::string title;     // first line at the top
  std::string subtitle;  // second line: the fixed inputs, or the table's name
  std::string x_label;   // what the horizontal axis shows, with its unit
  char decimal = '.';    // decimal separator of the tick labels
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

// The whole picture. Points are drawn in the order of x (rows of equal x in their
// own order); a point without a value, or a fault, breaks the curve it would be on.
std::string RenderPlot(std::vector<PlotPoint> points, const PlotText& text);

}  // namespace studies
