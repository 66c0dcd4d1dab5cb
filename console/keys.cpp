// Key decoding: the bytes a terminal sends, turned into keys.
//
// The sequences, whatever TERM says (ESC is 0x1B, CSI is ESC [, SS3 is ESC O):
//   CSI x, CSI 1 ; m x, CSI m x      cursor keys, Home, End, F1-F4 of the xterm family,
//                                    VT100, tmux and screen; old xterms put the modifier first
//   SS3 x, SS3 m x                   the same keys in application cursor mode; rxvt's
//                                    Ctrl arrows; the keypad in application mode
//   CSI n ~, CSI n ; m ~             editing and function keys of VT220, xterm, rxvt, the
//                                    Linux console, tmux and screen
//   CSI n ^, CSI n $, CSI n @        rxvt's forms of the same with Ctrl, Shift, Ctrl+Shift
//   CSI [ A .. CSI [ E               F1-F5 of the Linux console
//   ESC ESC sequence                 rxvt's Alt with a special key
// Any other ESC is the Esc key: a lone one once Expire() says nothing followed, one
// before a character (the programs bind no Alt key, and a quick Esc then "45" must
// not lose the 4), one before another ESC that starts no sequence.
// The modifier m is 1 plus the sum of Shift 1, Alt 2, Ctrl 4 and Meta 8. Plain keys and
// Ctrl (5) are the only ones with keys of their own; every other modifier, and every
// sequence not listed, gives SpecialKey::Other. A CSI sequence is consumed up to its
// final byte; one that runs on for more than kMaxSequence bytes is discarded to its end.
// Bracketed paste markers (CSI 200 ~, CSI 201 ~) are dropped: the text between them is
// typed as it comes.
//
// What the terminal sends of its own is no key either, wherever it arrives, and is
// consumed whole without a bell: the cursor position report (CSI n ; m R; a modified
// F3 has the same form and no key), reports with a private marker (CSI ? ..., CSI <
// ... for the mouse), mode reports (CSI ... $ y), focus in and out (CSI I, CSI O),
// the old mouse report (CSI M and three bytes), and the control strings DCS (ESC P)
// and OSC (ESC ]) up to their terminator (ST, that is ESC \ or 0x9C; BEL for OSC;
// CAN and SUB cancel them). A string starts only with a byte that a terminal's answer
// starts with, so that Esc typed quickly before a letter stays the Esc key.
#include "keys.h"

#include <algorithm>
#include <optional>
#include <span>

#include "control_codes.h"

