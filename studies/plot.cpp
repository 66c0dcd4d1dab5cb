#include "plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>

#include "sweep.h"

namespace studies {
namespace {

// The picture, in pixels.
constexpr double kWidth = 900;
constexpr double kLeft = 90, kRight = 870, kTop = 78, kBottom = 486;
constexpr const char* kFont = "DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif";
constexpr const char* kLimitColour = "#c0392b";
constexpr const char* kNoXColour = "#555555";

// How the curves are drawn: a colour and a dash pattern each, taken in turn.
struct Style {
  const char* colour;
  const char* dash;  // stroke-dasharray, or empty
};
constexpr const char* kColours[] = {"#1f4e9c", "#d9711c", "#2e8b3a", "#8e44ad",
                                    "#b8860b", "#17a2b8", "#5d4037", "#e84393"};
constexpr const char* kDashes[] = {"", "9 4", "3 3", "12 3 3 3"};
Style StyleOf(const PlotCurve& c) {
  return {kColours[c.colour % std::size(kColours)], kDashes[c.dash % std::size(kDashes)]};
}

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

// A coordinate with at most two decimals, exact and whatever the locale.
std::string Num(double v) {
  char b[400];
  std::string s(b, std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 2).ptr);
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

std::vector<LogTick> LogTicks(double lo, double hi, char decimal) {
  auto e0 = static_cast<int>(std::floor(std::log10(lo) + 1e-6));
  auto e1 = static_cast<int>(std::ceil(std::log10(hi) - 1e-6));
  if (e1 <= e0) e1 = e0 + 1;
  const bool between = e1 - e0 <= 4;
  std::vector<LogTick> ticks;
  for (int e = e0; e <= e1; ++e) {
    for (int m : {1, 2, 5}) {
      if (m != 1 && (!between || e == e1)) continue;
      std::string label = DecimalText({m, e});
      for (char& ch : label) {
        if (ch == '.') ch = decimal;
      }
      ticks.push_back({m * std::pow(10.0, e), label});
    }
  }
  return ticks;
}

namespace {

// One axis: its ticks and where a value lies along it, from 0 to 1.
struct Axis {
  bool log = false;
  double lo = 0, hi = 1;  // the ends of the axis
  std::vector<LogTick> ticks;
  double At(double v) const {
    return log ? (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) : (v - lo) / (hi - lo);
  }
};

Axis LinearAxis(double lo, double hi, int target_count, char decimal, bool whole = false) {
  Ticks t = RoundTicks(lo, hi, target_count);
  if (whole && t.exponent < 0) {
    // Counts step by one at least.
    t.mantissa = 1;
    t.exponent = 0;
    t.first = static_cast<long>(std::floor(lo));
    t.last = std::max(static_cast<long>(std::ceil(hi)), t.first + 1);
  }
  Axis a;
  a.lo = t.lo();
  a.hi = t.hi();
  for (long k = t.first; k <= t.last; ++k) a.ticks.push_back({t.Value(k), t.Label(k, decimal)});
  return a;
}

Axis LogAxis(double lo, double hi, char decimal) {
  Axis a;
  a.log = true;
  if (!(lo > 0)) lo = 1, hi = std::max(hi, 10.0);
  a.ticks = LogTicks(lo, hi, decimal);
  a.lo = a.ticks.front().value;
  a.hi = a.ticks.back().value;
  return a;
}

// The picture's scales and extent, from the points.
struct Frame {
  Axis x, y;
  double height = 0;
  double legend_top = 0;
  std::vector<bool> has;  // which curves have a value somewhere
  bool any_fault = false;
  double px(double v) const { return kLeft + x.At(v) * (kRight - kLeft); }
  double py(double v) const { return kBottom - y.At(v) * (kBottom - kTop); }
};

// The legend's entries: the first curve, the others that have a value, the limit
// and the fault's cross.
struct Entry {
  std::string label, colour, dash;
  bool cross;
};
std::vector<Entry> LegendEntries(const PlotText& text, const Frame& f) {
  std::vector<Entry> entries;
  for (std::size_t c = 0; c < text.curves.size(); ++c) {
    const Style style = StyleOf(text.curves[c]);
    if (c == 0 || f.has[c]) entries.push_back({text.curves[c].legend, style.colour, style.dash, false});
  }
  if (text.limit) entries.push_back({text.limit_legend, kLimitColour, "6 4", false});
  if (f.any_fault) entries.push_back({"расчёт завершён ошибкой", kLimitColour, "", true});
  if (text.without_x > 0) {
    entries.push_back(
        {"строк без числа по горизонтальной оси: " + std::to_string(text.without_x), kNoXColour, "", true});
  }
  return entries;
}

Axis XAxis(const XRange& range, bool log_x, bool whole_x, char decimal) {
  return log_x ? LogAxis(range.lo, range.hi, decimal) : LinearAxis(range.lo, range.hi, 8, decimal, whole_x);
}

}  // namespace

void XRange::Add(double x, bool log_x) {
  if (log_x && !(x > 0)) return;
  lo = any ? std::min(lo, x) : x;
  hi = any ? std::max(hi, x) : x;
  any = true;
}

namespace {

// One point of a curve, in the units of its axes.
struct Datum {
  double x;
  float v;
};

// The points of a stretch in one pixel column, reduced to the first, the lowest,
// the highest and the last, in their order: the line through them is drawn as the
// line through all of them. The extremes are those of the values, which the
// vertical axis keeps in their order: known before the axis is.
struct Chunk {
  double column = 0;
  std::array<Datum, 4> p{};
  std::uint8_t n = 0;           // p[0] the first, p[n - 1] the last
  std::uint8_t lo = 0, hi = 0;  // the lowest and the highest, the first of equal ones
  // Not points but the place of the merged stretches of a column: that column's
  // entry in CurvePoints::pools.
  std::uint32_t pool = kNoPool;
  static constexpr std::uint32_t kNoPool = UINT32_MAX;
  bool points() const { return pool == kNoPool; }
};

Chunk Single(double column, Datum d) { return {column, {d}, 1, 0, 0}; }

// The chunk of `a`'s points followed by `b`'s, in one column and one stretch: the
// reduction of a stretch taken in any pieces is that of the whole.
Chunk Joined(const Chunk& a, const Chunk& b) {
  const bool lo_in_a = a.p[a.lo].v <= b.p[b.lo].v, hi_in_a = a.p[a.hi].v >= b.p[b.hi].v;
  Chunk c;
  c.column = a.column;
  auto keep = [&c](const Datum& d, bool lo, bool hi) {
    if (lo) c.lo = c.n;
    if (hi) c.hi = c.n;
    c.p[c.n++] = d;
  };
  for (std::uint8_t i = 0; i < a.n; ++i) {
    const bool lo = lo_in_a && i == a.lo, hi = hi_in_a && i == a.hi;
    if (i == 0 || lo || hi) keep(a.p[i], lo, hi);
  }
  for (std::uint8_t i = 0; i < b.n; ++i) {
    const bool lo = !lo_in_a && i == b.lo, hi = !hi_in_a && i == b.hi;
    if (i + 1 == b.n || lo || hi) keep(b.p[i], lo, hi);
  }
  return c;
}

// A curve's points as chunks, a break (none) wherever the curve is broken.
using Chunks = std::vector<std::optional<Chunk>>;

// Adds `next` after the chunks in `order`, joined to the last one when they are of
// one column and stretch; a break after a break is none.
void Append(Chunks& order, const std::optional<Chunk>& next) {
  if (!next && !order.empty() && !order.back()) return;
  if (!order.empty() && order.back() && next && order.back()->column == next->column &&
      order.back()->points()) {
    order.back() = Joined(*order.back(), *next);
  } else {
    order.push_back(next);
  }
}
// The same before the first of chunks stored backwards: the first is the back.
void Prepend(Chunks& reversed, const std::optional<Chunk>& before) {
  if (!reversed.empty() && !reversed.back() && !before) return;
  if (!reversed.empty() && reversed.back() && before && reversed.back()->column == before->column &&
      reversed.back()->points()) {
    reversed.back() = Joined(*before, *reversed.back());
  } else {
    reversed.push_back(before);
  }
}

// A stretch that lies wholly inside one pixel column, or several such merged, by
// the extent of their values (in the units of the vertical axis: logarithms on a
// logarithmic one). Lone points and lines are kept apart: they are drawn in
// widths of their own.
struct Piece {
  double lo = 0, hi = 0;      // the extent of the values
  double x_lo = 0, x_hi = 0;  // of the points' x
  bool dot = false;           // lone points
  std::uint8_t slot = 0;      // which quarter of the column: pieces of one merge
  std::uint32_t stretches = 0;
  Chunk one;  // the stretch itself while it is alone
};

// Where a value lies across the picture, in pixels.
double PixelX(const Axis& x, double v) { return kLeft + x.At(v) * (kRight - kLeft); }

// Merged pieces are drawn at their points' place across the column, to a quarter
// of a pixel: so they cover what the pieces do, not the column's whole width.
constexpr int kSlots = 4;

Piece PieceOf(const Chunk& c, const Axis& x, bool log_y) {
  auto at = [log_y](float v) { return log_y ? std::log10(static_cast<double>(v)) : static_cast<double>(v); };
  Piece piece{at(c.p[c.lo].v), at(c.p[c.hi].v), c.p[0].x, c.p[0].x, c.n == 1, 0, 1, c};
  for (std::uint8_t i = 1; i < c.n; ++i) {
    piece.x_lo = std::min(piece.x_lo, c.p[i].x), piece.x_hi = std::max(piece.x_hi, c.p[i].x);
  }
  const double across = (PixelX(x, piece.x_lo) + PixelX(x, piece.x_hi)) / 2 - c.column;
  piece.slot = static_cast<std::uint8_t>(std::clamp(static_cast<int>(across * kSlots), 0, kSlots - 1));
  return piece;
}

// Pieces merge when their extents lie no further apart than these, in pixels: a
// lone point's disc (5 px across) covers the space between two centres 1 px
// apart, and half a pixel at the end of a 2 px line is within its antialiasing.
constexpr double kDotJoin = 1.0, kLineJoin = 0.5;
constexpr double kDotWidth = 5;

// Adds `piece` to `pieces`, merged with those of its kind that lie within `dots`
// of it (for lines in proportion), and those with each other.
void Merge(std::vector<Piece>& pieces, Piece piece, double dots) {
  const double within = piece.dot ? dots : dots * kLineJoin / kDotJoin;
  for (auto it = pieces.begin(); it != pieces.end();) {
    if (it->dot == piece.dot && it->slot == piece.slot && it->lo - piece.hi <= within &&
        piece.lo - it->hi <= within) {
      piece.lo = std::min(piece.lo, it->lo), piece.hi = std::max(piece.hi, it->hi);
      piece.x_lo = std::min(piece.x_lo, it->x_lo), piece.x_hi = std::max(piece.x_hi, it->x_hi);
      piece.stretches += it->stretches;
      pieces.erase(it);
      it = pieces.begin();  // the wider piece may reach others now
    } else {
      ++it;
    }
  }
  pieces.push_back(piece);
}

// The stretches wholly inside one pixel column, once there are two of them; they
// are drawn where the first of them stood, at `at` in the curve's chunks.
struct Pool {
  double column = 0;
  std::size_t at = 0;
  std::vector<Piece> pieces;  // none while the stretch at `at` is the only one
};

// One result of one family: its stretches reduced, and the ends of its values.
struct CurvePoints {
  // In the order drawn; while points come against the order of x, backwards, each
  // run of equal x gathered first in `group`, in its own order.
  Chunks chunks, group;
  std::vector<Pool> pools;  // in the order of their columns
  bool has = false;         // a value somewhere (drawn or not)
  double lo = 0, hi = 0;    // the least and greatest of them
  void Count(double v) {
    lo = has ? std::min(lo, v) : v;
    hi = has ? std::max(hi, v) : v;
    has = true;
  }
  // Adds `next` to the chunks, in the order of x or against it. A stretch that
  // proves to lie wholly inside a column where another one does goes to that
  // column's pool, merged there with those within `dots` of it.
  void Add(const std::optional<Chunk>& next, bool backwards, double dots, const Axis& x, bool log_y) {
    // A break after a stretch of one chunk that came after a break, or at the
    // curve's end: the stretch lies inside its column.
    const std::size_t n = chunks.size();
    if (dots >= 0 && !next && n > 0 && chunks.back() && chunks.back()->points() &&
        (n == 1 || !chunks[n - 2])) {
      const Chunk inner = *chunks.back();
      if (pools.empty() || pools.back().column != inner.column) {
        pools.push_back({inner.column, n - 1, {}});
      } else {
        Pool& pool = pools.back();
        if (pool.pieces.empty()) {
          pool.pieces.push_back(PieceOf(*chunks[pool.at], x, log_y));
          chunks[pool.at]->pool = static_cast<std::uint32_t>(pools.size() - 1);
        }
        Merge(pool.pieces, PieceOf(inner, x, log_y), dots);
        chunks.pop_back();  // a break is the last now: the new break is none
      }
    }
    if (backwards) {
      Prepend(chunks, next);
    } else {
      Append(chunks, next);
    }
  }
  void EndGroup(double dots, const Axis& x, bool log_y) {
    for (auto it = group.rbegin(); it != group.rend(); ++it) Add(*it, true, dots, x, log_y);
    group.clear();
  }
  // How far apart (in the units of `Piece`) two dots may lie to merge: the axis
  // to come spans at least the values so far, so a pixel is at most this much.
  double Dots(bool log_y) const {
    if (!has) return 0;
    const double span = log_y ? std::log10(hi) - std::log10(lo) : std::max(hi, 0.0) - std::min(lo, 0.0);
    return kDotJoin * span / (kBottom - kTop);
  }
};

// Every point of a plot until it is drawn, packed: a point keeps the values that
// the curves draw, which of them it has, its family and its fault.
class KeptPoints {
 public:
  explicit KeptPoints(std::size_t values) : values_(values) {}
  void Add(const PlotPoint& p) {
    x_.push_back(p.x);
    std::uint8_t has = 0;
    for (std::size_t c = 0; c < values_; ++c) {
      if (p.values[c]) has |= static_cast<std::uint8_t>(1u << c);
      v_.push_back(p.values[c].value_or(0.0f));
    }
    has_.push_back(has);
    family_.push_back(static_cast<std::uint16_t>((p.family & 0x7FFF) | (p.fault ? 0x8000 : 0)));
  }
  PlotPoint At(std::size_t i) const {
    PlotPoint p;
    p.x = x_[i];
    for (std::size_t c = 0; c < values_; ++c) {
      if (has_[i] & (1u << c)) p.values[c] = v_[i * values_ + c];
    }
    p.family = family_[i] & 0x7FFF;
    p.fault = (family_[i] & 0x8000) != 0;
    return p;
  }
  const std::vector<double>& x() const { return x_; }

