// Code page 866: the one-byte character set in which every console text is held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// How texts reach the terminal and the output stream.
enum class Encoding : std::uint8_t {
  Utf8,   // each character as the UTF-8 form of its Unicode equivalent
  Cp866,  // the bytes as they are
};

// The Unicode character shown for a code page 866 byte. The control codes 1 to 31
// and 127 give their graphic forms (1 is U+263A, 127 is U+2302); 0 gives a blank.
char32_t Cp866ToUnicode(std::uint8_t c);

// The code page 866 byte of a Unicode character, or -1 when the code page has none.
// The graphic forms of the control codes map back to those codes.
int UnicodeToCp866(char32_t u);

// The UTF-8 forms of the 256 codes, for the screen (control codes as graphic forms)
// and for the stream (control codes as the bytes they are).
struct EncodedChar {
  char bytes[3];
  std::uint8_t length;
};
static_assert(sizeof(EncodedChar) == 4, "copied as one 4-byte word");
struct Utf8Tables {
  EncodedChar screen[256];
  EncodedChar stream[256];
};
extern const Utf8Tables kUtf8;

// Appends a whole text in one pass: the hot path of every line written.
void AppendEncodedText(std::string& out, std::string_view text, Encoding encoding, bool graphic_controls);

// Appends the encoded form of one character. With `graphic_controls` the control
// codes 1 to 31 and 127 are written as their graphic forms (on the screen);
// without it they stay the bytes they are (in stream output).
void AppendEncoded(std::string& out, std::uint8_t c, Encoding encoding, bool graphic_controls);

// Appends the UTF-8 form of a Unicode character.
void AppendUtf8(std::string& out, char32_t u);

// Compile-time conversion of a UTF-8 literal to code page 866:
//   constexpr std::string_view kPrompt = "Длина сближения R(км) "_cp866;
namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char chars[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
};

consteval char32_t DecodeAt(const char* s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) { ++i; return b; }
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  char32_t u = b & (0x3F >> extra);
  ++i;
  for (int k = 0; k < extra; ++k, ++i) u = (u << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return u;
}

consteval std::size_t CountChars(const char* s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < n;) { DecodeAt(s, i); ++count; }
  return count;
}

consteval std::uint8_t ToCp866(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<std::uint8_t>(u);
  if (u >= 0x0410 && u <= 0x043F) return static_cast<std::uint8_t>(0x80 + (u - 0x0410));
  if (u >= 0x0440 && u <= 0x044F) return static_cast<std::uint8_t>(0xE0 + (u - 0x0440));
  if (u == 0x0401) return 0xF0;
  if (u == 0x0451) return 0xF1;
  throw "a character that code page 866 lacks";  // the texts of the programs never need more
}

template <Utf8Literal S>
consteval auto ConvertLiteral() {
  constexpr std::size_t n = CountChars(S.chars, sizeof(S.chars));
  std::array<char, n> out{};
  std::size_t i = 0;
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<char>(ToCp866(DecodeAt(S.chars, i)));
  return out;
}

template <Utf8Literal S>
inline constexpr auto kCp866Storage = ConvertLiteral<S>();

}  // namespace detail

template <detail::Utf8Literal S>
constexpr std::string_view operator""_cp866() {
  return {detail::kCp866Storage<S>.data(), detail::kCp866Storage<S>.size()};
}

// Run-time conversion of UTF-8 text (for tests and tools); characters outside
// the code page become '?'.
std::string Utf8ToCp866(std::string_view utf8);
std::string Cp866ToUtf8(std::string_view cp866, bool graphic_controls = true);

}  // namespace console
