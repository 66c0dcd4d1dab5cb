#include "encoding.h"

#include <cerrno>

#include "cp866.h"
#ifndef _WIN32
#include <iconv.h>
#endif

namespace studies {
namespace {

constexpr std::size_t kBlock = 65536;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

const char* IconvName(TextEncoding e) {
  switch (e) {
    case TextEncoding::kUtf16Le: return "UTF-16LE";
    case TextEncoding::kUtf16Be: return "UTF-16BE";
    case TextEncoding::kWindows1251: return "CP1251";
    case TextEncoding::kUtf8: break;
  }
  return "UTF-8";
}

std::size_t UnitSize(TextEncoding e) {
  return e == TextEncoding::kUtf16Le || e == TextEncoding::kUtf16Be ? 2 : 1;
}

// One direction of the C library's conversion. Without it (Windows) the bytes
// pass as they are.
class Iconv {
 public:
  Iconv(const char* to, const char* from) {
#ifndef _WIN32
    cd_ = ::iconv_open(to, from);
#else
    (void)to, (void)from;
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
      char chunk[4 * kBlock / 4];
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
    out.append(in);
    used = in.size();
    return Stop::kDone;
#endif
  }

 private:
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
  explicit Converter(TextEncoding from) : Iconv("UTF-8", IconvName(from)) {}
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
  explicit Converter(TextEncoding to) : Iconv((std::string(IconvName(to)) + "//TRANSLIT").c_str(), "UTF-8") {}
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
