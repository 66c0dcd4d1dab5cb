#include "cells.h"

#include "entry_conversion.h"
#include "keys.h"
#include "number_format.h"

namespace studies {
namespace {

constexpr Input kSoil{"S", "Проводимость грунта S, См/м", "См/м"};
constexpr Input kLength{"R", "Длина сближения R, км", "км"};
constexpr Input kWidth{"A", "Ширина сближения А, м", "м"};
constexpr Input kLoadInputs[] = {kSoil,
                                 kLength,
                                 {"L", "Длина плеча питания L, км", "км"},
                                 {"N", "Расстояние от ТП до РШ N, км", "км"},
                                 {"P", "Число поездов Р", ""},
                                 kWidth};
constexpr std::string_view kLoadResults[] = {"K", "I", "I1", "M", "U", "U1", "U2"};
constexpr Input kShortCircuitInputs[] = {kSoil, kLength, {"I", "Ток к.з. I, А", "А"}, kWidth};
constexpr std::string_view kShortCircuitResults[] = {"M", "U", "U1", "U2"};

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

const Mode kLoadMode{"loadcalc", "Опасное напряжение в режиме нагрузки", kLoadInputs, kLoadResults, 4, 5, 6};
const Mode kShortCircuitMode{"sccalc",
                             "Опасное напряжение в режиме короткого замыкания",
                             kShortCircuitInputs,
                             kShortCircuitResults,
                             1,
                             2,
                             3};

std::string NormalHeading(std::string_view heading) {
  while (!heading.empty() && IsBlank(heading.front())) heading.remove_prefix(1);
  while (!heading.empty() && IsBlank(heading.back())) heading.remove_suffix(1);
  std::string out;
  for (std::size_t i = 0; i < heading.size(); ++i) {
    // The Cyrillic А (U+0410, U+0430) and Р (U+0420, U+0440) of the prompts.
    if (i + 1 < heading.size()) {
      auto b0 = static_cast<unsigned char>(heading[i]);
      auto b1 = static_cast<unsigned char>(heading[i + 1]);
      if ((b0 == 0xD0 && (b1 == 0x90 || b1 == 0xB0))) {
        out.push_back('A');
        ++i;
        continue;
      }
      if ((b0 == 0xD0 && b1 == 0xA0) || (b0 == 0xD1 && b1 == 0x80)) {
        out.push_back('P');
        ++i;
        continue;
      }
    }
    char c = heading[i];
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

std::optional<std::size_t> InputOfHeading(const Mode& mode, std::string_view heading) {
  std::string name = NormalHeading(heading);
  for (std::size_t i = 0; i < mode.inputs.size(); ++i) {
    if (name == mode.inputs[i].name) return i;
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
    for (char c : cell) plain &= c >= 32 && c < 127;
    if (plain) {
      if (decimal == ',' && cell.find(',') != std::string_view::npos) {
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
  char text[console::kMaxNumberText];
  std::size_t n = console::FormatNumberTo(value, text);
  std::size_t skip = text[0] == ' ' ? 1 : 0;
  for (std::size_t i = skip; i < n; ++i) out[i - skip] = text[i] == '.' ? decimal : text[i];
  return n - skip;
}

std::string NumberCell(float value, char decimal) {
  char text[console::kMaxNumberText];
  return std::string(text, NumberCellTo(value, decimal, text));
}

}  // namespace studies
