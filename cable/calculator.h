// What Form1 does, whatever toolkit shows it: the texts of its controls, the values
// its entry boxes feed, which boxes carry the refused mark, and what a click on
// "Просчитать" sets and says. The Qt and the Win32 windows only show it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lengths.h"

namespace cable {

inline constexpr char kCaption[] = "Cables";
inline constexpr char kButtonText[] = "Просчитать";
// The captions of Txt1's members, which are also the boxes' accessible names.
inline constexpr std::array<const char*, kBoxCount> kEntryCaptions{"L1", "L2", "n"};
// The key that, with Alt, moves the focus to a caption's box: a character of the
// caption, and on the entries the one that tells them apart. The two "Lk" take
// one letter each.
inline constexpr std::array<char, kBoxCount> kEntryMnemonics{'1', '2', 'n'};

// The output boxes in the order a computation sets them.
enum OutputIndex : int { kOutLabel2 = 0, kOutLabel3 = 1, kOutLabel6 = 2, kOutputCount = 3 };

struct OutputText {
  const char* caption;          // of the caption label beside the box
  const char* accessible_name;  // tells the boxes apart for a screen reader
  char mnemonic;                // as kEntryMnemonics
};
inline constexpr std::array<OutputText, kOutputCount> kOutputTexts{{
    {"Lk", "Lk, длина с запасом", 'L'},
    {"Lk", "Lk, длина с запасом, округлённая до кратной 5", 'k'},
    {"DL", "DL, разность длин", 'D'},
}};

// `caption` with the marker "&" before its first `mnemonic`, as both window
// systems mark the key of a label; an "&" of the caption itself is doubled.
std::string CaptionWithMnemonic(std::string_view caption, char mnemonic);

// The decimal separator the window shows, from the one the user's locale names
// (UTF-8): the locale's when the entry boxes accept it too ("." or ","), else ".".
std::string ShownDecimalSeparator(std::string_view locale_separator);

// The widest text an output box may have to show, with `digit` for every digit.
std::string WidestResult(std::string_view decimal_separator, char digit = '8');

// What one click on the button does.
struct Click {
  // The box whose text the button refused: the window says `message`, moves the
  // focus there and selects its text; nothing is computed.
  std::optional<int> refused;
  // The new texts of Label2, Label3 and Label6, set in this order; an empty one
  // keeps its old text.
  std::array<std::optional<std::string>, kOutputCount> results;
  // Shown after the results are set; empty for none.
  std::string message;
};

class Calculator {
 public:
  explicit Calculator(std::string decimal_separator) : separator_(std::move(decimal_separator)) {}

  // The text of Txt1(index) changed to `text` (UTF-8).
  void CaptureInput(int index, std::string_view text);
  // "Просчитать" was clicked.
  Click ComputeLengths();

  // Whether Txt1(index) shows the refused mark: a text that does not convert, or the
  // beginning of a number once the button has refused it, until the next edit.
  bool Marked(int index) const { return marked_.at(static_cast<std::size_t>(index)); }
  // Why, as the box's tool tip says it; empty when not marked.
  std::string Tip(int index) const;

  const InputState& state() const { return state_; }
  const std::string& decimal_separator() const { return separator_; }
  std::string ResultText(float value) const { return SingleToText(value, separator_); }

 private:
  std::string separator_;
  InputState state_;
  std::array<bool, kBoxCount> marked_{};
};

}  // namespace cable
