// The boundary: where a result crosses a limit as one input goes through a range,
// found exactly over the single values by the dialogue's own pass.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "cells.h"
#include "run.h"

namespace studies {
namespace {

// Samples of the range before the bisection: fine enough to find every crossing
// of a curve that does not turn within a few thousandths of the range.
constexpr int kSamples = 4096;

// The single values in their order as whole numbers: neighbours differ by one.
std::int64_t Key(float f) {
  const auto b = std::bit_cast<std::int32_t>(f);
  return b < 0 ? -static_cast<std::int64_t>(b & 0x7FFFFFFF) : b;
}
float FromKey(std::int64_t k) {
  const auto b = k >= 0 ? static_cast<std::uint32_t>(k) : static_cast<std::uint32_t>(-k) | 0x80000000u;
  return std::bit_cast<float>(b);
}

enum class Side { kBelow, kAtOrAbove, kGap };

class Solver {
 public:
  Solver(const Solve& solve, const ComputeCase& compute, std::vector<float> inputs)
      : solve_(solve), compute_(compute), inputs_(std::move(inputs)) {}

  CaseResult At(float x) {
    inputs_[solve_.input] = x;
    return compute_(inputs_);
  }
  Side SideOf(const CaseResult& r) const {
    const auto& v = r.results[solve_.result];
    if (!r.fault.empty() || !v) return Side::kGap;
    return *v >= solve_.limit ? Side::kAtOrAbove : Side::kBelow;
  }
  Side SideAt(float x) { return SideOf(At(x)); }

  // The values tried first, from FROM to TO: evenly spaced, or on a logarithmic
  // scale over more than a factor of 100.
  std::vector<float> Samples() const {
    const double from = solve_.from, to = solve_.to;
    const bool log = from * to > 0 && std::max(std::fabs(from), std::fabs(to)) >
                                          100 * std::min(std::fabs(from), std::fabs(to));
    std::vector<float> samples;
    for (int i = 0; i < kSamples; ++i) {
      const double t = static_cast<double>(i) / (kSamples - 1);
      float x = i == 0 ? solve_.from
                : i == kSamples - 1
                    ? solve_.to
                    : static_cast<float>(log ? from * std::pow(to / from, t) : from + (to - from) * t);
      if (samples.empty() || Key(x) != Key(samples.back())) samples.push_back(x);
    }
    return samples;
  }

  // Between a value on one side and one on the other: the first single value,
  // going from `a` towards `b`, on b's side. Nothing when a fault lies between.
  std::optional<float> Bisect(float a, float b, Side side_a) {
    std::int64_t ka = Key(a), kb = Key(b);
    while (std::llabs(kb - ka) > 1) {
      const std::int64_t mid = ka + (kb - ka) / 2;
      const Side s = SideAt(FromKey(mid));
      if (s == Side::kGap) return std::nullopt;
      (s == side_a ? ka : kb) = mid;
    }
    return FromKey(kb);
  }

 private:
  const Solve& solve_;
  const ComputeCase& compute_;
  std::vector<float> inputs_;
};

// The shortest text (up to 9 digits) that the dialogue reads back as `x`.
std::string ShortestText(float x) {
  CellConverter converter;
  char b[64];
  for (int digits = 1; digits <= 9; ++digits) {
    std::string text(b, std::to_chars(b, b + sizeof b, x, std::chars_format::general, digits).ptr);
    CellValue v = converter.Convert(text, '.');
    if (v.fault == CellFault::None &&
        std::bit_cast<std::uint32_t>(v.value) == std::bit_cast<std::uint32_t>(x))
      return text;
  }
  return std::string(b, std::to_chars(b, b + sizeof b, x, std::chars_format::general, 9).ptr);
}

}  // namespace

Crossings FindCrossings(const Solve& solve, const ComputeCase& compute, std::vector<float> inputs) {
  Solver solver(solve, compute, std::move(inputs));
  Crossings c;
  std::optional<float> last;
  Side last_side = Side::kGap;
  for (float x : solver.Samples()) {
    const Side side = solver.SideAt(x);
    c.below |= side == Side::kBelow;
    c.above |= side == Side::kAtOrAbove;
    if (side != Side::kGap && last_side != Side::kGap && side != last_side) {
      if (std::optional<float> boundary = solver.Bisect(*last, x, last_side))
        c.found.push_back({ShortestText(*boundary), solver.At(*boundary)});
    }
    last = x;
    last_side = side;
  }
  return c;
}

std::string NoCrossing(const console::Calculator& calculator, const Solve& solve, const Crossings& c,
                       const Messages& messages) {
  const std::string result(calculator.results[solve.result].name);
  const std::string name(calculator.inputs[solve.input].name);
  const std::string range = messages.Say(" from ", " от ") + name + "=" + solve.from_text +
                            messages.Say(" to ", " до ") + name + "=" + solve.to_text;
  if (c.below && c.above) {
    return result + messages.Say(" crosses ", " пересекает ") + solve.limit_text +
           messages.Say(" only across a fault", " только через ошибку расчёта") + range;
  }
  if (c.below) return result + messages.Say(" stays below ", " остаётся ниже ") + solve.limit_text + range;
  if (c.above)
    return result + messages.Say(" stays at or above ", " остаётся не ниже ") + solve.limit_text + range;
  return messages.Say("every case faults", "каждый расчёт завершается ошибкой") + range;
}

int RunSolve(const console::Calculator& calculator, const StudyOptions& options, const ComputeCase& compute,
             int out_fd, const Messages& messages) {
  const Solve& solve = *options.solve;
  std::vector<std::string> texts(calculator.inputs.size());
  std::vector<float> inputs(calculator.inputs.size());
  CellConverter converter;
  for (const auto& [input, text] : options.fixed) {
    texts[input] = text;
    inputs[input] = converter.Convert(text, '.').value;
  }

  FdSink sink(out_fd);
  TableWriter out(sink, Dialect{});
  for (const console::InputQuantity& in : calculator.inputs) out.Field(in.name);
  WriteResultHeadings(out, calculator);
  out.EndRecord();

  const Crossings crossings = FindCrossings(solve, compute, inputs);
  for (const auto& [text, result] : crossings.found) {
    texts[solve.input] = text;
    for (const std::string& t : texts) out.Field(t);
    WriteResults(out, calculator, result, '.');
    out.EndRecord();
  }
  if (!out.Flush()) return FailedResults(messages, out.error());
  if (!crossings.found.empty()) return kAllComputed;
  return messages.Fail(kSomeFaulted, NoCrossing(calculator, solve, crossings, messages));
}

}  // namespace studies
