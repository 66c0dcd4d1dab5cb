/*
 * Checks the cell layer of the table studies: matching a heading to a calculator's input, turning
 * a cell's text into a float or a fault, wording that fault, and writing a result back as text.
 * Each test walks a table of cases or makes a few direct calls, with no files and no computing.
 * Converted floats are compared by their bits, so rounding and the sign of zero both count.
 */
#include "cells.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "loadcalc.h"
#include "sccalc.h"

namespace studies {
namespace {

TEST(Headings, NamesInAnyCaseAndTheCyrillicLettersOfThePrompts) {
  struct Case {
    std::string_view heading;
    // The place expected among each calculator's inputs, or nothing where the heading names none
    // of them. Places differ between the two: A is 5 in one and 3 in the other.
    std::optional<std::size_t> load, short_circuit;
  };
  const Case cases[] = {
      {"S", 0, 0},  {"s", 0, 0},         {" R ", 1, 1},   {"l", 2, std::nullopt},
      {"N", 3, {}}, {"P", 4, {}},        {"Р", 4, {}},    {"р", 4, {}},  // Cyrillic Р, р
      {"A", 5, 3},  {"А", 5, 3},         {"а", 5, 3},                    // Cyrillic А, а
      {"I", {}, 2}, {"i", {}, 2},        {"I1", {}, {}},  {"SS", {}, {}},
      {"", {}, {}}, {"Участок", {}, {}}, {"\tA\t", 5, 3}, {"A(м)", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InputOfHeading(loadcalc::kCalculator, c.heading), c.load) << c.heading;
    EXPECT_EQ(InputOfHeading(sccalc::kCalculator, c.heading), c.short_circuit) << c.heading;
  }
}

// Plain float comparison holds 0.0f and -0.0f equal; their bits differ.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(Cells, ConvertedAsTheDialogueConvertsAnEntryLine) {
  struct Case {
    std::string cell;
    char decimal;
    CellFault fault;
    // Compared only when no fault is expected; in the other rows the 0 is filler.
    float value;
  };
  // &HFFFF is read as a signed 16-bit number: 65535 - 65536 = -1. In the long cell, 1 and 254
  // blanks fill the 255 places, so the 2 is dropped and the value is 1.
  const Case cases[] = {
      {"0.01", '.', CellFault::None, 0.01f},
      {"0,01", ',', CellFault::None, 0.01f},
      {"0.01", ',', CellFault::None, 0.01f},  // a point still reads with the decimal comma
      {"1,5", '.', CellFault::Invalid, 0},    // the comma is no separator of the dialogue
      {"1 000", '.', CellFault::None, 1000},
      {"- 2 . 5 e 1", '.', CellFault::None, -25},
      {"", '.', CellFault::None, 0},
      {"   ", '.', CellFault::None, 0},
      {"abc", '.', CellFault::Invalid, 0},
      {"12abc", '.', CellFault::Invalid, 0},
      {"1e39", '.', CellFault::Overflow, 0},
      {"2.5%", '.', CellFault::TypeMismatch, 0},
      {"&HFF", '.', CellFault::None, 255},
      {"&HFFFF", '.', CellFault::None, -1},
      {"7#", '.', CellFault::None, 7},
      {"\t5", '.', CellFault::None, 5},     // Tab: blanks to the next stop
      {"12\b3", '.', CellFault::None, 13},  // byte 8 deletes backwards, as in a batch
      {"99\x1b"
       "4",
       '.', CellFault::None, 4},  // Esc erases the line
      {"5 м", '.', CellFault::Invalid, 0},
      {"5\n", '.', CellFault::Invalid, 0},  // a line end inside a quoted cell
      {"5\r", '.', CellFault::Invalid, 0},
      {"5\x03", '.', CellFault::Invalid, 0},  // the break key
      // The line editor keeps 255 characters: the rest of a longer cell is refused.
      {"1" + std::string(254, ' ') + "2", '.', CellFault::None, 1},
      {std::string(300, '9'), '.', CellFault::Overflow, 0},
  };
  // One converter serves every case, so a faulted or erased cell must leave nothing behind for the
  // next.
  CellConverter converter;
  for (const Case& c : cases) {
    CellValue v = converter.Convert(c.cell, c.decimal);
    EXPECT_EQ(v.fault, c.fault) << c.cell;
    if (c.fault == CellFault::None) {
      EXPECT_EQ(Bits(v.value), Bits(c.value)) << c.cell;
    }
  }
}

TEST(Cells, NegativeZeroStaysNegative) {
  CellConverter converter;
  EXPECT_EQ(Bits(converter.Convert("-0", '.').value), Bits(0.0f)) << "all zeros give +0, as in the dialogue";
  // 1e-50 is below the smallest float, about 1.4e-45, so it becomes zero, but with the minus kept.
  EXPECT_EQ(Bits(converter.Convert("-1e-50", '.').value), Bits(-0.0f)) << "an underflow keeps its sign";
}

TEST(Cells, OutcomeNamesTheColumn) {
  EXPECT_EQ(CellOutcome(CellFault::Invalid, "А"), "Redo from start: А");
  EXPECT_EQ(CellOutcome(CellFault::Overflow, "S"), "Redo from start: S (Overflow)");
  EXPECT_EQ(CellOutcome(CellFault::TypeMismatch, "p"), "Redo from start: p (Type mismatch)");
}

TEST(Cells, ResultsInTheDialoguesFormWithoutTheSignBlank) {
  struct Case {
    float value;
    char decimal;
    std::string_view text;
  };
  // Seven significant digits at most: 12345678 rounds to 1.234568E+07. A zero before the separator
  // is dropped, and both zeros come out as a bare 0.
  const Case cases[] = {
      {0.8f, '.', ".8"},
      {0.8f, ',', ",8"},
      {1180.556f, '.', "1180.556"},
      {0.000479579059f, '.', "4.795791E-04"},
      {0.000479579059f, ',', "4,795791E-04"},
      {-1, '.', "-1"},
      {-0.5f, ',', "-,5"},
      {0, '.', "0"},
      {-0.0f, '.', "0"},
      {250, ',', "250"},
      {12345678, '.', "1.234568E+07"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberCell(c.value, c.decimal), c.text) << c.value;
}

}  // namespace
}  // namespace studies
