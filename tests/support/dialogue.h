// The dialogue texts of the console calculators as a UTF-8 terminal shows them,
// and small text helpers shared by their end-to-end tests.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/pty_session.h"

namespace testsupport::dialogue {

inline constexpr std::string_view kPromptS = "Проводимость грунта S(См/м) ";
inline constexpr std::string_view kPromptR = "Длина сближения R(км) ";
inline constexpr std::string_view kPromptL = "Длина плеча питания L(км) ";
inline constexpr std::string_view kPromptN = "Расстояние от ТП до РШ N(км) ";
inline constexpr std::string_view kPromptP = "Число поездов Р ";
inline constexpr std::string_view kPromptA = "Ширина сближения А(м) ";
inline constexpr std::string_view kPromptI = "Ток к.з. I(A) ";
inline constexpr std::string_view kLabelK = "Коэф. уменьшения влияющего тока K =";
inline constexpr std::string_view kLabelI = "Результирующий нагрузочный ток I =";
inline constexpr std::string_view kLabelI1 = "Эквивалентный влияющий ток I1 =";
inline constexpr std::string_view kLabelM = "Взаимная индуктивность M =";
inline constexpr std::string_view kLabelU =
    "Опасное напряжение для кабеля без металлической оболочки и брони U =";
inline constexpr std::string_view kLabelU1 =
    "Опасное напряжение для кабеля в металлической оболочке без брони U1 =";
inline constexpr std::string_view kLabelU2 =
    "Опасное напряжение для кабеля в металлической оболочке с броней U2 =";
inline constexpr std::string_view kQuestion = "Считать при других исходных данных (1/0)?";
inline constexpr std::string_view kReturnPrompt = "Press any key to return to system";

inline std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// A line as a screen shows it, without its trailing blanks.
inline std::string Trimmed(std::string_view line) {
  std::size_t end = line.find_last_not_of(' ');
  return std::string(line.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// The offset in each code position ("0003:0015") is the line of the failing step in
// its source file; it is masked, once its form is checked, so that the tests do not
// change with every edit of the programs. The file number stays.
inline bool IsHex4(std::string_view s) {
  if (s.size() < 4) return false;
  for (char c : s.substr(0, 4))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

inline std::string MaskAddresses(std::string out) {
  constexpr std::string_view kAt = " at address ";
  for (std::size_t at = out.find(kAt); at != std::string::npos; at = out.find(kAt, at + 1)) {
    std::string_view code = std::string_view(out).substr(at + kAt.size());
    if (code.size() >= 10 && IsHex4(code) && code[4] == ':' && IsHex4(code.substr(5)) && code[9] == '\n')
      out.replace(at + kAt.size() + 5, 4, "XXXX");
  }
  return out;
}

// The return prompt discards what is typed during its short pause, so a key is
// pressed again until the program has taken one and ended.
inline ExitStatus PressKeyUntilExit(PtySession& s, std::string_view key) {
  using namespace std::chrono_literals;
  auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!s.Status().running()) break;
    if (!s.Type(key)) break;
    ExitStatus status = s.WaitForExit(300ms);
    if (!status.running()) return status;
  }
  return s.WaitForExit(Millis{0});
}

}  // namespace testsupport::dialogue
