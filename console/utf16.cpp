/*
 * Converts text between UTF-8 and UTF-16 and adds the CRs of Windows line ends. The stream carries
 * an incomplete tail from one feed to the next, so the finish has to come last to turn a leftover
 * into U+FFFD.
 */
#include "utf16.h"

#include "cp866.h"

namespace console {

namespace {

void AppendUtf16(std::u16string& out, char32_t u) {
  if (u < 0x10000) {
    out += static_cast<char16_t>(u);
  } else {
    // U+1D11E leaves 0xD11E, whose upper bits 0x34 and lower ten bits 0x11E give D834 DD1E.
    u -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (u >> 10));
    out += static_cast<char16_t>(0xDC00 + (u & 0x3FF));
  }
}

}  // namespace

std::u16string Utf16Stream::Feed(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::string joined;
  if (!held_.empty()) {
    joined = held_ + std::string(utf8);
    // The view now points into joined, which therefore has to outlive the loop.
    utf8 = joined;
    held_.clear();
  }
  while (!utf8.empty()) {
    Utf8Char c = DecodeUtf8(utf8);
    if (c.status == Utf8Char::Status::Incomplete) {
      held_ = std::string(utf8);
      break;
    }
    AppendUtf16(out, c.status == Utf8Char::Status::Ok ? c.u : U'\uFFFD');
    utf8.remove_prefix(c.length);
  }
  return out;
}

std::u16string Utf16Stream::Finish() {
  std::u16string out = held_.empty() ? std::u16string() : std::u16string(1, u'\uFFFD');
  held_.clear();
  return out;
}

std::u16string Utf16Of(std::string_view utf8) {
  Utf16Stream stream;
  std::u16string out = stream.Feed(utf8);
  return out + stream.Finish();
}

std::string Utf8Of(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // The increment consumes the low surrogate, so the loop does not meet it again as a lone
      // one.
      u = 0x10000 + ((u - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = U'\uFFFD';
    }
    AppendUtf8(out, u);
  }
  return out;
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looks back in the input, not the output.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace console
