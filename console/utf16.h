// Text in the forms the Windows calls take: UTF-16 for the console's wide calls
// and for file names, UTF-8 back from the wide command line. Plain code, tested on
// every system.
#pragma once

#include <string>
#include <string_view>

namespace console {

// UTF-8 written a piece at a time as UTF-16: a character cut at the end of a piece
// is held until the rest comes; a byte that starts no character is U+FFFD.
class Utf16Stream {
 public:
  std::u16string Feed(std::string_view utf8);
  // What is held at the end, as U+FFFD (nothing when nothing is held).
  std::u16string Finish();

 private:
  std::string held_;
};

// A whole text, with nothing held.
std::u16string Utf16Of(std::string_view utf8);

// UTF-16 as UTF-8; a lone surrogate is U+FFFD.
std::string Utf8Of(std::u16string_view utf16);

// Every LF not already after a CR gets one: the line ends of Windows.
std::string WithCrLf(std::string_view text);

}  // namespace console