 private:
  std::size_t values_;
  std::vector<double> x_;
  std::vector<float> v_;  // values_ of each point
  std::vector<std::uint8_t> has_;
  std::vector<std::uint16_t> family_;  // with the fault in the top bit
};

// Every point of a plot until it is drawn, in an unnamed temporary file that the
// system removes however the program ends, packed as KeptPoints packs them. Of
// the points only the ends of x and whether each family's x grow or fall are
// kept in memory: when they only grow or only fall, the points are read back in
// their order and reduced as they come.
class SpilledPoints {
 public:
  explicit SpilledPoints(std::size_t values) : values_(values), file_(std::tmpfile()) {}
  SpilledPoints(const SpilledPoints&) = delete;
  SpilledPoints& operator=(const SpilledPoints&) = delete;
  ~SpilledPoints() {
    if (file_) std::fclose(file_);
  }
  bool open() const { return file_ != nullptr; }
  // False when the file takes no more: the points so far are still there to read.
  bool Add(const PlotPoint& p, bool log_x) {
    unsigned char record[kMaxRecord];
    std::memcpy(record, &p.x, sizeof p.x);
    std::uint8_t has = 0;
    for (std::size_t c = 0; c < values_; ++c) {
      if (p.values[c]) has |= static_cast<std::uint8_t>(1u << c);
      const float v = p.values[c].value_or(0.0f);
      std::memcpy(record + 11 + 4 * c, &v, 4);
    }
    const auto family = static_cast<std::uint16_t>((p.family & 0x7FFF) | (p.fault ? 0x8000 : 0));
    record[8] = has;
    std::memcpy(record + 9, &family, 2);
    if (std::fwrite(record, Size(), 1, file_) != 1) return false;
    ++count_;
    range.Add(p.x, log_x);
    if (p.family >= last_x_.size()) last_x_.resize(p.family + 1);
    std::optional<double>& last = last_x_[p.family];
    rises |= last && p.x > *last;
    falls |= last && p.x < *last;
    last = p.x;
    return true;
  }
  // Each point from the first, while `to` takes them; false when the file fails.
  template <typename To>
  bool Read(To to) {
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    unsigned char record[kMaxRecord];
    for (std::size_t i = 0; i < count_; ++i) {
      if (std::fread(record, Size(), 1, file_) != 1) return false;
      PlotPoint p;
      std::memcpy(&p.x, record, sizeof p.x);
      std::uint16_t family = 0;
      std::memcpy(&family, record + 9, 2);
      for (std::size_t c = 0; c < values_; ++c) {
        float v = 0;
        std::memcpy(&v, record + 11 + 4 * c, 4);
        if (record[8] & (1u << c)) p.values[c] = v;
      }
      p.family = family & 0x7FFF;
      p.fault = (family & 0x8000) != 0;
      to(p);
    }
    return true;
  }
  XRange range;
  bool rises = false, falls = false;