namespace console {
namespace {

constexpr unsigned char kEsc = control::kEscape;
constexpr unsigned char kDel = control::kDelete;
constexpr std::uint8_t kBackspace = control::kBackspace;
constexpr std::uint8_t kEnter = control::kCarriageReturn;

// No key sends more; longer is line noise, skipped without holding it in the buffer.
constexpr std::size_t kMaxSequence = 32;
// Consumed bytes are dropped from the buffer's front once there are this many and
// they outnumber the rest, so each byte is moved at most once on average.
constexpr std::size_t kCompactAt = 4096;

// Values of the modifier parameter.
constexpr int kPlain = 1;
constexpr int kShift = 2;
constexpr int kCtrl = 5;
constexpr int kCtrlShift = 6;

constexpr int kPasteStart = 200;
constexpr int kPasteEnd = 201;

// A control string longer than this is dropped as far as it came, and the rest of
// it is discarded as it arrives.
constexpr std::size_t kMaxString = 512;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1A;
constexpr unsigned char kStringTerminator = 0x9C;

using enum SpecialKey;

constexpr Key S(SpecialKey k) { return Key::Special(k); }
constexpr Key C(char c) { return Key::Char(static_cast<std::uint8_t>(c)); }

// ---- Sequence tables -----------------------------------------------------

struct FinalKey {
  char final;
  Key key;
};

// CSI [1 ; m] x
constexpr FinalKey kCsiFinals[] = {
    {'A', S(Up)},     // kcuu1
    {'B', S(Down)},   // kcud1
    {'C', S(Right)},  // kcuf1
    {'D', S(Left)},   // kcub1
    {'H', S(Home)},   // khome
    {'F', S(End)},    // kend
    {'P', S(F1)},     // kf1 with a modifier (xterm)
    {'Q', S(F2)},     // kf2 with a modifier
    {'R', S(F3)},     // kf3 with a modifier
    {'S', S(F4)},     // kf4 with a modifier
    {'E', S(Other)},  // kb2, the keypad's 5
    {'G', S(Other)},  // kb2 (Linux console)
    {'Z', S(Other)},  // kcbt, Shift+Tab
    {'a', S(Other)},  // kUP (rxvt Shift+Up)
    {'b', S(Other)},  // kDN (rxvt Shift+Down)
    {'c', S(Other)},  // kRIT (rxvt Shift+Right)
    {'d', S(Other)},  // kLFT (rxvt Shift+Left)
};

// SS3 [m] x
constexpr FinalKey kSs3Finals[] = {
    {'A', S(Up)},         // kcuu1 (application cursor mode)
    {'B', S(Down)},       // kcud1
    {'C', S(Right)},      // kcuf1
    {'D', S(Left)},       // kcub1
    {'H', S(Home)},       // khome
    {'F', S(End)},        // kend
    {'P', S(F1)},         // kf1
    {'Q', S(F2)},         // kf2
    {'R', S(F3)},         // kf3
    {'S', S(F4)},         // kf4
    {'a', S(Other)},      // kUP5 (rxvt Ctrl+Up)
    {'b', S(Other)},      // kDN5 (rxvt Ctrl+Down)
    {'c', S(CtrlRight)},  // kRIT5 (rxvt Ctrl+Right)
    {'d', S(CtrlLeft)},   // kLFT5 (rxvt Ctrl+Left)
    {'E', S(Other)},      // kb2, the keypad's 5
    {'M', C(kEnter)},     // kent, the keypad's Enter
    // The keypad in application mode: its characters.
    {'j', C('*')},
    {'k', C('+')},
    {'l', C(',')},
    {'m', C('-')},
    {'n', C('.')},
    {'o', C('/')},
    {'X', C('=')},
    {'p', C('0')},
    {'q', C('1')},
    {'r', C('2')},
    {'s', C('3')},
    {'t', C('4')},
    {'u', C('5')},
    {'v', C('6')},
    {'w', C('7')},
    {'x', C('8')},
    {'y', C('9')},
};

struct NumberKey {
  int number;
  SpecialKey key;
};

// CSI n ~ (and rxvt's CSI n ^ $ @)
constexpr NumberKey kNumberKeys[] = {
    {1, Home},      // khome (Linux console, screen, tmux)
    {2, Insert},    // kich1
    {3, Delete},    // kdch1
    {4, End},       // kend (Linux console, screen, tmux)
    {5, PageUp},    // kpp
    {6, PageDown},  // knp
    {7, Home},      // khome (rxvt)
    {8, End},       // kend (rxvt)
    {11, F1},       // kf1 (rxvt, VT220)
    {12, F2},       // kf2
    {13, F3},       // kf3
    {14, F4},       // kf4
    {15, F5},       // kf5
    {17, F6},       // kf6
    {18, F7},       // kf7
    {19, F8},       // kf8
    {20, F9},       // kf9
    {21, F10},      // kf10
    {23, F11},      // kf11
    {24, F12},      // kf12
};

Key Modified(Key key, int modifier) {
  if (modifier == kPlain) return key;
  if (modifier == kCtrl && !key.IsChar()) return S(WithCtrl(key.special));
  return S(Other);
}

std::optional<Key> FindFinal(std::span<const FinalKey> table, char final) {
  for (const FinalKey& entry : table)
    if (entry.final == final) return entry.key;
  return std::nullopt;
}

std::optional<SpecialKey> FindNumber(int number) {
  for (const NumberKey& entry : kNumberKeys)
    if (entry.number == number) return entry.key;
  return std::nullopt;
}

// ---- Byte classes --------------------------------------------------------

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
// rxvt ends a shifted key with '$', which is an intermediate byte elsewhere.
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F && c != '$'; }
bool IsFinal(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }

// ---- Decoding ------------------------------------------------------------

enum class Outcome : std::uint8_t {
  Key,       // `key`, from `length` bytes
  Drop,      // `length` bytes that give no key
  NeedMore,  // the bytes may be the start of a longer sequence or character
};

struct Decoded {
  Outcome outcome = Outcome::NeedMore;
  Key key;
  std::size_t length = 0;
  bool invalid = false;      // a byte that starts no UTF-8 character
  bool skip_rest = false;    // an over-long sequence: the rest of it is to be discarded
  bool skip_string = false;  // an over-long control string: its rest is to be discarded
};

Decoded Got(Key key, std::size_t length) { return {Outcome::Key, key, length}; }
Decoded Unknown(std::size_t length) { return Got(S(Other), length); }
Decoded NeedMore() { return {}; }
Decoded Dropped(std::size_t length) { return {Outcome::Drop, {}, length}; }
Decoded Invalid() { return {Outcome::Key, S(Refused), 1, true}; }

// One character at the start of `in`. `final`: no byte will follow `in`.
Decoded DecodeCharacter(std::string_view in, bool final, Encoding encoding) {
  unsigned char b = Byte(in[0]);
  if (b == kDel) return Got(Key::Char(kBackspace), 1);
  if (b < 0x80 || encoding == Encoding::Cp866) return Got(Key::Char(b), 1);

  Utf8Char c = DecodeUtf8(in);
  if (c.status == Utf8Char::Status::Invalid) return Invalid();  // the lead byte alone; the next starts afresh
  if (c.status == Utf8Char::Status::Incomplete) return final ? Invalid() : NeedMore();
  const std::size_t length = c.length;
  const char32_t u = c.u;
  int code = UnicodeToCp866(u);
  // The control codes are keys, not characters: their graphic forms are refused, or a
  // typed note sign would be Enter.
  if (code < 0x20) return Got(S(Refused), length);
  return Got(Key::Char(static_cast<std::uint8_t>(code)), length);
}

// Splits "n;m" into at most two numbers (0 where a field is empty). False for private
// markers, sub-parameters and more than two fields: no key of ours sends them.
bool ParseParameters(std::string_view text, int (&values)[2], int& count) {
  values[0] = values[1] = 0;
  count = text.empty() ? 0 : 1;
  for (char c : text) {
    if (c == ';') {
      if (++count > 2) return false;
    } else if (c >= '0' && c <= '9') {
      int& v = values[count - 1];
      v = std::min(v * 10 + (c - '0'), 100000);
    } else {
      return false;
    }
  }
  return true;
}

// The modifier of a letter key: "1;m" or, from old xterms, a lone "m".
int LetterModifier(const int (&values)[2], int count) {
  if (count == 0) return kPlain;
  if (count == 1) return values[0] == 0 ? kPlain : values[0];
  if (values[0] > 1) return 0;  // no letter key has a number
  return values[1] == 0 ? kPlain : values[1];
}

// The key of a complete CSI sequence, or nothing for one to drop.
std::optional<Key> CsiKey(std::string_view parameters, std::string_view intermediates, unsigned char final) {
  int values[2];
  int count;
  if (!intermediates.empty() || !ParseParameters(parameters, values, count)) return S(Other);

  int modifier;
  switch (final) {
    case '~': modifier = count == 2 && values[1] != 0 ? values[1] : kPlain; break;
    case '^': modifier = count == 1 ? kCtrl : 0; break;
    case '$': modifier = count == 1 ? kShift : 0; break;
    case '@': modifier = count == 1 ? kCtrlShift : 0; break;
    default: {
      std::optional<Key> key = FindFinal(kCsiFinals, static_cast<char>(final));
      if (!key) return S(Other);
      return Modified(*key, LetterModifier(values, count));
    }
  }
  if (final == '~' && count == 1 && (values[0] == kPasteStart || values[0] == kPasteEnd)) return std::nullopt;
  std::optional<SpecialKey> key = FindNumber(values[0]);
  if (!key || count == 0) return S(Other);
  return Modified(S(*key), modifier);
}

// The parameter (and for CSI intermediate) bytes from position 2 on. Sets
// `parameters_end` and `end` to the first byte after each; a Decoded result when the
// sequence ends without a final byte.
std::optional<Decoded> ScanSequence(std::string_view in, bool final, bool intermediates,
                                    std::size_t& parameters_end, std::size_t& end) {
  std::size_t limit = std::min(in.size(), kMaxSequence);
  std::size_t i = 2;
  while (i < limit && IsParameter(Byte(in[i]))) ++i;
  parameters_end = i;
  while (intermediates && i < limit && IsIntermediate(Byte(in[i]))) ++i;
  end = i;
  if (i == in.size() && final) return Unknown(i);
  if (i == kMaxSequence) {
    Decoded d = Unknown(i);
    d.skip_rest = true;
    return d;
  }
  if (i == in.size()) return NeedMore();
  // A byte that cannot be in a sequence ends it there and is a key of its own.
  if (!IsFinal(Byte(in[i]))) return Unknown(i);
  return std::nullopt;
}

// `in` starts with CSI.
Decoded DecodeCsi(std::string_view in, bool final) {
  if (in.size() == 2) return final ? Unknown(2) : NeedMore();
  if (in[2] == '[') {  // the Linux console's F1-F5: kf1 .. kf5
    if (in.size() == 3) return final ? Unknown(3) : NeedMore();
    unsigned char c = Byte(in[3]);
    if (c >= 'A' && c <= 'E') return Got(S(static_cast<SpecialKey>(static_cast<int>(F1) + (c - 'A'))), 4);
    return c >= 0x20 && c < kDel ? Unknown(4) : Unknown(3);
  }
  if (in[2] == 'M') {  // the old mouse report: three bytes of button and place follow
    constexpr std::size_t kMouseReport = 6;
    if (in.size() < kMouseReport) return final ? Dropped(in.size()) : NeedMore();
    return Dropped(kMouseReport);
  }
  if (in[2] == 'I' || in[2] == 'O') return Dropped(3);  // focus in, focus out
  std::size_t parameters_end, end;
  if (std::optional<Decoded> d = ScanSequence(in, final, true, parameters_end, end)) return *d;
  const std::string_view parameters = in.substr(2, parameters_end - 2);
  const unsigned char last = Byte(in[end]);
  if (last == '$') {
    // A mode report ends with $ y; rxvt's shifted keys end with $ alone.
    if (end + 1 == in.size() && !final) return NeedMore();
    if (end + 1 < in.size() && in[end + 1] == 'y') return Dropped(end + 2);
  }
  // A private marker: no key sends one.
  if (!parameters.empty() && Byte(parameters[0]) >= 0x3C) return Dropped(end + 1);
  if (last == 'R' && std::count(parameters.begin(), parameters.end(), ';') == 1) return Dropped(end + 1);
  std::optional<Key> key = CsiKey(parameters, in.substr(parameters_end, end - parameters_end), last);
  if (!key) return {Outcome::Drop, {}, end + 1};
  return Got(*key, end + 1);
}

// `in` starts with SS3.
Decoded DecodeSs3(std::string_view in, bool final) {
  if (in.size() == 2) return final ? Unknown(2) : NeedMore();  // also Alt+O
  std::size_t parameters_end, end;
  if (std::optional<Decoded> d = ScanSequence(in, final, false, parameters_end, end)) return *d;
  int values[2];
  int count;
  std::optional<Key> key = FindFinal(kSs3Finals, in[end]);
  if (!key || !ParseParameters(in.substr(2, parameters_end - 2), values, count)) return Unknown(end + 1);
  return Got(Modified(*key, LetterModifier(values, count)), end + 1);
}

// Whether `c` ends a control string, or cancels it.
bool EndsString(unsigned char c, bool osc) {
  return c == kStringTerminator || c == kCancel || c == kSubstitute || (osc && c == kBel);
}

// `in` starts with ESC P (DCS) or ESC ] (OSC), and a third byte follows.
Decoded DecodeString(std::string_view in, bool final) {
  const bool osc = in[1] == ']';
  const unsigned char first = Byte(in[2]);
  // A terminal's answer starts with a number, or a parameter or intermediate byte.
  if (osc ? !(first >= '0' && first <= '9') : !(first >= 0x20 && first <= 0x3F))
    return Got(Key::Char(kEsc), 1);
  for (std::size_t i = 2; i < in.size(); ++i) {
    const unsigned char c = Byte(in[i]);
    if (EndsString(c, osc)) return Dropped(i + 1);
    if (c == kEsc) {
      if (i + 1 == in.size()) return final ? Dropped(in.size()) : NeedMore();
      // ESC \ is ST; any other ESC ends the string unterminated and starts afresh.
      return Dropped(in[i + 1] == '\\' ? i + 2 : i);
    }
    if (i + 1 >= kMaxString) {
      Decoded d = Dropped(i + 1);
      d.skip_string = true;
      return d;
    }
  }
  return final ? Dropped(in.size()) : NeedMore();
}

// The key at the start of `in` (not empty). `final`: no byte will follow `in`.
Decoded Decode(std::string_view in, bool final, Encoding encoding) {
  if (Byte(in[0]) != kEsc) return DecodeCharacter(in, final, encoding);
  const Decoded esc = Got(Key::Char(kEsc), 1);
  if (in.size() == 1) return final ? esc : NeedMore();
  switch (Byte(in[1])) {
    case '[': return DecodeCsi(in, final);
    case 'O': return DecodeSs3(in, final);
    case 'P':
    case ']':
      if (in.size() == 2) return final ? esc : NeedMore();
      return DecodeString(in, final);
    case kEsc: {
      // ESC before a whole sequence is Alt with that key; otherwise the first ESC is
      // the Esc key, and the second starts afresh.
      if (in.size() == 2) return final ? esc : NeedMore();
      if (in[2] != '[' && in[2] != 'O') return esc;
      Decoded inner = Decode(in.substr(1), final, encoding);
      if (inner.outcome == Outcome::NeedMore) return inner;
      Decoded d = Unknown(inner.length + 1);
      d.skip_rest = inner.skip_rest;
      return d;
    }
    default: break;
  }
  // ESC before a character is the Esc key; the character follows as a key of its own.
  return esc;
}

}  // namespace

