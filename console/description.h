// A calculator as one description: the inputs its dialogue asks for, the results
// its pass prints, and the pass. The dialogue, the parameter studies (their
// columns, the plot's quantities, a case from a table row) and the quantity list
// of --help all come from it. Each calculator owns its own (loadcalc/, sccalc/).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "code_place.h"
#include "cp866.h"
#include "errors.h"

namespace console {

struct InputQuantity {
  std::string_view name;    // "A": the Latin letter of a table's heading and of NAME=VALUE
  Text prompt;              // the dialogue's prompt
  std::string_view label;   // "Ширина сближения А, м": an axis title
  std::string_view unit;    // "м", or empty
  std::string_view letter;  // the letter a plot's subtitle shows ("Р" for P, as the user reads it)
  // Other spellings of the name in a heading: the Cyrillic letters of the prompts.
  std::array<std::string_view, 2> spellings;
  float* value;  // where an entry is stored
};

struct ResultQuantity {
  std::string_view name;  // "U1"
  std::string_view label;  // "в металлической оболочке без брони": its legend after the name
  std::string_view kind;  // "Опасное напряжение": an axis title, before the unit
  std::string_view unit;  // "В", or empty
  bool voltage;           // a voltage, drawn against the voltage limit
  bool every_pass;        // every pass that ends stores it (U1 and U2 only from the limit on)
  float* value;           // where the pass stores it
};

// The most results a calculator has.
inline constexpr std::size_t kMaxResults = 8;

struct Calculator {
  std::string_view program;                 // "loadcalc": the name in messages and on the command line
  std::string_view module;                  // "LOADCALC": the module field of fatal messages
  std::string_view title;                   // a plot's title
  std::span<const InputQuantity> inputs;    // in the order of the prompts
  std::span<const ResultQuantity> results;  // in the order they are printed
  float voltage_limit;                      // from it on, the sheathed cables' voltages follow
  std::string_view limit_label;             // the limit's legend
  std::string_view example;                 // a sweep, for --help
  void (*pass)();  // computes and prints the results from the stored inputs; a fault ends the run
};

// How one case ended: the results in the order of the description, which of them
// the case stored (up to the fault's step; the sheathed cables' voltages only
// from the limit on), and the fault.
struct CaseOutcome {
  bool ok = false;  // the pass ran to its end
  std::array<float, kMaxResults> values{};
  std::array<bool, kMaxResults> stored{};
  ErrorCode fault = ErrorCode::None;  // None when ok
  std::string message;                // the catalogue text ("Division by zero"); empty when ok
  CodePlace place{0, 0};              // {0, 0} when ok
};

}  // namespace console
