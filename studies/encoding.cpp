#include "encoding.h"

#include <cerrno>

#include "cp866.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace studies {
namespace {

constexpr std::size_t kBlock = 65536;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

#ifndef _WIN32
const char* IconvName(TextEncoding e) {
  switch (e) {
    case TextEncoding::kUtf16Le: return "UTF-16LE";
    case TextEncoding::kUtf16Be: return "UTF-16BE";
    case TextEncoding::kWindows1251: return "CP1251";
    case TextEncoding::kUtf8: break;
  }
  return "UTF-8";
}
#endif

std::size_t UnitSize(TextEncoding e) {
  return e == TextEncoding::kUtf16Le || e == TextEncoding::kUtf16Be ? 2 : 1;
}

// One direction of a conversion between UTF-8 and another encoding: the C
// library's iconv, or on Windows, which has none, the system's own conversions.
class Iconv {
 public:
  Iconv(TextEncoding to, TextEncoding from) : to_(to), from_(from) {
#ifndef _WIN32
    // Writing, a character the encoding lacks takes its nearest form.
    const std::string to_name = std::string(IconvName(to)) + (to == TextEncoding::kUtf8 ? "" : "//TRANSLIT");
    cd_ = ::iconv_open(to_name.c_str(), IconvName(from));
#endif
  }
  ~Iconv() {
#ifndef _WIN32
    if (cd_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd_);
#endif
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  enum class Stop { kDone, kIncomplete, kInvalid };
  // Converts as much of `in` as it can, appending to `out`; `used` bytes of `in`
  // were taken.
  Stop Convert(std::string_view in, std::string& out, std::size_t& used) {
    used = 0;
#ifndef _WIN32
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      out.append(in);
      used = in.size();
      return Stop::kDone;
    }
    char* inp = const_cast<char*>(in.data());
    std::size_t inleft = in.size();
    while (inleft > 0) {
      char chunk[kBlock];
      char* outp = chunk;
      std::size_t outleft = sizeof chunk;
      std::size_t r = ::iconv(cd_, &inp, &inleft, &outp, &outleft);
      out.append(chunk, static_cast<std::size_t>(outp - chunk));
      used = in.size() - inleft;
      if (r != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      return errno == EINVAL ? Stop::kIncomplete : Stop::kInvalid;
    }
    return Stop::kDone;
#else
    return from_ == TextEncoding::kUtf8 ? Encode(in, out, used) : Decode(in, out, used);
#endif
  }

 private:
#ifdef _WIN32
  // UTF-16 units of the text, through the system's conversion.
  static std::wstring Wide(std::string_view in, UINT code_page) {
    std::wstring wide(in.size(), L'\0');
    const int n = ::MultiByteToWideChar(code_page, 0, in.data(), static_cast<int>(in.size()), wide.data(),
                                        static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return wide;
  }
  static void Narrow(const std::wstring& wide, UINT code_page, std::string& out) {
    if (wide.empty()) return;
    const bool utf8 = code_page == CP_UTF8;
    const int n = ::WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        utf8 ? nullptr : "?", nullptr);
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
    ::WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), out.data() + at, n,
                          utf8 ? nullptr : "?", nullptr);
  }
  // UTF-8 (whole characters: the writer hands over whole records) to the encoding.
  Stop Encode(std::string_view in, std::string& out, std::size_t& used) {
    const std::wstring wide = Wide(in, CP_UTF8);
    used = in.size();
    if (to_ == TextEncoding::kWindows1251) {
      Narrow(wide, 1251, out);
      return Stop::kDone;
    }
    for (wchar_t u : wide) {
      const auto unit = static_cast<unsigned>(u);
      const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
      out += to_ == TextEncoding::kUtf16Be ? std::string{hi, lo} : std::string{lo, hi};
    }
    return Stop::kDone;
  }
  // The encoding to UTF-8; a unit cut at the end of `in` waits for the next read.
  Stop Decode(std::string_view in, std::string& out, std::size_t& used) {
    if (from_ == TextEncoding::kWindows1251) {
      Narrow(Wide(in, 1251), CP_UTF8, out);
      used = in.size();
      return Stop::kDone;
    }
    std::wstring wide;
    std::size_t i = 0;
    for (; i + 1 < in.size(); i += 2) {
      const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
      wide += static_cast<wchar_t>(from_ == TextEncoding::kUtf16Be ? a << 8 | b : b << 8 | a);
    }
    // A high surrogate at the end waits for its pair.
    if (!wide.empty() && wide.back() >= 0xD800 && wide.back() < 0xDC00) {
      wide.pop_back();
      i -= 2;
    }
    Narrow(wide, CP_UTF8, out);
    used = i;
    return i < in.size() ? Stop::kIncomplete : Stop::kDone;
  }
#endif
  TextEncoding to_, from_;
#ifndef _WIN32
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
#endif
};

}  // namespace