 private:
  static constexpr std::size_t kMaxRecord = 11 + 4 * kMaxCurves;
  std::size_t Size() const { return 11 + 4 * values_; }
  std::size_t values_;
  std::FILE* file_;
  std::size_t count_ = 0;
  std::vector<std::optional<double>> last_x_;  // of each family
};

}  // namespace

struct PlotPoints::State {
  std::optional<KeptPoints> all;         // every point, without a range, in memory
  std::unique_ptr<SpilledPoints> spill;  // or in a temporary file
  bool log_x = false, log_y = false, whole_x = false;
  bool merge = true;  // stretches inside a pixel column merged
  XRange range;
  Axis x;                                            // for the pixel columns
  bool falling = false;                              // each family's points come in falling x
  std::vector<std::unique_ptr<CurvePoints>> curves;  // of family f and value c at f × kMaxCurves + c
  std::vector<std::optional<double>> group_x;        // falling: each family's last x
  bool any_fault = false;
  std::map<long, double> fault_x;  // per pixel column the least x of a fault: its cross

  double Column(double v) const { return std::floor(PixelX(x, v)); }
  CurvePoints* Find(std::size_t family, std::size_t value) const {
    const std::size_t i = family * kMaxCurves + value;
    return i < curves.size() ? curves[i].get() : nullptr;
  }
  void EndGroups(std::size_t family) {
    for (std::size_t c = 0; c < kMaxCurves; ++c) {
      if (CurvePoints* curve = Find(family, c)) curve->EndGroup(Dots(*curve), x, log_y);
    }
  }
  double Dots(const CurvePoints& curve) const { return merge ? curve.Dots(log_y) : -1; }
  CurvePoints& Make(std::size_t family, std::size_t value) {
    const std::size_t i = family * kMaxCurves + value;
    if (i >= curves.size()) curves.resize(i + 1);
    if (!curves[i]) curves[i] = std::make_unique<CurvePoints>();
    return *curves[i];
  }
};

PlotPoints::PlotPoints(const PlotText& axes, std::optional<XRange> range, bool falling)
    : state_(std::make_unique<State>()) {
  state_->falling = falling;
  state_->log_x = axes.log_x;
  state_->log_y = axes.log_y;
  state_->whole_x = axes.whole_x;
  state_->merge = axes.merge_columns;
  if (!range) {
    std::size_t values = 0;
    for (const PlotCurve& c : axes.curves) values = std::max(values, std::min(c.value + 1, kMaxCurves));
    state_->all.emplace(values);
    state_->spill = std::make_unique<SpilledPoints>(values);
    if (!state_->spill->open()) state_->spill.reset();
    return;
  }
  state_->range = *range;
  state_->x = XAxis(*range, axes.log_x, axes.whole_x, '.');
}
PlotPoints::PlotPoints(PlotPoints&&) noexcept = default;
PlotPoints& PlotPoints::operator=(PlotPoints&&) noexcept = default;
PlotPoints::~PlotPoints() = default;

void PlotPoints::Add(const PlotPoint& p) {
  State& s = *state_;
  if (s.spill && !s.spill->Add(p, s.log_x)) {
    // The file is full: the points so far and the rest in memory.
    s.spill->Read([&s](const PlotPoint& kept) { s.all->Add(kept); });
    s.spill.reset();
  } else if (s.spill) {
    return;
  }
  if (s.all) {
    s.all->Add(p);
    return;
  }
  s.any_fault |= p.fault;
  const bool shows_x = !s.log_x || p.x > 0;
  const double column = shows_x ? s.Column(p.x) : 0;
  if (p.fault && shows_x) {
    auto [at, added] = s.fault_x.emplace(static_cast<long>(column), p.x);
    if (!added) at->second = std::min(at->second, p.x);
  }
  if (s.falling) {
    // A run of equal x is drawn in its own order: gathered, then put before the rest.
    if (p.family >= s.group_x.size()) s.group_x.resize(p.family + 1);
    std::optional<double>& x = s.group_x[p.family];
    if (x && *x != p.x) s.EndGroups(p.family);
    x = p.x;
  }
  for (std::size_t c = 0; c < kMaxCurves; ++c) {
    const std::optional<float>& v = p.values[c];
    const bool shows_y = v && (!s.log_y || *v > 0);
    if (shows_y) s.Make(p.family, c).Count(*v);
    const bool drawn = shows_y && !p.fault && shows_x;
    CurvePoints* curve = drawn ? &s.Make(p.family, c) : s.Find(p.family, c);
    if (!curve) continue;
    const std::optional<Chunk> next = drawn ? std::optional<Chunk>(Single(column, {p.x, *v})) : std::nullopt;
    if (s.falling) {
      Append(curve->group, next);
    } else {
      curve->Add(next, false, s.Dots(*curve), s.x, s.log_y);
    }
  }
}

namespace {

using CurvesOf = std::function<const CurvePoints*(const PlotCurve&)>;

Frame Layout(const XRange& range, const CurvesOf& points_of, bool any_fault, const PlotText& text) {
  Frame f;
  // The limit and, on a linear axis, zero are always in view.
  double ylo = 0, yhi = text.limit ? *text.limit : 0;
  bool any_y = text.limit.has_value();
  if (text.log_y) ylo = yhi;
  f.has.assign(text.curves.size(), false);
  f.any_fault = any_fault;
  for (std::size_t c = 0; c < text.curves.size(); ++c) {
    const CurvePoints* curve = points_of(text.curves[c]);
    if (!curve || !curve->has) continue;
    f.has[c] = true;
    ylo = any_y ? std::min(ylo, curve->lo) : curve->lo;
    yhi = any_y ? std::max(yhi, curve->hi) : curve->hi;
    any_y = true;
  }
  if (!text.log_y) ylo = std::min(ylo, 0.0), yhi = std::max(yhi, 0.0);
  // The legend's rows, below the axis label, decide the height.
  const auto entries_count = static_cast<int>(LegendEntries(text, f).size());
  f.legend_top = kBottom + 72;
  f.height = f.legend_top + 20.0 * ((entries_count + 1) / 2 - 1) + 16;
  f.x = XAxis(range, text.log_x, text.whole_x, text.decimal);
  f.y = text.log_y ? LogAxis(ylo, yhi, text.decimal) : LinearAxis(ylo, yhi * 1.04, 9, text.decimal);
  return f;
}

void AddHead(std::string& svg, const PlotText& text, const Frame& f) {
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(kWidth) + "\" height=\"" + Num(f.height) +
         "\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(f.height) + "\" font-family=\"" + kFont + "\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text id=\"title\" x=\"" + Num(kWidth / 2) +
         "\" y=\"30\" text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\">" + Escape(text.title) +
         "</text>\n";
  svg += "<text id=\"subtitle\" x=\"" + Num(kWidth / 2) +
         "\" y=\"54\" text-anchor=\"middle\" font-size=\"13\" fill=\"#444444\">" + Escape(text.subtitle) +
         "</text>\n";
}

void AddAxes(std::string& svg, const PlotText& text, const Frame& f) {
  svg += "<g id=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (const LogTick& t : f.x.ticks) {
    svg += "<line x1=\"" + Num(f.px(t.value)) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(f.px(t.value)) +
           "\" y2=\"" + Num(kBottom) + "\"/>\n";
  }
  for (const LogTick& t : f.y.ticks) {
    svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(f.py(t.value)) + "\" x2=\"" + Num(kRight) +
           "\" y2=\"" + Num(f.py(t.value)) + "\"/>\n";
  }
  svg += "</g>\n";
  svg += "<g id=\"x-ticks\" font-size=\"12\" text-anchor=\"middle\">\n";
  for (const LogTick& t : f.x.ticks) {
    svg += "<text x=\"" + Num(f.px(t.value)) + "\" y=\"" + Num(kBottom + 20) + "\">" + t.label + "</text>\n";
  }
  svg += "</g>\n";
  svg += "<g id=\"y-ticks\" font-size=\"12\" text-anchor=\"end\">\n";
  for (const LogTick& t : f.y.ticks) {
    svg += "<text x=\"" + Num(kLeft - 8) + "\" y=\"" + Num(f.py(t.value) + 4) + "\">" + t.label + "</text>\n";
  }
  svg += "</g>\n";
  svg += "<rect id=\"frame\" x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" +
         Num(kRight - kLeft) + "\" height=\"" + Num(kBottom - kTop) +
         "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
  svg += "<text id=\"x-label\" x=\"" + Num((kLeft + kRight) / 2) + "\" y=\"" + Num(kBottom + 48) +
         "\" text-anchor=\"middle\" font-size=\"14\">" + Escape(text.x_label) + "</text>\n";
  svg += "<text id=\"y-label\" transform=\"translate(28 " + Num((kTop + kBottom) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\" font-size=\"14\">" + Escape(text.y_label) + "</text>\n";
}

// The pieces of a column as drawn: in pixels (lo the top, hi the bottom), merged
// where they lie within a pixel (dots) or half of one (lines) of each other;
// dots first, then lines, each by its quarter of the column, from the top.
std::vector<Piece> Drawn(std::vector<Piece> pieces, const Frame& f) {
  for (Piece& p : pieces) {
    const double top = f.py(f.y.log ? std::pow(10.0, p.hi) : p.hi);
    const double bottom = f.py(f.y.log ? std::pow(10.0, p.lo) : p.lo);
    p.lo = top, p.hi = bottom;
    p.x_lo = f.px(p.x_lo), p.x_hi = f.px(p.x_hi);
  }
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    return a.dot != b.dot ? a.dot : a.slot != b.slot ? a.slot < b.slot : a.lo < b.lo;
  });
  std::vector<Piece> drawn;
  for (const Piece& p : pieces) {
    if (!drawn.empty() && drawn.back().dot == p.dot && drawn.back().slot == p.slot &&
        p.lo - drawn.back().hi <= (p.dot ? kDotJoin : kLineJoin)) {
      Piece& d = drawn.back();
      d.hi = std::max(d.hi, p.hi);
      d.x_lo = std::min(d.x_lo, p.x_lo), d.x_hi = std::max(d.x_hi, p.x_hi);
      d.stretches += p.stretches;
    } else {
      drawn.push_back(p);
    }
  }
  return drawn;
}

// One curve: a polyline for each stretch, a dot for a lone point.
void AddCurve(std::string& svg, const CurvePoints* points, const PlotCurve& curve, const Frame& f) {
  const Style style = StyleOf(curve);
  svg += "<g id=\"curve-" + curve.name + "\" fill=\"none\" stroke=\"" + style.colour +
         "\" stroke-width=\"2\" stroke-linejoin=\"round\"" +
         (*style.dash ? std::string(" stroke-dasharray=\"") + style.dash + "\"" : std::string()) + ">\n";
  std::string run;
  std::size_t run_points = 0;
  Datum last{};
  auto end_run = [&]() {
    if (run_points == 1) {
      svg += "<circle cx=\"" + Num(f.px(last.x)) + "\" cy=\"" + Num(f.py(last.v)) + "\" r=\"2.5\" fill=\"" +
             style.colour + "\" stroke=\"none\"/>\n";
    } else if (run_points > 1) {
      svg += "<polyline points=\"" + run + "\"/>\n";
    }
    run.clear();
    run_points = 0;
  };
  auto add = [&](const Chunk& chunk) {
    for (std::uint8_t i = 0; i < chunk.n; ++i) {
      last = chunk.p[i];
      if (run_points++ > 0) run += ' ';
      run += Num(f.px(last.x)) + "," + Num(f.py(last.v));
    }
  };
  std::string dots, lines;  // the merged pieces, drawn last
  static const Chunks kNone;
  for (const std::optional<Chunk>& chunk : points ? points->chunks : kNone) {
    if (!chunk) {
      end_run();
    } else if (chunk->points()) {
      add(*chunk);
    } else {
      end_run();
      std::string dot_bands, line_bands;
      for (const Piece& piece : Drawn(points->pools[chunk->pool].pieces, f)) {
        if (piece.stretches == 1 && !piece.dot) {
          add(piece.one);  // a line alone keeps its dashes
          end_run();
          continue;
        }
        // The band the pieces cover, as wide as a dot or a line, solid as the
        // many overlapping are; a dot alone is a band of no length.
        std::string& path = piece.dot ? dot_bands : line_bands;
        path += (path.empty() ? "M" : " M") + Num((piece.x_lo + piece.x_hi) / 2) + " " + Num(piece.lo) + "V" +
                Num(piece.hi);
      }
      // A path for each column: one long path takes a renderer long.
      if (!dot_bands.empty()) dots += "<path d=\"" + dot_bands + "\"/>\n";
      if (!line_bands.empty()) lines += "<path d=\"" + line_bands + "\"/>\n";
    }
  }
  end_run();
  const std::string solid = *style.dash ? " stroke-dasharray=\"none\"" : "";
  if (!dots.empty()) {
    svg += "<g stroke-width=\"" + Num(kDotWidth) + "\" stroke-linecap=\"round\"" + solid + ">\n" + dots +
           "</g>\n";
  }
  if (!lines.empty()) svg += "<g" + solid + ">\n" + lines + "</g>\n";
  svg += "</g>\n";
}

// The limit, the curves and the faults' crosses, clipped to the frame.
void AddData(std::string& svg, const CurvesOf& points_of, const std::map<long, double>& fault_x,
             const PlotText& text, const Frame& f) {
  svg += "<clipPath id=\"area\"><rect x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" +
         Num(kRight - kLeft) + "\" height=\"" + Num(kBottom - kTop) + "\"/></clipPath>\n";
  svg += "<g clip-path=\"url(#area)\">\n";
  if (text.limit) {
    const double ty = f.py(*text.limit);
    svg += "<line id=\"threshold\" x1=\"" + Num(kLeft) + "\" y1=\"" + Num(ty) + "\" x2=\"" + Num(kRight) +
           "\" y2=\"" + Num(ty) + "\" stroke=\"" + kLimitColour +
           "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
  }
  for (const PlotCurve& curve : text.curves) AddCurve(svg, points_of(curve), curve, f);
  if (f.any_fault) {
    svg += std::string("<g id=\"faults\" stroke=\"") + kLimitColour + "\" stroke-width=\"1.5\">\n";
    // One cross for the faults of a pixel column.
    for (const auto& [column, fault] : fault_x) {
      const double x = f.px(fault);
      svg += "<line x1=\"" + Num(x - 4) + "\" y1=\"" + Num(kBottom - 12) + "\" x2=\"" + Num(x + 4) +
             "\" y2=\"" + Num(kBottom - 4) + "\"/><line x1=\"" + Num(x - 4) + "\" y1=\"" + Num(kBottom - 4) +
             "\" x2=\"" + Num(x + 4) + "\" y2=\"" + Num(kBottom - 12) + "\"/>\n";
    }
    svg += "</g>\n";
  }
  svg += "</g>\n";
  if (text.without_x > 0) {
    // Outside the frame, left of the axis's first tick: such rows have no place on it.
    const double x = kLeft - 32, y = kBottom + 16;
    svg += std::string("<g id=\"no-x\" stroke=\"") + kNoXColour + "\" stroke-width=\"1.5\"><line x1=\"" +
           Num(x - 4) + "\" y1=\"" + Num(y - 4) + "\" x2=\"" + Num(x + 4) + "\" y2=\"" + Num(y + 4) +
           "\"/><line x1=\"" + Num(x - 4) + "\" y1=\"" + Num(y + 4) + "\" x2=\"" + Num(x + 4) + "\" y2=\"" +
           Num(y - 4) + "\"/></g>\n";
  }
}

// The legend below the axis label, in two columns: it never hides a curve.
void AddLegend(std::string& svg, const PlotText& text, const Frame& f) {
  const std::vector<Entry> entries = LegendEntries(text, f);
  const double column_width = (kRight - kLeft) / 2;
  svg += "<g id=\"legend\" font-size=\"12\">\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const double lx = kLeft + column_width * static_cast<double>(i % 2);
    const double y = f.legend_top + 20.0 * static_cast<double>(i / 2);
    if (e.cross) {
      svg += "<g stroke=\"" + e.colour + "\" stroke-width=\"1.5\"><line x1=\"" + Num(lx + 20) + "\" y1=\"" +
             Num(y - 8) + "\" x2=\"" + Num(lx + 28) + "\" y2=\"" + Num(y) + "\"/><line x1=\"" + Num(lx + 20) +
             "\" y1=\"" + Num(y) + "\" x2=\"" + Num(lx + 28) + "\" y2=\"" + Num(y - 8) + "\"/></g>\n";
    } else {
      svg += "<line x1=\"" + Num(lx + 10) + "\" y1=\"" + Num(y - 4) + "\" x2=\"" + Num(lx + 38) + "\" y2=\"" +
             Num(y - 4) + "\" stroke=\"" + e.colour + "\" stroke-width=\"2\"" +
             (e.dash.empty() ? std::string() : " stroke-dasharray=\"" + e.dash + "\"") + "/>\n";
    }
    svg += "<text x=\"" + Num(lx + 46) + "\" y=\"" + Num(y) + "\">" + Escape(e.label) + "</text>\n";
  }
  svg += "</g>\n";
}

}  // namespace

