// The keys of the Windows console: its key events turned into the very keys that
// the decoder gives on a terminal, so that number entry reads the same keys on
// both platforms. Plain code, without the system's headers: the console layer
// copies the fields of each event into a KeyRecord.
#pragma once

#include <cstdint>
#include <string>

#include "keys.h"

namespace console {

// The fields of a console key event that decide the key, with the console's own
// values (virtual-key codes below, control-key state bits in ControlState).
struct KeyRecord {
  bool key_down = true;
  std::uint16_t repeat = 1;  // a held key: one event for several presses
  std::uint16_t virtual_key = 0;
  std::uint32_t control_state = 0;
  char16_t unit = 0;  // the UTF-16 code unit typed, 0 for none
};

// Virtual-key codes that the translation looks at.
namespace vk {
inline constexpr std::uint16_t kCancel = 0x03;  // Ctrl+Break
inline constexpr std::uint16_t kBack = 0x08;
inline constexpr std::uint16_t kTab = 0x09;
inline constexpr std::uint16_t kClear = 0x0C;  // the keypad's 5 without Num Lock
inline constexpr std::uint16_t kReturn = 0x0D;
inline constexpr std::uint16_t kShift = 0x10;
inline constexpr std::uint16_t kControl = 0x11;
inline constexpr std::uint16_t kMenu = 0x12;  // Alt
inline constexpr std::uint16_t kPause = 0x13;
inline constexpr std::uint16_t kCapital = 0x14;
inline constexpr std::uint16_t kEscape = 0x1B;
inline constexpr std::uint16_t kSpace = 0x20;
inline constexpr std::uint16_t kPrior = 0x21;  // Page Up
inline constexpr std::uint16_t kNext = 0x22;   // Page Down
inline constexpr std::uint16_t kEnd = 0x23;
inline constexpr std::uint16_t kHome = 0x24;
inline constexpr std::uint16_t kLeft = 0x25;
inline constexpr std::uint16_t kUp = 0x26;
inline constexpr std::uint16_t kRight = 0x27;
inline constexpr std::uint16_t kDown = 0x28;
inline constexpr std::uint16_t kInsert = 0x2D;
inline constexpr std::uint16_t kDelete = 0x2E;
inline constexpr std::uint16_t kLWin = 0x5B;
inline constexpr std::uint16_t kRWin = 0x5C;
inline constexpr std::uint16_t kApps = 0x5D;
inline constexpr std::uint16_t kNumpad0 = 0x60;
inline constexpr std::uint16_t kDecimal = 0x6E;
inline constexpr std::uint16_t kF1 = 0x70;
inline constexpr std::uint16_t kF12 = 0x7B;
inline constexpr std::uint16_t kF24 = 0x87;
inline constexpr std::uint16_t kNumLock = 0x90;
inline constexpr std::uint16_t kScroll = 0x91;
inline constexpr std::uint16_t kLShift = 0xA0;  // the left and right forms of Shift, Ctrl, Alt
inline constexpr std::uint16_t kRMenu = 0xA5;
}  // namespace vk

// Bits of the control-key state.
namespace control_state {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kNumLock = 0x0020;
inline constexpr std::uint32_t kScrollLock = 0x0040;
inline constexpr std::uint32_t kCapsLock = 0x0080;
inline constexpr std::uint32_t kEnhanced = 0x0100;  // the grey keys beside the keypad
}  // namespace control_state

// Turns key events into keys. Holds the first half of a surrogate pair until its
// second half comes (code page 866 has no such character: the pair is one refused key).
//
// Characters become their code page 866 code, as typed on a terminal: Ctrl+letters
// the control codes 1 to 26, Enter 13, Tab 9, Esc 27, Backspace and Ctrl+Backspace 8;
// a character the code page lacks, or a graphic form of a control code, is
// SpecialKey::Refused. The cursor and editing keys, F1 to F12 and Ctrl+Break are
// their special keys; Ctrl with Left, Right, Home, End, Page Up or Page Down its Ctrl
// key. Every other combination with Alt, Shift or Ctrl that a terminal sends as a
// sequence of its own (Alt with anything, Shift with a special key, Shift+Tab,
// Ctrl+Up) is SpecialKey::Other. AltGr, which the console reports as Ctrl+Alt,
// types its character.
class KeyRecordTranslator {
 public:
  // True when the event gives a key: a key press, or the release of Alt that ends
  // a character typed as Alt and keypad digits. A held key gives the same key
  // `repeat` times. Releases, lone modifier keys and a first surrogate half give none.
  bool Translate(const KeyRecord& record, Key& key);

 private:
  char16_t high_surrogate_ = 0;
};

// Appends bytes from which the terminal decoder (with the UTF-8 encoding) gives
// `key` back: the console layer hands the keys of the records to number entry in
// the same form as a terminal's. Characters in UTF-8, special keys as xterm
// sequences. Two keys have no sequence of their own: Ctrl+Break becomes Ctrl+C, which
// the dialogue treats alike (a break in number entry, an answer that is not "0"),
// and a refused character a byte that starts no UTF-8 character. Esc is the lone
// byte 27: the caller lets the decoder's wait for more expire before the next key.
void AppendDecoderBytes(std::string& out, Key key);

}  // namespace console
