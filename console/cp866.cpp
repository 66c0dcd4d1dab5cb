/*
 * Converts between code page 866 bytes and Unicode or UTF-8. Small arrays of code points are the
 * source for both directions: at build time they are expanded into kUtf8, so that encoding at run
 * time is a table lookup, while the way back uses arithmetic on contiguous ranges and searches the
 * arrays for the rest. The bulk encoder writes into room its caller has sized; the string version
 * makes that room, calls it and trims the result.
 */
#include "cp866.h"

#include <cstring>

namespace console {
namespace {

// Unicode equivalents of 0x00..0x1F and 0x7F: the graphic forms a text screen shows.
constexpr char16_t kControls[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kDelete = 0x2302;

// Unicode equivalents of 0x80..0xFF.
constexpr char16_t kHigh[128] = {
    // 0x80: А..Я
    0x0410,
    0x0411,
    0x0412,
    0x0413,
    0x0414,
    0x0415,
    0x0416,
    0x0417,
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    0x041F,
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0424,
    0x0425,
    0x0426,
    0x0427,
    0x0428,
    0x0429,
    0x042A,
    0x042B,
    0x042C,
    0x042D,
    0x042E,
    0x042F,
    // 0xA0: а..п
    0x0430,
    0x0431,
    0x0432,
    0x0433,
    0x0434,
    0x0435,
    0x0436,
    0x0437,
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    0x043F,
    // 0xB0: shades and box drawing
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    // 0xE0: р..я
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0444,
    0x0445,
    0x0446,
    0x0447,
    0x0448,
    0x0449,
    0x044A,
    0x044B,
    0x044C,
    0x044D,
    0x044E,
    0x044F,
    // 0xF0
    0x0401,
    0x0451,
    0x0404,
    0x0454,
    0x0407,
    0x0457,
    0x040E,
    0x045E,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x2116,
    0x00A4,
    0x25A0,
    0x00A0,
};

// Covers all 256 codes. The upper half is indexed from 0x80: code 0xE0 takes entry 96 of kHigh,
// U+0440.
constexpr char32_t UnicodeOf(std::uint8_t c) {
  if (c < 0x20) return kControls[c];
  if (c == 0x7F) return kDelete;
  if (c < 0x80) return c;
  return kHigh[c - 0x80];
}

constexpr EncodedChar Encoded(char32_t u) {
  // Zeroed because the loop below reads three bytes even when the form is shorter, and constant
  // evaluation may not read an unset one.
  char bytes[4]{};
  EncodedChar e{};
  e.length = static_cast<std::uint8_t>(EncodeUtf8(u, bytes));  // at most 3: the code page is in the BMP
  for (int i = 0; i < 3; ++i) e.bytes[i] = bytes[i];
  return e;
}

constexpr Utf8Tables MakeTables() {
  Utf8Tables t{};
  for (int c = 0; c < 256; ++c) {
    t.screen[c] = Encoded(UnicodeOf(static_cast<std::uint8_t>(c)));
    // The two tables differ only for these codes: code 1 is E2 98 BA on the screen but the single
    // byte 1 in the stream.
    bool control = c < 0x20 || c == 0x7F;
    t.stream[c] = control ? EncodedChar{{static_cast<char>(c), 0, 0}, 1} : t.screen[c];
  }
  return t;
}

}  // namespace

// Built by the compiler, so static constructors elsewhere can use it whatever the order of
// initialization.
constinit const Utf8Tables kUtf8 = MakeTables();

char32_t Cp866ToUnicode(std::uint8_t c) { return UnicodeOf(c); }

// The lowercase letters need two ranges because 0xB0 to 0xDF lies between them: U+043F gives 0xAF,
// but U+0440 gives 0xE0. Code points below 0x20 match nothing and give -1.
int UnicodeToCp866(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
  if (u >= 0x0410 && u <= 0x043F) return static_cast<int>(0x80 + (u - 0x0410));
  if (u >= 0x0440 && u <= 0x044F) return static_cast<int>(0xE0 + (u - 0x0440));
  if (u == kDelete) return 0x7F;
  // Starts at 1: entry 0 is a blank, which has already been returned as 0x20.
  for (int c = 1; c < 32; ++c)
    if (kControls[c] == u) return c;
  for (int c = 0xB0; c < 0xE0; ++c)
    if (kHigh[c - 0x80] == u) return c;
  for (int c = 0xF0; c < 0x100; ++c)
    if (kHigh[c - 0x80] == u) return c;
  return -1;
}

void AppendUtf8(std::string& out, char32_t u) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(u, bytes));
}

