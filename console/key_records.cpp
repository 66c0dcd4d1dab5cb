#include "key_records.h"

#include "cp866.h"

namespace console {
namespace {

using enum SpecialKey;
namespace cs = control_state;

constexpr std::uint8_t kBackspace = 8;
constexpr char16_t kDel = 0x7F;

struct VirtualKey {
  std::uint16_t code;
  SpecialKey key;
};

// The keys that give no character, plain and with Ctrl. The keypad without Num Lock
// sends the same codes as the grey keys (without the enhanced bit).
constexpr VirtualKey kSpecialKeys[] = {
    {vk::kUp, Up},        {vk::kDown, Down},     {vk::kLeft, Left},     {vk::kRight, Right},
    {vk::kHome, Home},    {vk::kEnd, End},       {vk::kInsert, Insert}, {vk::kDelete, Delete},
    {vk::kPrior, PageUp}, {vk::kNext, PageDown}, {vk::kClear, Other},   {vk::kPause, Other},
    {vk::kApps, Other},
};

bool IsModifier(std::uint16_t code) {
  return code == vk::kShift || code == vk::kControl || code == vk::kMenu || code == vk::kCapital ||
         code == vk::kNumLock || code == vk::kScroll || code == vk::kLWin || code == vk::kRWin ||
         (code >= vk::kLShift && code <= vk::kRMenu);
}

bool FindSpecial(std::uint16_t code, SpecialKey& key) {
  if (code >= vk::kF1 && code <= vk::kF12) {
    key = static_cast<SpecialKey>(static_cast<int>(F1) + (code - vk::kF1));
    return true;
  }
  if (code > vk::kF12 && code <= vk::kF24) {
    key = Other;
    return true;
  }
  for (const VirtualKey& entry : kSpecialKeys)
    if (entry.code == code) {
      key = entry.key;
      return true;
    }
  return false;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool KeyRecordTranslator::Translate(const KeyRecord& record, Key& key) {
  const char16_t unit = record.unit;
  const bool alt = (record.control_state & (cs::kLeftAlt | cs::kRightAlt)) != 0;
  const bool ctrl = (record.control_state & (cs::kLeftCtrl | cs::kRightCtrl)) != 0;
  const bool shift = (record.control_state & cs::kShift) != 0;

  if (!record.key_down) {
    // Alt held while keypad digits are typed: the character comes with its release.
    if (record.virtual_key != vk::kMenu || unit == 0) return false;
  } else {
    if (IsModifier(record.virtual_key) && unit == 0) return false;
    if (record.virtual_key == vk::kCancel) {
      key = Key::Special(CtrlBreak);
      return true;
    }
    SpecialKey special;
    if (FindSpecial(record.virtual_key, special)) {
      // The keypad's digits and point with Num Lock come as characters, not here.
      if (alt || shift)
        special = Other;
      else if (ctrl)
        special = WithCtrl(special);
      key = Key::Special(special);
      return true;
    }
    // AltGr is Ctrl+Alt to the console; it types printable characters.
    const bool alt_gr = alt && ctrl && unit >= 0x20 && unit != kDel;
    if ((alt && !alt_gr) || (record.virtual_key == vk::kTab && (shift || ctrl)) || unit == 0) {
      key = Key::Special(Other);
      return true;
    }
  }

  if (IsHighSurrogate(unit)) {
    high_surrogate_ = unit;
    return false;
  }
  // A first half without its second is dropped; the character after it counts.
  high_surrogate_ = 0;
  if (IsLowSurrogate(unit)) {
    key = Key::Special(Refused);  // beyond the code page, whole pair or lone half
    return true;
  }
  if (unit == kDel) {
    key = Key::Char(kBackspace);
    return true;
  }
  if (unit < 0x20) {
    key = Key::Char(static_cast<std::uint8_t>(unit));
    return true;
  }
  int code = UnicodeToCp866(unit);
  // Graphic forms of the control codes are refused: the codes come from the keys.
  if (code < 0x20) {
    key = Key::Special(Refused);
    return true;
  }
  key = Key::Char(static_cast<std::uint8_t>(code));
  return true;
}

void AppendDecoderBytes(std::string& out, Key key) {
  if (key.IsChar()) {
    if (key.code < 0x20)
      out += static_cast<char>(key.code);
    else
      AppendUtf8(out, Cp866ToUnicode(key.code));
    return;
  }
  switch (key.special) {
    case Up: out += "\x1b[A"; return;
    case SpecialKey::Down: out += "\x1b[B"; return;
    case Right: out += "\x1b[C"; return;
    case Left: out += "\x1b[D"; return;
    case Home: out += "\x1b[H"; return;
    case End: out += "\x1b[F"; return;
    case Insert: out += "\x1b[2~"; return;
    case Delete: out += "\x1b[3~"; return;
    case PageUp: out += "\x1b[5~"; return;
    case PageDown: out += "\x1b[6~"; return;
    case CtrlLeft: out += "\x1b[1;5D"; return;
    case CtrlRight: out += "\x1b[1;5C"; return;
    case CtrlHome: out += "\x1b[1;5H"; return;
    case CtrlEnd: out += "\x1b[1;5F"; return;
    case CtrlPageUp: out += "\x1b[5;5~"; return;
    case CtrlPageDown: out += "\x1b[6;5~"; return;
    case F1: out += "\x1bOP"; return;
    case F2: out += "\x1bOQ"; return;
    case F3: out += "\x1bOR"; return;
    case F4: out += "\x1bOS"; return;
    case F5: out += "\x1b[15~"; return;
    case F6: out += "\x1b[17~"; return;
    case F7: out += "\x1b[18~"; return;
    case F8: out += "\x1b[19~"; return;
    case F9: out += "\x1b[20~"; return;
    case F10: out += "\x1b[21~"; return;
    case F11: out += "\x1b[23~"; return;
    case F12: out += "\x1b[24~"; return;
    case CtrlBreak: out += '\x03'; return;
    case Refused: out += '\xff'; return;
    case None:
    case Other: break;
  }
  out += "\x1b[E";  // the keypad's 5: a key without a meaning of its own
}

}  // namespace console
