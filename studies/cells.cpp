/*
 * Matches a table's headings to a calculator's inputs, turns its cells into values and writes
 * results as text. A heading is reduced to a canonical name before it is looked up. A cell goes
 * straight to the entry conversion when it is plain, otherwise key by key through a line editor
 * first, and comes out as a value or a fault.
 */
#include "cells.h"

#include <cstring>

#include "entry_conversion.h"
#include "keys.h"
#include "number_format.h"

namespace studies {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

CellValue FromEntry(console::EntryResult r) {
  switch (r.fault) {
    case console::EntryFault::None: return {r.value, CellFault::None};
    case console::EntryFault::Invalid: return {0, CellFault::Invalid};
    case console::EntryFault::Overflow: return {0, CellFault::Overflow};
    case console::EntryFault::TypeMismatch: return {0, CellFault::TypeMismatch};
  }
  return {0, CellFault::Invalid};
}

}  // namespace

std::string NormalHeading(const console::Calculator& calculator, std::string_view heading) {
  while (!heading.empty() && IsBlank(heading.front())) heading.remove_prefix(1);
  while (!heading.empty() && IsBlank(heading.back())) heading.remove_suffix(1);
  std::string out;
  while (!heading.empty()) {
    bool spelt = false;
    for (const console::InputQuantity& input : calculator.inputs) {
      for (std::string_view spelling : input.spellings) {
        // An empty spelling is a prefix of everything and removes nothing, so without the check
        // the outer loop would never end. The first match in list order wins, not the longest, and
        // letter case must agree because upper-casing comes later.
        if (!spelling.empty() && heading.starts_with(spelling)) {
          out += input.name;
          heading.remove_prefix(spelling.size());
          spelt = true;
          break;
        }
      }
      if (spelt) break;
    }
    if (spelt) continue;
    char c = heading.front();
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    heading.remove_prefix(1);
  }
  return out;
}

std::optional<std::size_t> InputOfHeading(const console::Calculator& calculator, std::string_view heading) {
  std::string name = NormalHeading(calculator, heading);
  for (std::size_t i = 0; i < calculator.inputs.size(); ++i) {
    if (name == calculator.inputs[i].name) return i;
  }
  return std::nullopt;
}

CellValue CellConverter::Convert(std::string_view cell, char decimal) {
  using console::Key;
  using console::LineEditor;
  // Printable ASCII typed into an empty line in overwrite mode is stored as it
  // stands: the editor's line is the cell itself.
  if (cell.size() <= LineEditor::kMaxLength) {
    bool plain = true;
    // An empty cell stays plain. Tabs, line ends and UTF-8 bytes fail whether char is signed or
    // not, and so take the editor's path.
    for (char c : cell) plain &= c >= 32 && c < 127;
    if (plain) {
      if (decimal == ',' && cell.find(',') != std::string_view::npos) {
        // The cell is only a view, so a copy is changed: "1,5" is converted as "1.5".
        std::string line(cell);
        for (char& c : line) {
          if (c == ',') c = '.';
        }
        return FromEntry(console::ConvertEntry(line));
      }
      return FromEntry(console::ConvertEntry(cell));
    }
  }
  editor_.Start(nullptr);
  while (!cell.empty()) {
    auto b = static_cast<unsigned char>(cell.front());
    Key key;
    if (b == '\r' || b == '\n') return {0, CellFault::Invalid};
    if (b < 0x80) {
      key = Key::Char(decimal == ',' && b == ',' ? '.' : b);
      cell.remove_prefix(1);
    } else {
      std::size_t used = console::DecodeTypedCharacter(cell, true, console::Encoding::Utf8, key);
      // At least one byte goes each round, so the loop ends even if the decoder reports 0.
      cell.remove_prefix(used > 0 ? used : 1);
    }
    if (editor_.Feed(key).outcome == LineEditor::Outcome::Break) return {0, CellFault::Invalid};
  }
  return FromEntry(console::ConvertEntry(editor_.text()));
}

std::string CellOutcome(CellFault fault, std::string_view column) {
  // No comma or semicolon: the outcome needs no quotes in any of the delimiters.
  std::string out = "Redo from start: ";
  out += column;
  if (fault == CellFault::Overflow) out += " (Overflow)";
  if (fault == CellFault::TypeMismatch) out += " (Type mismatch)";
  return out;
}

std::size_t NumberCellTo(float value, char decimal, char* out) {
  // Formed with its sign position: a positive number's blank is left out.
  char text[console::kMaxNumberText + 1];
  const std::size_t n = console::FormatNumberTo(value, text);
  const std::size_t skip = text[0] == ' ' ? 1 : 0;
  // The size is fixed, so `out` needs the full room however short the number; the extra byte of
  // `text` keeps the read inside it when skip is 1. Only the returned length marks the end: " 1.5"
  // has n = 4 and gives "1.5" and 3.
  std::memcpy(out, text + skip, console::kMaxNumberText);
  if (decimal != '.') {
    if (void* point = std::memchr(out, '.', n - skip)) *static_cast<char*>(point) = decimal;
  }
  return n - skip;
}

std::string NumberCell(float value, char decimal) {
  char text[console::kMaxNumberText];
  return std::string(text, NumberCellTo(value, decimal, text));
}

}  // namespace studies