void AppendEncoded(std::string& out, std::uint8_t c, Encoding encoding, bool graphic_controls) {
  if (encoding == Encoding::Cp866) {
    out += static_cast<char>(c);
    return;
  }
  const EncodedChar& e = (graphic_controls ? kUtf8.screen : kUtf8.stream)[c];
  out.append(e.bytes, e.length);
}

char* EncodeText(char* out, std::string_view text, Encoding encoding, bool graphic_controls) {
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (text.empty()) return out;
  if (encoding == Encoding::Cp866) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  if (!graphic_controls) {
    // In the stream the ASCII codes are their own encoding: numbers and typed
    // entries go through as they are.
    std::size_t ascii = 0;
    for (std::uint64_t word; ascii + 8 <= text.size(); ascii += 8) {
      std::memcpy(&word, text.data() + ascii, 8);
      // One set top bit among the eight bytes ends the fast loop, whatever the byte order. The
      // next loop then passes at most seven more ASCII bytes.
      if (word & 0x8080'8080'8080'8080u) break;
    }
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    std::memcpy(out, text.data(), ascii);
    out += ascii;
    text.remove_prefix(ascii);
  }
  const EncodedChar* table = graphic_controls ? kUtf8.screen : kUtf8.stream;
  // Four bytes copied per character: the last is overwritten by the next one or
  // lies in the one byte of room beyond.
  for (char c : text) {
    const EncodedChar& e = table[static_cast<unsigned char>(c)];
    // Copies the length byte too, but moves on by the length alone. After a final three-byte
    // character that extra byte lands just past the text.
    std::memcpy(out, &e, 4);
    out += e.length;
  }
  return out;
}

// Grows the string to the worst case, then cuts it to what was written: ten characters add 31
// bytes at first. `text` must not view `out` itself, since the resize may move its buffer.
void AppendEncodedText(std::string& out, std::string_view text, Encoding encoding, bool graphic_controls) {
  const std::size_t size = out.size();
  out.resize(size + kMaxEncodedSize * text.size() + 1);
  char* end = EncodeText(out.data() + size, text, encoding, graphic_controls);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string Utf8ToCp866(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    Utf8Char c = DecodeUtf8(utf8.substr(i));
    // A bad byte costs one '?' and is stepped over alone; a character cut off by the end of the
    // text gives one '?' for all its bytes.
    if (c.status != Utf8Char::Status::Ok) {
      out += '?';
      i += c.length;
      continue;
    }
    i += c.length;
    // Control codes pass before the lookup, which would answer -1 and turn a line feed into '?'.
    if (c.u < 0x20) {
      out += static_cast<char>(c.u);
      continue;
    }
    int code = UnicodeToCp866(c.u);
    out += code < 0 ? '?' : static_cast<char>(code);
  }
  return out;
}

std::string Cp866ToUtf8(std::string_view cp866, bool graphic_controls) {
  std::string out;
  // Two bytes suit Cyrillic letters; a text full of box drawing needs three each and makes the
  // string grow.
  out.reserve(cp866.size() * 2);
  for (char c : cp866) AppendEncoded(out, static_cast<std::uint8_t>(c), Encoding::Utf8, graphic_controls);
  return out;
}

}  // namespace console
