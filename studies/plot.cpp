#include "plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "sweep.h"

namespace studies {
namespace {

// The picture, in pixels.
constexpr double kWidth = 900;
constexpr double kLeft = 90, kRight = 870, kTop = 78, kBottom = 486;
constexpr const char* kFont = "DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif";
constexpr float kThreshold = 250;

struct Series {
  const char* name;
  const char* legend;
  const char* colour;
  const char* dash;  // stroke-dasharray, or empty
  std::optional<float> PlotPoint::*value;
};
const Series kSeries[] = {
    {"U", "U — кабель без металлической оболочки и брони", "#1f4e9c", "", &PlotPoint::u},
    {"U1", "U1 — в металлической оболочке без брони", "#d9711c", "9 4", &PlotPoint::u1},
    {"U2", "U2 — в металлической оболочке с броней", "#2e8b3a", "3 3", &PlotPoint::u2},
};

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  std::string s = b;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

}  // namespace

double Ticks::Value(long k) const { return static_cast<double>(k) * mantissa * std::pow(10.0, exponent); }

std::string Ticks::Label(long k, char decimal) const {
  std::string s = DecimalText({static_cast<Wide>(k) * mantissa, exponent});
  for (char& c : s) {
    if (c == '.') c = decimal;
  }
  return s;
}

Ticks RoundTicks(double lo, double hi, int target_count) {
  if (!(hi > lo)) {
    double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  double raw = (hi - lo) / target_count;
  int e = static_cast<int>(std::floor(std::log10(raw)));
  double f = raw / std::pow(10.0, e);
  Ticks t;
  t.exponent = e;
  // The smallest round step that needs no more ticks than asked for.
  t.mantissa = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
  if (t.mantissa == 10) {
    t.mantissa = 1;
    ++t.exponent;
  }
  double step = t.Value(1);
  // A hair of tolerance, so that 1000 / 200 is the tick 5 and not 6.
  t.first = static_cast<long>(std::floor(lo / step + 1e-9));
  t.last = static_cast<long>(std::ceil(hi / step - 1e-9));
  if (t.last <= t.first) t.last = t.first + 1;
  return t;
}

std::string RenderPlot(std::vector<PlotPoint> points, const PlotText& text) {
  std::stable_sort(points.begin(), points.end(),
                   [](const PlotPoint& a, const PlotPoint& b) { return a.x < b.x; });

  double xlo = 0, xhi = 1;
  if (!points.empty()) {
    xlo = points.front().x;
    xhi = points.back().x;
  }
  // The 250 V line and zero are always in view.
  double ylo = 0, yhi = kThreshold;
  bool has[3] = {false, false, false};
  bool any_fault = false;
  for (const PlotPoint& p : points) {
    any_fault |= p.fault;
    for (int s = 0; s < 3; ++s) {
      if (const auto& v = p.*kSeries[s].value) {
        has[s] = true;
        ylo = std::min(ylo, static_cast<double>(*v));
        yhi = std::max(yhi, static_cast<double>(*v));
      }
    }
  }
  // The legend's rows, below the axis label, decide the height.
  const int entries_count = 2 + has[1] + has[2] + any_fault;
  const double legend_top = kBottom + 72;
  const double height = legend_top + 20.0 * ((entries_count + 1) / 2 - 1) + 16;
  Ticks xt = RoundTicks(xlo, xhi, 8);
  Ticks yt = RoundTicks(ylo, yhi * 1.04, 9);
  const double x0 = xt.lo(), x1 = xt.hi(), y0 = yt.lo(), y1 = yt.hi();
  auto px = [&](double x) { return kLeft + (x - x0) / (x1 - x0) * (kRight - kLeft); };
  auto py = [&](double y) { return kBottom - (y - y0) / (y1 - y0) * (kBottom - kTop); };

  std::string svg;
  svg.reserve(4096 + points.size() * 40);
  auto add = [&](const std::string& s) { svg += s; };
  add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(kWidth) + "\" height=\"" + Num(height) +
      "\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(height) + "\" font-family=\"" + kFont + "\">\n");
  add("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n");
  add("<text id=\"title\" x=\"" + Num(kWidth / 2) +
      "\" y=\"30\" text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\">" + Escape(text.title) +
      "</text>\n");
  add("<text id=\"subtitle\" x=\"" + Num(kWidth / 2) +
      "\" y=\"54\" text-anchor=\"middle\" font-size=\"13\" fill=\"#444444\">" + Escape(text.subtitle) +
      "</text>\n");

  // Grid and ticks.
  add("<g id=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n");
  for (long k = xt.first; k <= xt.last; ++k) {
    add("<line x1=\"" + Num(px(xt.Value(k))) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(px(xt.Value(k))) +
        "\" y2=\"" + Num(kBottom) + "\"/>\n");
  }
  for (long k = yt.first; k <= yt.last; ++k) {
    add("<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(py(yt.Value(k))) + "\" x2=\"" + Num(kRight) +
        "\" y2=\"" + Num(py(yt.Value(k))) + "\"/>\n");
  }
  add("</g>\n");
  add("<g id=\"x-ticks\" font-size=\"12\" text-anchor=\"middle\">\n");
  for (long k = xt.first; k <= xt.last; ++k) {
    add("<text x=\"" + Num(px(xt.Value(k))) + "\" y=\"" + Num(kBottom + 20) + "\">" +
        xt.Label(k, text.decimal) + "</text>\n");
  }
  add("</g>\n");
  add("<g id=\"y-ticks\" font-size=\"12\" text-anchor=\"end\">\n");
  for (long k = yt.first; k <= yt.last; ++k) {
    add("<text x=\"" + Num(kLeft - 8) + "\" y=\"" + Num(py(yt.Value(k)) + 4) + "\">" +
        yt.Label(k, text.decimal) + "</text>\n");
  }
  add("</g>\n");
  add("<rect id=\"frame\" x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" + Num(kRight - kLeft) +
      "\" height=\"" + Num(kBottom - kTop) + "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n");
  add("<text id=\"x-label\" x=\"" + Num((kLeft + kRight) / 2) + "\" y=\"" + Num(kBottom + 48) +
      "\" text-anchor=\"middle\" font-size=\"14\">" + Escape(text.x_label) + "</text>\n");
  add("<text id=\"y-label\" transform=\"translate(28 " + Num((kTop + kBottom) / 2) +
      ") rotate(-90)\" text-anchor=\"middle\" font-size=\"14\">Опасное напряжение, В</text>\n");

  // The curves, clipped to the frame.
  add("<clipPath id=\"area\"><rect x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" +
      Num(kRight - kLeft) + "\" height=\"" + Num(kBottom - kTop) + "\"/></clipPath>\n");
  add("<g clip-path=\"url(#area)\">\n");
  const double ty = py(kThreshold);
  add("<line id=\"threshold\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(ty) + "\" x2=\"" + Num(kRight) +
      "\" y2=\"" + Num(ty) + "\" stroke=\"#c0392b\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n");
  for (int s = 0; s < 3; ++s) {
    const Series& series = kSeries[s];
    add(std::string("<g id=\"curve-") + series.name + "\" fill=\"none\" stroke=\"" + series.colour +
        "\" stroke-width=\"2\" stroke-linejoin=\"round\"" +
        (*series.dash ? std::string(" stroke-dasharray=\"") + series.dash + "\"" : std::string()) + ">\n");
    std::string run;
    std::size_t run_points = 0;
    double last_x = 0, last_y = 0;
    auto end_run = [&]() {
      if (run_points == 1) {
        add("<circle cx=\"" + Num(last_x) + "\" cy=\"" + Num(last_y) + "\" r=\"2.5\" fill=\"" +
            series.colour + "\" stroke=\"none\"/>\n");
      } else if (run_points > 1) {
        add("<polyline points=\"" + run + "\"/>\n");
      }
      run.clear();
      run_points = 0;
    };
    for (const PlotPoint& p : points) {
      const auto& v = p.*series.value;
      if (!v || p.fault) {
        end_run();
        continue;
      }
      last_x = px(p.x);
      last_y = py(*v);
      if (run_points > 0) run += ' ';
      run += Num(last_x) + "," + Num(last_y);
      ++run_points;
    }
    end_run();
    add("</g>\n");
  }
  if (any_fault) {
    add("<g id=\"faults\" stroke=\"#c0392b\" stroke-width=\"1.5\">\n");
    for (const PlotPoint& p : points) {
      if (!p.fault) continue;
      double x = px(p.x);
      add("<line x1=\"" + Num(x - 4) + "\" y1=\"" + Num(kBottom - 12) + "\" x2=\"" + Num(x + 4) + "\" y2=\"" +
          Num(kBottom - 4) + "\"/><line x1=\"" + Num(x - 4) + "\" y1=\"" + Num(kBottom - 4) + "\" x2=\"" +
          Num(x + 4) + "\" y2=\"" + Num(kBottom - 12) + "\"/>\n");
    }
    add("</g>\n");
  }
  add("</g>\n");

  // The legend, top right inside the frame.
  struct Entry {
    std::string label, colour, dash;
    bool cross;
  };
  std::vector<Entry> entries;
  for (int s = 0; s < 3; ++s) {
    if (s == 0 || has[s]) entries.push_back({kSeries[s].legend, kSeries[s].colour, kSeries[s].dash, false});
  }
  entries.push_back({"250 В — предел для кабеля без оболочки и брони", "#c0392b", "6 4", false});
  if (any_fault) entries.push_back({"расчёт завершён ошибкой", "#c0392b", "", true});
  // The legend below the axis label, in two columns: it never hides a curve.
  const double column_width = (kRight - kLeft) / 2;
  add("<g id=\"legend\" font-size=\"12\">\n");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const double lx = kLeft + column_width * static_cast<double>(i % 2);
    const double y = legend_top + 20.0 * static_cast<double>(i / 2);
    if (e.cross) {
      add("<g stroke=\"" + e.colour + "\" stroke-width=\"1.5\"><line x1=\"" + Num(lx + 20) + "\" y1=\"" +
          Num(y - 8) + "\" x2=\"" + Num(lx + 28) + "\" y2=\"" + Num(y) + "\"/><line x1=\"" + Num(lx + 20) +
          "\" y1=\"" + Num(y) + "\" x2=\"" + Num(lx + 28) + "\" y2=\"" + Num(y - 8) + "\"/></g>\n");
    } else {
      add("<line x1=\"" + Num(lx + 10) + "\" y1=\"" + Num(y - 4) + "\" x2=\"" + Num(lx + 38) + "\" y2=\"" +
          Num(y - 4) + "\" stroke=\"" + e.colour + "\" stroke-width=\"2\"" +
          (e.dash.empty() ? std::string() : " stroke-dasharray=\"" + e.dash + "\"") + "/>\n");
    }
    add("<text x=\"" + Num(lx + 46) + "\" y=\"" + Num(y) + "\">" + Escape(e.label) + "</text>\n");
  }
  add("</g>\n");
  add("</svg>\n");
  return svg;
}

}  // namespace studies
