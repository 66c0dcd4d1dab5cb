// The cells of a table of cases: which column is which input of a calculator, how a cell becomes a
// single value, and how a result is written.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "description.h"
#include "line_editor.h"
#include "number_format.h"

namespace studies {

// The heading of the column of each row's outcome.
inline constexpr std::string_view kOutcomeHeading = "Сообщение";

// The input a column heading names, or nothing. Blanks around the name are
// ignored, case too, and the calculator's other spellings of a name (the Cyrillic
// А and Р of the prompts) stand for it.
std::optional<std::size_t> InputOfHeading(const console::Calculator& calculator, std::string_view heading);

// The canonical form of a heading for comparing names: as InputOfHeading reads it.
std::string NormalHeading(const console::Calculator& calculator, std::string_view heading);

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
