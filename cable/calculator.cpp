/*
 * Feeds edits of the entry boxes into a shared input state and turns that state into result texts
 * and messages. ComputeLengths reads only what CaptureInput has stored, so an edit must be
 * captured before the click that should use it. A click either stops at the first invalid box or
 * formats the values the computation gave.
 */
#include "calculator.h"

#include "messages.h"

namespace cable {

std::string ShownDecimalSeparator(std::string_view locale_separator) {
  if (locale_separator == ",") return ",";
  return ".";
}

std::string CaptionWithMnemonic(std::string_view caption, char mnemonic) {
  std::string marked;
  bool placed = false;
  for (const char c : caption) {
    if (c == '&') {
      marked += "&&";
      continue;
    }
    // "Lk" with 'k' becomes "L&k"; case counts, and later matches stay plain.
    if (c == mnemonic && !placed) {
      marked += '&';
      placed = true;
    }
    marked += c;
  }
  return marked;
}

std::string WidestResult(std::string_view decimal_separator, char digit) {
  // Appended piece by piece: GCC 12 warns falsely on a chain of + here.
  std::string text = "-";
  text.append(1, digit).append(decimal_separator).append(6, digit).append("E+").append(2, digit);
  return text;
}

void Calculator::CaptureInput(int index, std::string_view text) {
  if (index < 0 || index >= kBoxCount) return;
  state_.CaptureInput(index, text);
  const EntryError error = state_.error(index);
  // An unfinished number is an error yet stays unmarked; each edit also overwrites a mark left by
  // a click.
  marked_[static_cast<std::size_t>(index)] = error != EntryError::None && error != EntryError::Incomplete;
}

Click Calculator::ComputeLengths() {
  Click click;
  if (const std::optional<int> invalid = state_.FirstInvalid()) {
    click.refused = *invalid;
    marked_[static_cast<std::size_t>(*invalid)] = true;
    click.message = InvalidEntryMessage(*invalid, state_.error(*invalid), separator_);
    return click;
  }
  // Qualified because the bare name would find this member function.
  const Outcome outcome = cable::ComputeLengths(state_.values());
  const std::array<std::optional<float>, kOutputCount> values{outcome.Lk, outcome.Lk5, outcome.DL};
  for (std::size_t out = 0; out < values.size(); ++out) {
    if (values[out]) click.results[out] = ResultText(*values[out]);
  }
  click.message = FaultMessage(outcome.fault);
  return click;
}

std::string Calculator::Tip(int index) const {
  if (!Marked(index)) return {};
  return EntryErrorTip(index, state_.error(index), separator_);
}

}  // namespace cable
