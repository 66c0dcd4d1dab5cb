// Keys, and the decoder that turns the bytes a terminal sends into keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cp866.h"

namespace console {

enum class SpecialKey : std::uint8_t {
  None,  // the key is a character
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  CtrlLeft,
  CtrlRight,
  CtrlHome,
  CtrlEnd,
  CtrlPageUp,
  CtrlPageDown,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  CtrlBreak,
  Other,    // every other special key: Alt combinations, modified keys, unknown sequences
  Refused,  // a character that code page 866 does not have
};

struct Key {
  SpecialKey special = SpecialKey::None;
  std::uint8_t code = 0;  // the code page 866 character when special is None

  static constexpr Key Char(std::uint8_t c) { return {SpecialKey::None, c}; }
  static constexpr Key Special(SpecialKey s) { return {s, 0}; }
  constexpr bool IsChar() const { return special == SpecialKey::None; }
  friend constexpr bool operator==(Key, Key) = default;
};

// One typed character at the start of `in`, decoded as the keyboard decodes it
// (strict UTF-8; a character the code page lacks, or the graphic form of a control
// code, is SpecialKey::Refused, one key per invalid byte). Returns the bytes used, or
// 0 when `in` may be the start of a longer character and `final` is false.
std::size_t DecodeTypedCharacter(std::string_view in, bool final, Encoding encoding, Key& key);

// The key with Ctrl held, where it has one of its own; Other where it has none.
// The decoder and the Windows console's key records name the Ctrl forms alike.
SpecialKey WithCtrl(SpecialKey key);

// Turns terminal bytes into keys. Fed in blocks; holds back an incomplete escape
// sequence or UTF-8 character until more bytes come or the caller gives up waiting.
//
// Characters: ASCII and control bytes are keys of their own code (127 and 8 both
// give Backspace, that is the character 8; CR gives 13). UTF-8 characters (or, with
// the code page 866 encoding, single bytes) become their code page 866 code, or
// SpecialKey::Refused (so is a typed graphic form of a control code: those codes
// come from the control keys alone). Escape sequences of the xterm family, VT220,
// rxvt, the Linux console, tmux and screen become special keys; any sequence not
// known becomes SpecialKey::Other, consumed whole. What the terminal sends of its own
// (answers, reports, control strings; see keys.cpp) gives no key at all. ESC before a character is the Esc
// key, then that character. An LF right after a CR gives no key: a terminal that
// sends CR LF for Enter sends one Enter.
class KeyDecoder {
 public:
  explicit KeyDecoder(Encoding encoding = Encoding::Utf8) : encoding_(encoding) {}

  // Appends bytes read from the terminal.
  void Feed(std::string_view bytes);

  // Takes the next complete key. False when no complete key is buffered.
  bool Next(Key& key);

  // True when the buffered bytes are the start of a sequence that more bytes may
  // complete: the caller waits a short time (about 30 ms) for them, then calls Expire().
  bool Incomplete() const;

  // No more bytes came in time: a lone ESC becomes the character 27, an unfinished
  // sequence SpecialKey::Other, an unfinished UTF-8 character SpecialKey::Refused.
  void Expire();

  // Discards everything buffered (keys typed ahead).
  void Clear();

  // The cursor style (DECSCUSR 0 to 6) that an answer of the terminal named since
  // the last call, among the bytes decoded so far: false when none did.
  bool TakeCursorStyle(int& style);

  bool Empty() const { return start_ == buffer_.size(); }

 private:
  // Where the bytes of an over-long sequence being skipped end: the first byte
  // after them, and whether that byte ends the skipping.
  std::size_t SkipEnd(bool& done) const;
  // The same for an over-long control string, discarded to its terminator.
  std::size_t StringSkipEnd(bool& done) const;

  Encoding encoding_;
  std::string buffer_;
  std::size_t start_ = 0;         // first byte not yet decoded
  std::size_t final_end_ = 0;     // bytes before this came before Expire(): nothing joins them
  bool skipping_ = false;         // inside an over-long sequence, discarding it to its final byte
  bool after_cr_ = false;         // the last byte decoded was a CR: an LF now joins it
  bool skipping_string_ = false;  // inside an over-long control string
  int reported_style_ = -1;       // a cursor style answer decoded and not yet taken
};

// The terminal's answer to the cursor position request (ESC [ 6 n): ESC [ line ;
// column R, both from 1. Found in the bytes read while waiting for it, which may
// hold typed keys before and after it: those are bytes [0, begin) and [end, size).
// A line of 0 is an answer that names no place on the screen.
struct CursorReport {
  bool found = false;
  std::size_t begin = 0;
  std::size_t end = 0;
  int line = 0;
  int column = 0;
};
CursorReport FindCursorReport(std::string_view bytes);

// The answer to the request for the cursor style (DECRQSS of DECSCUSR) in `bytes`:
// ESC P 1 $ r n SP q, ended by ESC \ or ST. `style` is n (0 to 6), or -1 for an
// answer that names no style (ESC P 0 $ r: not known).
struct CursorStyleReport {
  bool found = false;
  std::size_t begin = 0;
  std::size_t end = 0;
  int style = -1;
};
CursorStyleReport FindCursorStyleReport(std::string_view bytes);

}  // namespace console
