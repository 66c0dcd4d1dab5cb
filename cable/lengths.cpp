#include "lengths.h"

#include <cmath>
#include <limits>

namespace cable {

namespace {

// Rounds to the nearest single value; a magnitude from 2^128 - 2^103 on, halfway
// between the largest single value and 2^128, overflows to an infinity. Done here
// rather than by a plain cast, whose result beyond the single range is undefined.
float ToSingle(double value) {
  constexpr double kOverflowLimit = 0x1.ffffffp127;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  if (std::fabs(value) >= kOverflowLimit) return value > 0.0 ? kInfinity : -kInfinity;
  return static_cast<float>(value);
}

// A test point for floating-point faults. The inputs are always finite, so a
// non-finite value here is exactly an overflow or an invalid operation in the
// arithmetic since the previous point; nothing divides by zero.
bool Faulted(double value) { return !std::isfinite(value); }

// 6n in 16-bit signed arithmetic: empty when the product leaves the range.
std::optional<std::int16_t> TimesSix(std::int16_t n) {
  const std::int32_t product = std::int32_t{6} * n;
  if (product < std::numeric_limits<std::int16_t>::min() ||
      product > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(product);
}

}  // namespace

void InputState::CaptureInput(int index, std::string_view text) {
  if (index < 0 || index >= kBoxCount) return;
  EntryError& error = errors_[static_cast<std::size_t>(index)];
  if (TrimBlanks(text).empty()) {
    error = EntryError::None;
    if (index == kBoxN) {
      values_.n = 0;
    } else {
      (index == kBoxL1 ? values_.L1 : values_.L2) = 0.0f;
    }
    return;
  }
  if (index == kBoxN) {
    const Conversion<std::int16_t> converted = TextToInteger(text);
    error = converted.error;
    if (error == EntryError::None) values_.n = converted.value;
  } else {
    const Conversion<float> converted = TextToSingle(text);
    error = converted.error;
    if (error == EntryError::None) (index == kBoxL1 ? values_.L1 : values_.L2) = converted.value;
  }
}

std::optional<int> InputState::FirstInvalid() const {
  for (int index = 0; index < kBoxCount; ++index) {
    if (error(index) != EntryError::None) return index;
  }
  return std::nullopt;
}

std::optional<float> RoundToFive(float Lk) {
  double q = static_cast<double>(Lk) / static_cast<double>(5.0f);
  if (Faulted(q)) return std::nullopt;
  q = q + 0.9;
  if (Faulted(q)) return std::nullopt;
  const float Lk5 = ToSingle(std::floor(q) * 5.0);
  if (Faulted(Lk5)) return std::nullopt;
  return Lk5;
}

Outcome ComputeLengths(const Inputs& inputs) {
  const double L1 = inputs.L1;
  const double L2 = inputs.L2;
  Outcome outcome;

  // Each sum in double, strictly in this order; the constants 26 and 25 are single
  // values, 1.5, 1, 5, 1.03 and 0.9 double values.
  double La = 0.0;
  if (inputs.L1 == 0.0f || inputs.L2 == 0.0f) {  // -0 counts as zero
    const std::optional<std::int16_t> six_n = TimesSix(inputs.n);
    if (!six_n) {
      outcome.fault = Fault::ProductOverflow;
      return outcome;
    }
    La = L2 + L1;
    La = La + *six_n;
    La = La + static_cast<double>(26.0f);
    La = La + static_cast<double>(25.0f);
    if (Faulted(La)) {
      outcome.fault = Fault::Arithmetic;
      return outcome;
    }
    La = La + 1.5;
    La = La + 1.0;
  } else {
    La = L2 - L1;
    if (Faulted(La)) {
      outcome.fault = Fault::Arithmetic;
      return outcome;
    }
    La = std::fabs(La);
    const std::optional<std::int16_t> six_n = TimesSix(inputs.n);
    if (!six_n) {
      outcome.fault = Fault::ProductOverflow;
      return outcome;
    }
    La = La + *six_n;
    La = La + 5.0;
  }

  const float Lk = ToSingle(La * 1.03);
  if (Faulted(Lk)) {
    outcome.fault = Fault::LengthOverflow;
    return outcome;
  }
  outcome.Lk = Lk;

  outcome.Lk5 = RoundToFive(Lk);
  if (!outcome.Lk5) {
    outcome.fault = Fault::Arithmetic;
    return outcome;
  }

  double DL = L2 - L1;
  if (Faulted(DL)) {
    outcome.fault = Fault::Arithmetic;
    return outcome;
  }
  DL = std::fabs(DL);
  if (Faulted(DL)) {
    outcome.fault = Fault::Arithmetic;
    return outcome;
  }
  outcome.DL = ToSingle(DL);
  return outcome;
}

}  // namespace cable
