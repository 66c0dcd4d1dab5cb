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

// The most bytes a character takes encoded: the code page lies in the BMP.
inline constexpr std::size_t kMaxEncodedSize = 3;

// Encodes a whole text in one pass into `out`, which has room for
// kMaxEncodedSize * text.size() + 1 bytes, and returns the end of what it wrote.
char* EncodeText(char* out, std::string_view text, Encoding encoding, bool graphic_controls);

// Appends a whole text in one pass: the hot path of every line written.
void AppendEncodedText(std::string& out, std::string_view text, Encoding encoding, bool graphic_controls);

// Appends the encoded form of one character. With `graphic_controls` the control
// codes 1 to 31 and 127 are written as their graphic forms (on the screen);
// without it they stay the bytes they are (in stream output).
void AppendEncoded(std::string& out, std::uint8_t c, Encoding encoding, bool graphic_controls);

// The one UTF-8 encoder: writes the form of `u` (below U+110000) into `out` and
// returns its length, 1 to 4.
constexpr std::size_t EncodeUtf8(char32_t u, char (&out)[4]) {
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (u >> 18));
  out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (u & 0x3F));
  return 4;
}

// Appends the UTF-8 form of a Unicode character.
void AppendUtf8(std::string& out, char32_t u);

// The one UTF-8 decoder, strict: no overlong forms, no surrogates, nothing beyond
// U+10FFFF. Looks at the character at the start of `in` (not empty).
struct Utf8Char {
  enum class Status : std::uint8_t {
    Ok,          // `u`, from `length` bytes
    Invalid,     // the first byte starts no character here: it is one bad byte
    Incomplete,  // the bytes so far are a valid start: more may complete it
  };
  Status status;
  char32_t u;
  std::size_t length;
};
constexpr Utf8Char DecodeUtf8(std::string_view in) {
  using enum Utf8Char::Status;
  auto b = static_cast<unsigned char>(in[0]);
  if (b < 0x80) return {Ok, b, 1};
  std::size_t length;
  char32_t u;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    u = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    u = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    u = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {Invalid, 0, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == in.size()) return {Incomplete, 0, i};
    auto c = static_cast<unsigned char>(in[i]);
    if (c < low || c > high) return {Invalid, 0, 1};
    low = 0x80;
    high = 0xBF;
    u = (u << 6) | (c & 0x3F);
  }
  return {Ok, u, length};
}

// A text known when the program is built, in both of its forms: the code page 866
// bytes the dialogue works with, and the UTF-8 bytes that stand for them (the
// literal as written), so that output in UTF-8 needs no encoding at run time.
struct Text {
  std::string_view cp866;
  std::string_view utf8;
  constexpr operator std::string_view() const { return cp866; }
  friend constexpr bool operator==(Text a, std::string_view b) { return a.cp866 == b; }
};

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

// The literals of the programs are valid UTF-8; anything else stops the build.
consteval char32_t DecodeAt(const char* s, std::size_t n, std::size_t& i) {
  Utf8Char c = DecodeUtf8(std::string_view(s + i, n - 1 - i));
  if (c.status != Utf8Char::Status::Ok) throw "a literal that is not valid UTF-8";
  i += c.length;
  return c.u;
}

consteval std::size_t CountChars(const char* s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < n;) {
    DecodeAt(s, n, i);
    ++count;
  }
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
  for (std::size_t k = 0; k < n; ++k)
    out[k] = static_cast<char>(ToCp866(DecodeAt(S.chars, sizeof(S.chars), i)));
  return out;
}

template <Utf8Literal S>
inline constexpr auto kCp866Storage = ConvertLiteral<S>();

template <Utf8Literal S>
inline constexpr Text kText{{kCp866Storage<S>.data(), kCp866Storage<S>.size()},
                            {S.chars, sizeof(S.chars) - 1}};

}  // namespace detail

// A reference to one object a literal: a call that takes the Text by reference
// hands on its address, instead of 32 bytes stored anew on the stack each time.
template <detail::Utf8Literal S>
constexpr const Text& operator""_cp866() {
  return detail::kText<S>;
}

// Run-time conversion of UTF-8 text (for tests and tools); characters outside
// the code page become '?'.
std::string Utf8ToCp866(std::string_view utf8);
std::string Cp866ToUtf8(std::string_view cp866, bool graphic_controls = true);

}  // namespace console
