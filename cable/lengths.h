// The length computation of the window: the three values that the entry boxes
// feed, and the results that the button computes from them. Plain C++, no window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "number_text.h"

namespace cable {

// The members of Txt1, by the value that each feeds.
enum BoxIndex : int { kBoxL1 = 0, kBoxL2 = 1, kBoxN = 2, kBoxCount = 3 };

// The values held while the window is open; all start at zero.
struct Inputs {
  float L1 = 0.0f;
  float L2 = 0.0f;
  std::int16_t n = 0;
};

// The inputs together with the state of each entry box's text.
class InputState {
 public:
  // The text of Txt1(index) changed. A text that converts becomes the value; an
  // empty or blank text counts as 0; any other text leaves the value as it was and
  // marks the box invalid (or incomplete, for the beginning of a number) until its
  // text converts again. Other indices do nothing.
  void CaptureInput(int index, std::string_view text);

  const Inputs& values() const { return values_; }
  EntryError error(int index) const { return errors_.at(static_cast<std::size_t>(index)); }

  // The first box, in index order, whose text does not convert, incomplete ones
  // included: the button refuses to compute with them.
  std::optional<int> FirstInvalid() const;

 private:
  Inputs values_;
  std::array<EntryError, kBoxCount> errors_{EntryError::None, EntryError::None, EntryError::None};
};

// What stopped a computation.
enum class Fault {
  None,
  ProductOverflow,  // 6n outside -32768 to 32767: n of 5462 or more, or -5462 or less
  LengthOverflow,   // Lk beyond the range of single values (La of about 3.3E+38)
  Arithmetic,       // overflow or invalid operation found at any later test point
};

// The results in the order the output boxes are set: Label2, Label3, Label6. A
// fault leaves the results after it unset, and their boxes keep their old texts.
struct Outcome {
  std::optional<float> Lk;
  std::optional<float> Lk5;
  std::optional<float> DL;
  Fault fault = Fault::None;
};

Outcome ComputeLengths(const Inputs& inputs);

// Lk rounded to a multiple of 5, remainders from 0.5 up rounding up; the step that
// ComputeLengths uses, on its own. Empty on a fault at one of its test points.
std::optional<float> RoundToFive(float Lk);

}  // namespace cable
