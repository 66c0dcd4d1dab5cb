#include "plot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace studies {
namespace {

TEST(Ticks, RoundStepsThatCoverTheRange) {
  struct Case {
    double lo, hi;
    int target;
    std::vector<std::string> labels;
    char decimal;
  };
  const Case cases[] = {
      {10, 1000, 8, {"0", "200", "400", "600", "800", "1000"}, '.'},
      {0, 780, 7, {"0", "200", "400", "600", "800"}, '.'},
      {0, 0.05, 6, {"0", "0,01", "0,02", "0,03", "0,04", "0,05"}, ','},
      {-120, 250, 6, {"-200", "-100", "0", "100", "200", "300"}, '.'},
      {1, 1, 4, {"0.9", "1", "1.1"}, '.'},  // one value: a range around it
      {0, 1.2e6, 6, {"0", "200000", "400000", "600000", "800000", "1000000", "1200000"}, '.'},
      {0.001, 0.0035, 5, {"0.001", "0.0015", "0.002", "0.0025", "0.003", "0.0035"}, '.'},
  };
  for (const Case& c : cases) {
    Ticks t = RoundTicks(c.lo, c.hi, c.target);
    std::vector<std::string> labels;
    for (long k = t.first; k <= t.last; ++k) labels.push_back(t.Label(k, c.decimal));
    EXPECT_EQ(labels, c.labels) << c.lo << " " << c.hi;
    EXPECT_LE(t.lo(), c.lo);
    EXPECT_GE(t.hi(), c.hi);
  }
}

TEST(Ticks, LogarithmicAxesAtTheDecades) {
  struct Case {
    double lo, hi;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {0.001, 0.1, {"0.001", "0.002", "0.005", "0.01", "0.02", "0.05", "0.1"}},
      {0.0015, 0.08, {"0.001", "0.002", "0.005", "0.01", "0.02", "0.05", "0.1"}},
      {3, 3, {"1", "2", "5", "10"}},
      {1, 1e6, {"1", "10", "100", "1000", "10000", "100000", "1000000"}},  // no room between
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const LogTick& t : LogTicks(c.lo, c.hi, '.')) labels.push_back(t.label);
    EXPECT_EQ(labels, c.labels) << c.lo << " " << c.hi;
  }
  EXPECT_EQ(LogTicks(0.01, 0.1, ',').front().label, "0,01");
}

// Runs a command through the shell; its standard output and exit status.
struct ShellRun {
  int status;
  std::string out;
};
ShellRun Shell(const std::string& command) {
  ShellRun r{-1, {}};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class PlotFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/plot_test.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
  }
  void TearDown() override { Shell("rm -rf '" + dir_ + "'"); }

  std::string Write(const std::string& svg) {
    std::string path = dir_ + "/plot.svg";
    std::ofstream(path) << svg;
    return path;
  }
  // One XPath value of the file (local names: the elements are in the SVG namespace).
  std::string XPath(const std::string& path, const std::string& expr) {
    ShellRun r = Shell("xmllint --xpath '" + expr + "' '" + path + "' 2>&1");
    if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  std::string dir_;
};

// A sweep-like study: U falls with x, crosses 250, one faulty row in the middle.
std::vector<PlotPoint> Falling() {
  std::vector<PlotPoint> points;
  for (int i = 0; i < 12; ++i) {
    PlotPoint p;
    p.x = 50.0 * (i + 1);
    if (i == 5) {
      p.fault = true;
    } else {
      float u = 900.0f / static_cast<float>(i + 1);
      p.values[0] = u;
      if (u >= 250) {
        p.values[1] = u * 0.7f;
        p.values[2] = u * 0.3f;
      }
    }
    points.push_back(p);
  }
  return points;
}

// The load mode's voltages against their limit.
PlotText VoltagesText() {
  PlotText text;
  text.title = "Опасное напряжение, режим нагрузки";
  text.subtitle = "S = 0.01 См/м, R = 10 км";
  text.x_label = "Ширина сближения А, м";
  text.y_label = "Опасное напряжение, В";
  text.curves = {{"U", "U — кабель без металлической оболочки и брони", 0, 0, 0, 0},
                 {"U1", "U1 — в металлической оболочке без брони", 1, 0, 1, 1},
                 {"U2", "U2 — в металлической оболочке с броней", 2, 0, 2, 2}};
  text.limit = 250;
  text.limit_legend = "250 В — предел для кабеля без оболочки и брони";
  return text;
}
const PlotText kText = VoltagesText();