std::string PlotPoints::Render(const PlotText& text) && {
  State& s = *state_;
  if (s.spill) {
    if (!(s.spill->rises && s.spill->falls)) {
      // In the order of x, or against it: reduced as read back.
      PlotPoints reduced(text, s.spill->range, s.spill->falls);
      if (s.spill->Read([&reduced](const PlotPoint& p) { reduced.Add(p); })) {
        s.spill.reset();
        return std::move(reduced).Render(text);
      }
    } else if (s.spill->Read([&s](const PlotPoint& p) { s.all->Add(p); })) {
      s.spill.reset();
    }
    // A file that cannot be read back: the points in memory are all there are.
    s.spill.reset();
  }
  if (s.all) {
    // In the order of x, rows of equal x in their own order.
    const std::vector<double>& x = s.all->x();
    std::vector<std::uint32_t> order(x.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&x](std::uint32_t a, std::uint32_t b) { return x[a] < x[b]; });
    XRange range;
    for (double v : x) range.Add(v, text.log_x);
    PlotPoints reduced(text, range);
    for (std::uint32_t i : order) reduced.Add(s.all->At(i));
    s.all.reset();
    return std::move(reduced).Render(text);
  }
  for (const auto& curve : s.curves) {
    if (!curve) continue;
    // The curve's other end is a break too.
    if (s.falling) curve->EndGroup(s.Dots(*curve), s.x, s.log_y);
    curve->Add(std::nullopt, s.falling, s.Dots(*curve), s.x, s.log_y);
    if (s.falling) std::reverse(curve->chunks.begin(), curve->chunks.end());
  }
  const CurvesOf points_of = [&s](const PlotCurve& c) -> const CurvePoints* {
    return s.Find(c.family, c.value);
  };
  const Frame frame = Layout(s.range, points_of, s.any_fault, text);
  std::string svg;
  AddHead(svg, text, frame);
  AddAxes(svg, text, frame);
  AddData(svg, points_of, s.fault_x, text, frame);
  AddLegend(svg, text, frame);
  svg += "</svg>\n";
  return svg;
}

std::string RenderPlot(std::vector<PlotPoint> points, const PlotText& text) {
  PlotPoints all(text, std::nullopt);
  for (const PlotPoint& p : points) all.Add(p);
  return std::move(all).Render(text);
}

}  // namespace studies
