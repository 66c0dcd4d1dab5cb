// The two inputs: the keyboard through the key decoder, and a byte stream. They
// read and say what came; the Console edits and acts. Compiled as code file 1:
// the end of the input is a fatal error whose place is here.
#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime.h"

namespace console {
namespace {

// A lone ESC is the Esc key when nothing follows within this time.
constexpr int kEscapeWaitMs = 30;
// What a character of a stream that the console cannot show is in the entry.
constexpr std::uint8_t kNotShown = '?';

InputEvent KeyEvent(Key key) { return {InputEvent::Kind::Key, key, {}, {0, 0}}; }
InputEvent Happened(InputEvent::Kind kind) { return {kind, Key{}, {}, {0, 0}}; }
InputEvent EndAt(unsigned line) { return {InputEvent::Kind::End, Key{}, {}, {CALC_CODE_FILE, line}}; }

// ---- Keyboard ------------------------------------------------------------

class KeyboardInput final : public Input {
 public:
  explicit KeyboardInput(KeyDecoder keys) : keys_(std::move(keys)) {}

  InputEvent NextInEntry(bool, bool wait) override { return Next(wait); }
  InputEvent NextAnswer(bool wait) override { return Next(wait); }
  bool typed() const override { return true; }

  std::optional<Position> FindCursor() override { return QueryCursor(&keys_); }
  bool TakeCursorStyle(int& style) override {
    if (late_style_ >= 0) {
      style = std::exchange(late_style_, -1);
      return true;
    }
    return keys_.TakeCursorStyle(style);
  }

  void DiscardTypedAhead() override {
    keys_.Clear();
    platform::DiscardTypedAhead(platform::Channel::Input);
  }

  // The keys typed before the prompt appeared were dropped with DiscardTypedAhead:
  // the first key after it counts, however soon it came, and what the terminal
  // sends of its own (a late answer) is no key.
  void AwaitAnyKey() override {
    char buffer[256];
    for (Key key; !keys_.Next(key);) {
      const bool incomplete = keys_.Incomplete();
      long n =
          platform::Read(platform::Channel::Input, buffer, sizeof buffer, incomplete ? kEscapeWaitMs : -1);
      if (n == -1) {
        keys_.Expire();
        continue;
      }
      if (n <= 0) break;
      keys_.Feed({buffer, static_cast<std::size_t>(n)});
    }
    // Every byte that is already there or arrives within a moment: the rest of a
    // special key's sequence must not stay behind.
    while (platform::Read(platform::Channel::Input, buffer, sizeof buffer, kEscapeWaitMs) > 0) {}
    int style;
    if (keys_.TakeCursorStyle(style)) late_style_ = style;
    keys_.Clear();
    platform::DiscardTypedAhead(platform::Channel::Input);
  }

 private:
  // The next key; the rest of a special key's sequence is awaited a moment.
  InputEvent Next(bool wait) {
    for (;;) {
      Key key;
      if (keys_.Next(key)) return KeyEvent(key);
      char buffer[4096];
      long n;
      if (!wait) return Happened(InputEvent::Kind::Idle);
      wait = false;
      if (keys_.Incomplete()) {
        n = platform::Read(platform::Channel::Input, buffer, sizeof buffer, kEscapeWaitMs, true);
        if (n == -1) {
          keys_.Expire();
          wait = true;  // the wait was a moment's, not the one allowed
          continue;
        }
      } else {
        n = platform::Read(platform::Channel::Input, buffer, sizeof buffer, -1, true);
      }
      if (n == platform::kWokenBySignal) return Happened(InputEvent::Kind::Signal);
      if (n == 0) return EndAt(__LINE__);
      keys_.Feed({buffer, static_cast<std::size_t>(n)});
    }
  }

  KeyDecoder keys_;
  int late_style_ = -1;  // named while the return prompt waited
};

// ---- Stream --------------------------------------------------------------

// A byte stream, acted on as its bytes arrive: a script that writes one line and
// waits for the next prompt gets it. What a line end or an answer leaves to skip
// (the LF of a CR LF, the rest of the answer's line) is skipped only when the
// next line is read.
class StreamInput final : public Input {
 public:
  StreamInput(Encoding encoding, std::unique_ptr<ByteSource> source)
      : encoding_(encoding), source_(std::move(source)), buffer_(new char[kBlock]) {}