// The key with Ctrl held, where it has one of its own.
SpecialKey WithCtrl(SpecialKey key) {
  using enum SpecialKey;
  switch (key) {
    case Left: return CtrlLeft;
    case Right: return CtrlRight;
    case Home: return CtrlHome;
    case End: return CtrlEnd;
    case PageUp: return CtrlPageUp;
    case PageDown: return CtrlPageDown;
    default: return Other;
  }
}

std::size_t DecodeTypedCharacter(std::string_view in, bool final, Encoding encoding, Key& key) {
  if (in.empty()) return 0;
  Decoded d = DecodeCharacter(in, final, encoding);
  if (d.outcome != Outcome::Key) return 0;
  key = d.key;
  return d.length;
}

void KeyDecoder::Feed(std::string_view bytes) {
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = final_end_ = 0;
  } else if (start_ >= kCompactAt && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    final_end_ = final_end_ > start_ ? final_end_ - start_ : 0;
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::size_t KeyDecoder::SkipEnd(bool& done) const {
  bool before_expiry = start_ < final_end_;
  std::size_t end = before_expiry ? final_end_ : buffer_.size();
  std::size_t i = start_;
  while (i < end && (IsParameter(Byte(buffer_[i])) || IsIntermediate(Byte(buffer_[i])))) ++i;
  if (i == end) {
    done = before_expiry;  // the bytes before Expire() end it too
    return i;
  }
  done = true;
  return IsFinal(Byte(buffer_[i])) ? i + 1 : i;
}

std::size_t KeyDecoder::StringSkipEnd(bool& done) const {
  bool before_expiry = start_ < final_end_;
  std::size_t end = before_expiry ? final_end_ : buffer_.size();
  for (std::size_t i = start_; i < end; ++i) {
    const unsigned char c = Byte(buffer_[i]);
    if (EndsString(c, true)) {
      done = true;
      return i + 1;
    }
    if (c == kEsc) {
      if (i + 1 == end) {
        done = before_expiry;
        return done ? end : i;
      }
      done = true;
      return buffer_[i + 1] == '\\' ? i + 2 : i;
    }
  }
  done = before_expiry;
  return end;
}

bool KeyDecoder::TakeCursorStyle(int& style) {
  if (reported_style_ < 0) return false;
  style = reported_style_;
  reported_style_ = -1;
  return true;
}

bool KeyDecoder::Next(Key& key) {
  for (;;) {
    if (skipping_) {
      bool done;
      start_ = SkipEnd(done);
      if (!done) return false;
      skipping_ = false;
    }
    if (skipping_string_) {
      bool done;
      start_ = StringSkipEnd(done);
      if (!done) return false;
      skipping_string_ = false;
    }
    if (start_ == buffer_.size()) return false;
    bool final = start_ < final_end_;
    std::string_view in(buffer_.data() + start_, (final ? final_end_ : buffer_.size()) - start_);
    if (after_cr_ && in[0] == '\n') {
      after_cr_ = false;
      ++start_;
      continue;
    }
    Decoded d = Decode(in, final, encoding_);
    if (d.outcome == Outcome::NeedMore) return false;
    after_cr_ = d.length == 1 && in[0] == '\r';
    if (d.outcome == Outcome::Drop && d.length > 2 && in[1] == 'P') {
      // The answer to the question for the cursor style, however late it came.
      CursorStyleReport style = FindCursorStyleReport(in.substr(0, d.length));
      if (style.found && style.begin == 0 && style.style >= 0) reported_style_ = style.style;
    }
    start_ += d.length;
    skipping_ = d.skip_rest;
    skipping_string_ = d.skip_string;
    if (d.outcome == Outcome::Key) {
      key = d.key;
      return true;
    }
  }
}

bool KeyDecoder::Incomplete() const {
  std::size_t head = start_;
  if (skipping_) {
    bool done;
    head = SkipEnd(done);
    if (!done) return true;
  }
  if (skipping_string_) {
    bool done;
    head = StringSkipEnd(done);
    if (!done) return true;
  }
  if (head == buffer_.size() || head < final_end_) return false;
  std::string_view in(buffer_.data() + head, buffer_.size() - head);
  return Decode(in, false, encoding_).outcome == Outcome::NeedMore;
}

void KeyDecoder::Expire() {
  skipping_ = false;
  skipping_string_ = false;
  final_end_ = buffer_.size();
}

void KeyDecoder::Clear() {
  buffer_.clear();
  start_ = final_end_ = 0;
  skipping_ = false;
  skipping_string_ = false;
  after_cr_ = false;
}

CursorReport FindCursorReport(std::string_view bytes) {
  constexpr int kLimit = 100000;  // no screen is that large; keeps the numbers in range
  for (std::size_t i = bytes.find("\x1b["); i != std::string_view::npos; i = bytes.find("\x1b[", i + 1)) {
    std::size_t k = i + 2;
    int line = 0, column = 0;
    // A terminal whose content moved above its top in a resize may answer with a
    // line below 1: an answer still, though of no place on the screen (line 0).
    const bool above = k < bytes.size() && bytes[k] == '-';
    if (above) ++k;
    while (k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9')
      line = std::min(line * 10 + (bytes[k++] - '0'), kLimit);
    if (k >= bytes.size() || bytes[k] != ';') continue;
    ++k;
    while (k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9')
      column = std::min(column * 10 + (bytes[k++] - '0'), kLimit);
    if (k >= bytes.size() || bytes[k] != 'R') continue;
    if (above) line = 0;
    if (!above && (line < 1 || column < 1)) continue;
    return {true, i, k + 1, line, column};
  }
  return {};
}

CursorStyleReport FindCursorStyleReport(std::string_view bytes) {
  for (std::size_t i = bytes.find("\x1bP"); i != std::string_view::npos; i = bytes.find("\x1bP", i + 1)) {
    const std::size_t k = i + 2;
    if (k + 3 > bytes.size() || (bytes[k] != '0' && bytes[k] != '1') || bytes.substr(k + 1, 2) != "$r")
      continue;
    // The string ends at ST, whatever it holds; a long one is no answer of ours.
    const std::size_t limit = std::min(bytes.size(), k + 32);
    std::size_t e = k + 3;
    while (e < limit && bytes[e] != '\x1b' && static_cast<unsigned char>(bytes[e]) != 0x9C) ++e;
    if (e >= limit) continue;
    const bool esc = bytes[e] == '\x1b';
    if (esc && (e + 1 >= bytes.size() || bytes[e + 1] != '\\')) continue;
    const std::string_view body = bytes.substr(k + 3, e - (k + 3));
    int style = -1;
    if (bytes[k] == '1' && body.size() == 3 && body[0] >= '0' && body[0] <= '6' && body.substr(1) == " q")
      style = body[0] - '0';
    return {true, i, e + (esc ? 2 : 1), style};
  }
  return {};
}

}  // namespace console