TextEncoding DetectEncoding(std::string_view b) {
  if (b.starts_with("\xFF\xFE")) return TextEncoding::kUtf16Le;
  if (b.starts_with("\xFE\xFF")) return TextEncoding::kUtf16Be;
  while (!b.empty()) {
    console::Utf8Char c = console::DecodeUtf8(b);
    if (c.status == console::Utf8Char::Status::Incomplete) break;  // cut at the end of the read
    if (c.status == console::Utf8Char::Status::Invalid) return TextEncoding::kWindows1251;
    b.remove_prefix(c.length);
  }
  return TextEncoding::kUtf8;
}

class DecodingSource::Converter : public Iconv {
 public:
  explicit Converter(TextEncoding from) : Iconv(TextEncoding::kUtf8, from) {}
};

DecodingSource::DecodingSource(ByteSource& raw) : raw_(raw) {}
DecodingSource::~DecodingSource() = default;

long DecodingSource::Read(char* buffer, std::size_t size) {
  // UTF-8 once known: straight through.
  if (started_ && !converter_ && pending_pos_ == pending_.size() && decoded_pos_ == decoded_.size())
    return raw_ended_ ? 0 : raw_.Read(buffer, size);
  while (decoded_pos_ == decoded_.size()) {
    decoded_.clear();
    decoded_pos_ = 0;
    if (raw_ended_ && pending_pos_ == pending_.size()) return 0;
    if (!raw_ended_) {
      pending_.erase(0, pending_pos_);
      pending_pos_ = 0;
      std::size_t have = pending_.size();
      pending_.resize(have + kBlock);
      long n = raw_.Read(pending_.data() + have, kBlock);
      pending_.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
      if (n < 0) return -1;
      if (n == 0) raw_ended_ = true;
    }
    if (!started_) {
      // The encoding is told from the whole first line at least (a pipe may give
      // it in pieces).
      if (!raw_ended_ && pending_.find_first_of("\r\n") == std::string::npos && pending_.size() < kBlock)
        continue;
      started_ = true;
      encoding_ = DetectEncoding(pending_);
      if (encoding_ != TextEncoding::kUtf8) converter_ = std::make_unique<Converter>(encoding_);
      // The mark of UTF-16 says only which one it is.
      if (encoding_ == TextEncoding::kUtf16Le || encoding_ == TextEncoding::kUtf16Be) pending_pos_ = 2;
    }
    std::string_view in(pending_.data() + pending_pos_, pending_.size() - pending_pos_);
    if (!converter_) {
      decoded_.append(in);
      pending_pos_ = pending_.size();
      continue;
    }
    for (;;) {
      std::size_t used = 0;
      Iconv::Stop stop = converter_->Convert(in, decoded_, used);
      pending_pos_ += used;
      in.remove_prefix(used);
      if (stop == Iconv::Stop::kDone) break;
      if (stop == Iconv::Stop::kIncomplete && !raw_ended_) break;  // the rest comes with the next read
      // A unit the encoding lacks, or one cut off by the end: the replacement.
      const std::size_t skip = std::min(in.size(), UnitSize(encoding_));
      decoded_.append(kReplacement);
      pending_pos_ += skip;
      in.remove_prefix(skip);
      if (in.empty()) break;
    }
  }
  const std::size_t n = std::min(size, decoded_.size() - decoded_pos_);
  decoded_.copy(buffer, n, decoded_pos_);
  decoded_pos_ += n;
  return static_cast<long>(n);
}

class EncodingSink::Converter : public Iconv {
 public:
  explicit Converter(TextEncoding to) : Iconv(to, TextEncoding::kUtf8) {}
};

EncodingSink::EncodingSink(ByteSink& raw, TextEncoding encoding) : raw_(raw), encoding_(encoding) {
  if (encoding_ != TextEncoding::kUtf8) converter_ = std::make_unique<Converter>(encoding_);
}
EncodingSink::~EncodingSink() = default;

bool EncodingSink::Write(std::string_view utf8) {
  if (!converter_) return raw_.Write(utf8);
  std::string out;
  if (!started_) {
    started_ = true;
    // Appended, not assigned: GCC 12 warns falsely on the assignment of a literal.
    if (encoding_ == TextEncoding::kUtf16Le) out.append("\xFF\xFE", 2);
    if (encoding_ == TextEncoding::kUtf16Be) out.append("\xFE\xFF", 2);
  }
  while (!utf8.empty()) {
    std::size_t used = 0;
    Iconv::Stop stop = converter_->Convert(utf8, out, used);
    utf8.remove_prefix(used);
    if (stop == Iconv::Stop::kDone) break;
    // Not even a transliteration: a question mark for the character.
    std::size_t skip = 1;
    while (skip < utf8.size() && (static_cast<unsigned char>(utf8[skip]) & 0xC0) == 0x80) ++skip;
    utf8.remove_prefix(std::min(skip, utf8.size()));
    std::size_t ignored = 0;
    converter_->Convert("?", out, ignored);
  }
  return raw_.Write(out);
}

}  // namespace studies