  InputEvent NextInEntry(bool whole_line, bool wait) override {
    if (Fill status = SkipPending(wait); status != Fill::Ready) return NotReady(status);
    std::string_view line;
    if (whole_line && TakePrintableLine(line)) return {InputEvent::Kind::Line, Key{}, line, {0, 0}};
    Key key;
    switch (Next(key, wait)) {
      case Item::Key: return KeyEvent(key);
      case Item::LineEnd: return KeyEvent(Key::Char('\r'));
      case Item::End: return EndAt(__LINE__);
      case Item::Idle: return Happened(InputEvent::Kind::Idle);
      case Item::Signal: return Happened(InputEvent::Kind::Signal);
    }
    return Happened(InputEvent::Kind::Idle);
  }

  // The first character of the next line; the rest of that line and its line end
  // are skipped when the next line is read. An empty line answers with CR, which
  // is not "0".
  InputEvent NextAnswer(bool wait) override {
    if (Fill status = SkipPending(wait); status != Fill::Ready) return NotReady(status);
    Key key;
    switch (Next(key, wait)) {
      case Item::Key: skip_line_ = true; return KeyEvent(key);
      case Item::LineEnd: return KeyEvent(Key::Char('\r'));
      case Item::End: return EndAt(__LINE__);
      case Item::Idle: return Happened(InputEvent::Kind::Idle);
      case Item::Signal: return Happened(InputEvent::Kind::Signal);
    }
    return Happened(InputEvent::Kind::Idle);
  }

  bool file() const override { return source_->Seekable(); }

  std::optional<Position> FindCursor() override { return QueryCursor(nullptr); }

  // From a file, the next reader goes on where this run stopped: at the start of
  // the line after the last one used, or right after a break.
  void Leave(EndKind kind) override {
    if (!source_->Seekable()) return;
    if (kind != EndKind::Break) {
      // A file never waits: the skipping reads on until it is done.
      for (bool wait = true; SkipPending(wait) == Fill::Idle; wait = true) {}
    }
    source_->GiveBack(end_ - pos_);
    pos_ = end_;
  }

  bool TakeWholeLine(std::string_view& line) override {
    if (skip_line_ || skip_lf_) {
      bool wait = false;
      if (SkipPending(wait) != Fill::Ready) return false;
    }
    return TakePrintableLine(line);
  }

 private:
  enum class Item { Key, LineEnd, End, Idle, Signal };
  // Whether the bytes wanted are there: Ready, or fewer left (Short), or not without
  // a wait (Idle), or a signal woke the wait.
  enum class Fill { Ready, Short, Idle, Signal };

  static constexpr std::size_t kBlock = 1 << 16;
  static constexpr std::size_t kLongestLine = 255;

  std::size_t Available() const { return end_ - pos_; }

  // A skipping that could not finish for now: what the caller is told.
  static InputEvent NotReady(Fill status) {
    return Happened(status == Fill::Signal ? InputEvent::Kind::Signal : InputEvent::Kind::Idle);
  }

  // Makes at least `want` bytes available when the source has them, reading at most
  // once and only with `wait`.
  Fill Need(std::size_t want, bool& wait) {
    while (Available() < want && !ended_) {
      if (!wait) return Fill::Idle;
      wait = false;
      if (pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, Available());
        end_ -= pos_;
        pos_ = 0;
      }
      long n = source_->Read(buffer_.get() + end_, kBlock - end_);
      if (n == platform::kWokenBySignal) return Fill::Signal;
      if (n <= 0)
        ended_ = true;
      else
        end_ += static_cast<std::size_t>(n);
    }
    return Available() >= want ? Fill::Ready : Fill::Short;
  }