TEST_F(PlotFile, IsWellFormedSvgWithCurvesGapsThresholdAndLabels) {
  std::string path = Write(RenderPlot(Falling(), kText));
  ASSERT_EQ(Shell("xmllint --noout '" + path + "' 2>&1").out, "");

  auto count = [&](const std::string& expr) { return XPath(path, "count(" + expr + ")"); };
  // U: rows 1-5, the fault, rows 7-12: two pieces.
  EXPECT_EQ(count("//*[@id=\"curve-U\"]/*[local-name()=\"polyline\"]"), "2");
  // U1 and U2 exist for U >= 250 only: rows 1-3 (900, 450, 300), one piece each.
  EXPECT_EQ(count("//*[@id=\"curve-U1\"]/*[local-name()=\"polyline\"]"), "1");
  EXPECT_EQ(count("//*[@id=\"curve-U2\"]/*[local-name()=\"polyline\"]"), "1");
  EXPECT_EQ(XPath(path, "string(//*[@id=\"curve-U1\"]/*[local-name()=\"polyline\"]/@points)").find(' ') !=
                std::string::npos,
            true);
  // The 250 V line is horizontal and lies between the y ticks 200 and 400, a
  // quarter of the way up (labels stand 4 pixels below their line).
  double y = std::stod(XPath(path, "string(//*[@id=\"threshold\"]/@y1)"));
  EXPECT_EQ(XPath(path, "string(//*[@id=\"threshold\"]/@y1)"),
            XPath(path, "string(//*[@id=\"threshold\"]/@y2)"));
  double y200 = std::stod(XPath(path, "string(//*[@id=\"y-ticks\"]/*[text()=\"200\"]/@y)")) - 4;
  double y400 = std::stod(XPath(path, "string(//*[@id=\"y-ticks\"]/*[text()=\"400\"]/@y)")) - 4;
  EXPECT_NEAR(y, y200 + (y400 - y200) / 4, 0.02);
  EXPECT_EQ(count("//*[@id=\"y-ticks\"]/*[text()=\"0\" or text()=\"1000\"]"), "2");
  EXPECT_EQ(count("//*[@id=\"x-ticks\"]/*[text()=\"0\" or text()=\"600\"]"), "2");
  EXPECT_EQ(XPath(path, "string(//*[@id=\"x-label\"])"), "Ширина сближения А, м");
  EXPECT_EQ(XPath(path, "string(//*[@id=\"y-label\"])"), "Опасное напряжение, В");
  EXPECT_EQ(XPath(path, "string(//*[@id=\"title\"])"), kText.title);
  EXPECT_EQ(count("//*[@id=\"faults\"]/*[local-name()=\"line\"]"), "2") << "one cross for the faulty row";
  std::string legend = XPath(path, "string(//*[@id=\"legend\"])");
  for (const char* entry :
       {"U — кабель без металлической оболочки и брони", "U1 — в металлической оболочке без брони",
        "U2 — в металлической оболочке с броней", "250 В", "расчёт завершён ошибкой"}) {
    EXPECT_NE(legend.find(entry), std::string::npos) << entry;
  }
}

