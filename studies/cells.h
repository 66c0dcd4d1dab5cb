// The cells of a table of cases: which column is which input, how a cell becomes a
// single value, and how a result is written.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "line_editor.h"
#include "number_format.h"

namespace studies {

// An input of a calculator, for headings and the labels of a plot.
struct Input {
  std::string_view name;   // "A": the Latin letter of its heading
  std::string_view label;  // "Ширина сближения А, м": an axis label
  std::string_view unit;   // "м", or empty
};

// What a calculator takes and gives, by the names of its dialogue.
struct Mode {
  std::string_view program;                   // "loadcalc"
  std::string_view title;                     // the plot's title
  std::span<const Input> inputs;              // in the order of the prompts
  std::span<const std::string_view> results;  // in the order they are printed
  // Where in `results` U, U1 and U2 stand.
  std::size_t u, u1, u2;
};

extern const Mode kLoadMode;          // S R L N P A -> K I I1 M U U1 U2
extern const Mode kShortCircuitMode;  // S R I A -> M U U1 U2

// The heading of the column of each row's outcome.
inline constexpr std::string_view kOutcomeHeading = "Сообщение";

// The input a column heading names, or nothing. Blanks around the name are
// ignored, case too, and the Cyrillic А and Р stand for A and P as in the prompts.
std::optional<std::size_t> InputOfHeading(const Mode& mode, std::string_view heading);

// The canonical form of a heading for comparing names: as InputOfHeading reads it.
std::string NormalHeading(std::string_view heading);

// How a cell fared as an entry line.
enum class CellFault {
  None,          // a number
  Invalid,       // not a number: the dialogue answers "Redo from start"
  Overflow,      // "Overflow", then "Redo from start"
  TypeMismatch,  // "Type mismatch", then "Redo from start"
};

struct CellValue {
  float value = 0;
  CellFault fault = CellFault::None;
};

// Converts cells exactly as number entry converts a line typed or piped to it: the
// cell's characters (UTF-8) go through the dialogue's line editor as keys, so a tab
// becomes blanks and a line longer than 255 characters is cut as it would be, and
// the edited line through the entry conversion. With the decimal comma, a comma is
// the decimal point. A cell holding a line end, or the break key, is not a number.
class CellConverter {
 public:
  CellValue Convert(std::string_view cell, char decimal);

 private:
  console::LineEditor editor_;
};

// The dialogue's message for a cell that is not a number, naming its column, with
// the fault the dialogue writes before it ("Redo from start: A (Overflow)").
std::string CellOutcome(CellFault fault, std::string_view column);

// A result as the dialogue prints it, without the blank of its sign position, with
// `decimal` as the decimal separator.
std::string NumberCell(float value, char decimal);
// The same into `out` (room for console::kMaxNumberText characters); returns its length.
std::size_t NumberCellTo(float value, char decimal, char* out);

}  // namespace studies