  // What the last line end or answer left to skip, now that more is read. Ready
  // also when the input ended on the way.
  Fill SkipPending(bool& wait) {
    while (skip_line_) {
      Fill f = Need(1, wait);
      if (f == Fill::Short) return Fill::Ready;
      if (f != Fill::Ready) return f;
      char b = buffer_[pos_++];
      if (b == '\r' || b == '\n') {
        skip_line_ = false;
        skip_lf_ = b == '\r';
      }
    }
    if (skip_lf_) {
      Fill f = Need(1, wait);
      if (f == Fill::Short) return Fill::Ready;
      if (f != Fill::Ready) return f;
      if (buffer_[pos_] == '\n') ++pos_;
      skip_lf_ = false;
    }
    return Fill::Ready;
  }

  // A whole line of printable ASCII characters (no more than an entry holds),
  // already in the buffer, with its line end. `line` lies in the buffer.
  bool TakePrintableLine(std::string_view& line) {
    const char* begin = buffer_.get() + pos_;
    const std::size_t n = std::min(Available(), kLongestLine + 1);
    std::size_t i = 0;
    for (;; i += 8) {
      if (i + 8 > n) {
        while (i < n && static_cast<unsigned char>(begin[i] - 0x20) < 0x5F) ++i;
        break;
      }
      // Eight bytes at once, the first lowest (x86): the high bit of each byte below
      // 0x20 or from 0x7F up. A borrow or carry reaches only the bytes above the one
      // that made it, so the lowest mark is exact.
      static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
      constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
      std::uint64_t w;
      std::memcpy(&w, begin + i, 8);
      const std::uint64_t outside = ((w - 0x20 * kOnes) | (w + kOnes) | w) & kHigh;
      if (outside != 0) {
        i += static_cast<std::size_t>(__builtin_ctzll(outside)) / 8;
        break;
      }
    }
    if (i == n || (begin[i] != '\r' && begin[i] != '\n')) return false;
    line = std::string_view(begin, i);
    pos_ += i + 1;
    skip_lf_ = begin[i] == '\r';
    return true;
  }

  // One character of the input as a key. CR, LF and CR LF are each one line end.
  Item Next(Key& key, bool& wait) {
    switch (Need(1, wait)) {
      case Fill::Ready: break;
      case Fill::Short: return Item::End;
      case Fill::Idle: return Item::Idle;
      case Fill::Signal: return Item::Signal;
    }
    auto b = static_cast<unsigned char>(buffer_[pos_]);
    if (b == '\r' || b == '\n') {
      ++pos_;
      skip_lf_ = b == '\r';
      return Item::LineEnd;
    }
    if (b < 0x80 || encoding_ == Encoding::Cp866) {
      ++pos_;
      key = Key::Char(b);
      return Item::Key;
    }
    // A UTF-8 character: one key, decoded as the keyboard decodes it, as soon as
    // its own bytes are in. One the console cannot show (and each byte that is no
    // UTF-8 character) stays a character of the line, one that is no digit: a number
    // is never changed by dropping it.
    for (;;) {
      std::string_view rest(buffer_.get() + pos_, Available());
      std::size_t used = DecodeTypedCharacter(rest, ended_, encoding_, key);
      if (used > 0) {
        pos_ += used;
        if (key.special == SpecialKey::Refused) key = Key::Char(kNotShown);
        return Item::Key;
      }
      switch (Need(Available() + 1, wait)) {
        case Fill::Ready:
        case Fill::Short: break;
        case Fill::Idle: return Item::Idle;
        case Fill::Signal: return Item::Signal;
      }
    }
  }

  Encoding encoding_;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<char[]> buffer_;  // read in blocks
  std::size_t pos_ = 0;             // the next byte
  std::size_t end_ = 0;             // the end of what was read
  bool ended_ = false;
  bool skip_lf_ = false;    // an LF right after the last CR belongs to that line end
  bool skip_line_ = false;  // the answer's line goes on to its line end
};

}  // namespace

std::unique_ptr<Input> MakeKeyboardInput(KeyDecoder decoder) {
  return std::make_unique<KeyboardInput>(std::move(decoder));
}

std::unique_ptr<Input> MakeStreamInput(Encoding encoding, std::unique_ptr<ByteSource> source) {
  return std::make_unique<StreamInput>(encoding, std::move(source));
}

}  // namespace console