TEST_F(PlotFile, RendersToPng) {
  std::string path = Write(RenderPlot(Falling(), kText));
  std::string png = dir_ + "/plot.png";
  ShellRun r = Shell("rsvg-convert -o '" + png + "' '" + path + "' 2>&1; echo $?");
  EXPECT_EQ(r.out, "0\n");
  std::ifstream in(png, std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
  // 900 pixels wide, and high enough for three rows of legend under the axis.
  std::string ihdr(16, '\0');
  in.read(ihdr.data(), 16);
  EXPECT_EQ(static_cast<unsigned char>(ihdr[10]) * 256 + static_cast<unsigned char>(ihdr[11]), 900);
  EXPECT_EQ(static_cast<unsigned char>(ihdr[14]) * 256 + static_cast<unsigned char>(ihdr[15]), 614);
}

TEST_F(PlotFile, LoneValuesAreDotsAndAbsentCurvesHaveNoLegend) {
  std::vector<PlotPoint> points(5);
  for (int i = 0; i < 5; ++i) points[i].x = i;
  points[0].values[0] = 100;
  points[2].values[0] = 120;  // between two faults: a dot
  points[1].fault = points[3].fault = true;
  points[4].values[0] = 90;
  std::string path = Write(RenderPlot(points, kText));
  EXPECT_EQ(XPath(path, "count(//*[@id=\"curve-U\"]/*[local-name()=\"circle\"])"), "3");
  EXPECT_EQ(XPath(path, "count(//*[@id=\"curve-U1\"]/*)"), "0");
  EXPECT_EQ(XPath(path, "string(//*[@id=\"legend\"])").find("U1"), std::string::npos);
}

TEST_F(PlotFile, PointsFollowXAndEscapedText) {
  std::vector<PlotPoint> points(3);
  points[0].x = 30, points[0].values[0] = 3;
  points[1].x = 10, points[1].values[0] = 1;
  points[2].x = 20, points[2].values[0] = 2;
  PlotText text = kText;
  text.subtitle = "таблица <a&b>.csv";
  std::string path = Write(RenderPlot(points, text));
  ASSERT_EQ(Shell("xmllint --noout '" + path + "' 2>&1").out, "");
  EXPECT_EQ(XPath(path, "string(//*[@id=\"subtitle\"])"), "таблица <a&b>.csv");
  std::string pts = XPath(path, "string(//*[@id=\"curve-U\"]/*[local-name()=\"polyline\"]/@points)");
  // x grows from one point to the next.
  double last = -1;
  std::size_t pos = 0;
  while (pos < pts.size()) {
    double x = std::stod(pts.substr(pos));
    EXPECT_GT(x, last) << pts;
    last = x;
    pos = pts.find(' ', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
}

// The pixels of a PNG as rsvg-convert writes it (8-bit RGB or RGBA), row by row;
// empty when it is not such a file.
struct Pixels {
  std::uint32_t width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> rgb;  // width × height × channels
};
Pixels ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&file](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(file[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + 2])) << 8 |
           static_cast<unsigned char>(file[at + 3]);
  };
  Pixels px;
  std::string packed;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = u32(at);
    const std::string type = file.substr(at + 4, 4);
    if (type == "IHDR") {
      px.width = u32(at + 8), px.height = u32(at + 12);
      const int colour = file[at + 17];
      if (file[at + 16] != 8 || (colour != 2 && colour != 6)) return {};
      px.channels = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      packed += file.substr(at + 8, length);
    }
    at += 12 + length;
  }
  const std::size_t stride = std::size_t{px.width} * px.channels;
  std::vector<std::uint8_t> raw((stride + 1) * px.height);
  uLongf size = raw.size();
  if (px.channels == 0 ||
      uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
      size != raw.size())
    return {};
  px.rgb.assign(stride * px.height, 0);
  for (std::size_t y = 0; y < px.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* line = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &px.rgb[y * stride];
    const std::uint8_t* up = y > 0 ? out - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= px.channels ? out[i - px.channels] : 0, b = up ? up[i] : 0,
                c = up && i >= px.channels ? up[i - px.channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
      }
      out[i] = static_cast<std::uint8_t>(line[i] + predicted);
    }
  }
  return px;
}

// A table of sections along a line: x a post rising down the rows, the voltage
// jumping from row to row, U1 and U2 only where U reaches 250: in almost every
// row the two break, into thousands of stretches of a point or two in each pixel
// column, which the picture draws as the few bands they cover.
TEST_F(PlotFile, StretchesInsideAColumnMergedLookTheSame) {
  std::vector<PlotPoint> points;
  for (int i = 0; i < 200000; ++i) {
    PlotPoint p;
    p.x = i;
    const float a = static_cast<float>(10 + (i * 7) % 990), r = static_cast<float>(5 + (i % 4) * 5);
    const float u = 40.0f * r * 1000.0f / (a + 100.0f) * (1.0f + 0.1f * static_cast<float>(i % 3));
    p.values[0] = u;
    if (u >= 250) p.values[1] = u * 0.6f, p.values[2] = u * 0.25f;
    points.push_back(p);
  }
  struct Case {
    const char* what;
    bool dashed;  // U1 and U2 as the program draws them; else solid
    bool log_y;
  };
  const Case cases[] = {{"solid", false, false}, {"logarithmic", false, true}, {"dashed", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlotText text = kText;
    text.log_y = c.log_y;
    text.whole_x = true;
    if (!c.dashed) {
      for (PlotCurve& curve : text.curves) curve.dash = 0;
    }
    const std::string merged = RenderPlot(points, text);
    text.merge_columns = false;
    const std::string each = RenderPlot(points, text);
    EXPECT_LT(merged.size(), 600u * 1024);
    EXPECT_GT(each.size(), 3 * merged.size());
    std::ofstream(dir_ + "/merged.svg") << merged;
    std::ofstream(dir_ + "/each.svg") << each;
    ASSERT_EQ(Shell("cd '" + dir_ +
                    "' && rsvg-convert -o merged.png merged.svg && rsvg-convert -o each.png each.svg 2>&1")
                  .status,
              0);
    const Pixels a = ReadPng(dir_ + "/merged.png"), b = ReadPng(dir_ + "/each.png");
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    ASSERT_GT(a.rgb.size(), 0u);
    // Pixels whose colour differs by more than antialiasing's shades, and the
    // pixels of the curves' area.
    std::size_t differ = 0, painted = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += a.channels) {
      int most = 0;
      for (std::size_t k = 0; k < 3; ++k) most = std::max(most, std::abs(a.rgb[i + k] - b.rgb[i + k]));
      differ += most > 64;
      painted += b.rgb[i] != 255 || b.rgb[i + 1] != 255 || b.rgb[i + 2] != 255;
    }
    // Merged by the pixels the pieces cover, to a quarter of a pixel across:
    // what differs is antialiasing at the bands' ends. Only the bands of dashed
    // lines are solid where the dashes of a few left gaps.
    EXPECT_LT(differ, painted / (c.dashed ? 50 : 250)) << painted;
  }
}

