// The screen of loadcalc's first worked example (S = 0.01, R = 10, L = 25, N = 5,
// P = 2, A = 100) on 80 columns, from line 1: the entries, the results and the
// closing question, as UTF-8 lines without trailing blanks. One copy for the
// terminal's tests and the Windows console's.
#pragma once

#include <cstddef>

namespace testsupport {

inline constexpr const char* kWorkedExampleScreen[] = {
    "Проводимость грунта S(См/м) 0.01",
    "Длина сближения R(км) 10",
    "Длина плеча питания L(км) 25",
    "Расстояние от ТП до РШ N(км) 5",
    "Число поездов Р 2",
    "Ширина сближения А(м) 100",
    "Коэф. уменьшения влияющего тока K = .8",
    "Результирующий нагрузочный ток I = 1180.556 (A)",
    "Эквивалентный влияющий ток I1 = 944.4445 (A)",
    "Взаимная индуктивность M = 4.795791E-04 (Гн/км)",
    "Опасное напряжение для кабеля без металлической оболочки и брони U = 711.4716",
    "(B)",
    "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 498.0301",
    "(B)",
    "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 213.4415",
    "(B)",
    "Считать при других исходных данных (1/0)?",
};
inline constexpr std::size_t kWorkedExampleLines =
    sizeof kWorkedExampleScreen / sizeof kWorkedExampleScreen[0];

}  // namespace testsupport
