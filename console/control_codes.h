// The control codes by name: what the keyboard sends and what the output writes.
#pragma once

#include <cstdint>

namespace console::control {

inline constexpr std::uint8_t kCtrlB = 2;      // Ctrl+Left in the entry
inline constexpr std::uint8_t kCtrlC = 3;      // break
inline constexpr std::uint8_t kCtrlE = 5;      // Ctrl+End in the entry
inline constexpr std::uint8_t kCtrlF = 6;      // Ctrl+Right in the entry
inline constexpr std::uint8_t kBell = 7;       // Ctrl+G
inline constexpr std::uint8_t kBackspace = 8;  // Ctrl+H
inline constexpr std::uint8_t kTab = 9;        // Ctrl+I
inline constexpr std::uint8_t kLineFeed = 10;  // Ctrl+J; Enter when a terminal made it LF
inline constexpr std::uint8_t kCtrlK = 11;     // Home in the entry
inline constexpr std::uint8_t kCtrlL = 12;
inline constexpr std::uint8_t kCarriageReturn = 13;  // Enter, Ctrl+M
inline constexpr std::uint8_t kCtrlN = 14;           // End in the entry
inline constexpr std::uint8_t kCtrlR = 18;           // Insert in the entry
inline constexpr std::uint8_t kCtrlT = 20;           // the function-key line
inline constexpr std::uint8_t kCtrlU = 21;           // Esc in the entry
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kCtrlBackslash = 28;  // Right in the entry
inline constexpr std::uint8_t kCtrlBracket = 29;    // Left in the entry
inline constexpr std::uint8_t kCtrlCaret = 30;
inline constexpr std::uint8_t kCtrlUnderscore = 31;
inline constexpr std::uint8_t kDelete = 127;  // the Backspace key of most terminals

}  // namespace console::control