// Points reduced as they come, each family in the order of x or against it, draw what every
// point kept and sorted draws: faults, gaps, lone points, values at or below 0 on
// a logarithmic axis, rows of equal x and equal values.
TEST(PlotPoints, ReducedAsTheyComeIsThePictureOfEveryPoint) {
  struct Case {
    bool log_x, log_y;
    std::size_t families;
    int rows;
    double x_step;  // a family's x grows (or falls) by up to this; 0 gives rows of equal x
    int breaks;     // one row in so many has a fault or lacks a value
    bool falling;
  };
  const Case cases[] = {
      {false, false, 1, 20000, 0.01, 0, false}, {false, false, 3, 20000, 0.05, 50, false},
      {true, true, 2, 20000, 0.2, 30, false},   {false, false, 1, 5000, 0, 7, false},
      {true, false, 4, 3000, 1.5, 3, false},    {false, true, 1, 1, 1, 0, false},
      {false, false, 1, 20000, 0.01, 0, true},  {false, false, 3, 20000, 0.05, 5, true},
      {true, true, 2, 20000, 0.2, 30, true},    {false, false, 2, 5000, 0, 3, true},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    PlotText text = kText;
    text.log_x = c.log_x, text.log_y = c.log_y;
    text.whole_x = !c.log_x && c.x_step == 1;
    std::vector<std::string> families;
    for (std::size_t f = 0; f < c.families; ++f) families.push_back(std::to_string(f));
    if (c.families > 1) {
      std::vector<PlotCurve> curves;
      for (std::size_t f = 0; f < c.families; ++f) {
        for (const PlotCurve& curve : kText.curves)
          curves.push_back({curve.name + std::to_string(f), curve.legend, curve.value, f, f, curve.value});
      }
      text.curves = curves;
    }
    // The families' rows interleaved at random, each family's x growing.
    std::vector<double> x(c.families, c.falling ? 3.0 + c.x_step * c.rows / 2 : c.log_x ? -2.0 : 3.0);
    std::vector<PlotPoint> points;
    XRange range;
    for (int i = 0; i < c.rows; ++i) {
      PlotPoint p;
      p.family = rng() % c.families;
      p.x = x[p.family] += (c.falling ? -c.x_step : c.x_step) * (rng() % 4) / 3;
      const bool broken = c.breaks > 0 && rng() % c.breaks == 0;
      p.fault = broken && rng() % 2 == 0;
      // Few distinct values: equal ones within a column.
      const float u = static_cast<float>(static_cast<int>(rng() % 64) - 8) * 25.0f;
      if (!(broken && !p.fault)) p.values[0] = u;
      if (u >= 250) p.values[1] = u * 0.7f, p.values[2] = u * 0.3f;
      range.Add(p.x, c.log_x);
      points.push_back(p);
    }
    PlotPoints reduced(text, range, c.falling);
    for (const PlotPoint& p : points) reduced.Add(p);
    const std::string svg = std::move(reduced).Render(text);
    const std::string full = RenderPlot(points, text);
    const std::size_t differ =
        std::mismatch(svg.begin(), svg.end(), full.begin(), full.end()).first - svg.begin();
    EXPECT_EQ(svg.size(), full.size());
    EXPECT_EQ(differ, svg.size()) << "reduced as they came: " << svg.substr(differ, 120)
                                  << "\nevery point: " << full.substr(std::min(differ, full.size()), 120);
    if (c.breaks == 0 && c.families == 1) {
      // U unbroken: one polyline, at most four points a pixel column.
      const std::size_t u = svg.find("<g id=\"curve-U\""), end = svg.find("</g>", u);
      EXPECT_EQ(std::count(svg.begin() + u, svg.begin() + end, '\n'), 2) << "one polyline, or one dot";
      EXPECT_LT(std::count(svg.begin() + u, svg.begin() + end, ','), 4 * 800);
    }
  }
}

}  // namespace
}  // namespace studies
