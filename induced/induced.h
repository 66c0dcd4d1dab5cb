// The induced-voltage chain: mutual inductance and the dangerous voltages.
#pragma once

#include <string_view>

#include "description.h"

namespace induced {

// Results of the last pass; program-wide, zero at start.
extern float M;   // mutual inductance, Гн/км
extern float U;   // cable without metallic sheath and armour, B
extern float U1;  // cable in a metallic sheath without armour, B
extern float U2;  // cable in a metallic sheath with armour, B

// From it on U1 and U2 follow U, and a cable without a sheath needs protection.
inline constexpr float kVoltageLimit = 250;
inline constexpr std::string_view kLimitLabel = "250 В — предел для кабеля без оболочки и брони";

// Whether U1 and U2 follow U.
inline bool SheathVoltagesFollow(float U) { return U >= kVoltageLimit; }

// Computes M and U, and U1 and U2 when U is 250 or more, printing each line right
// after its value is stored. A fault ends the run.
void ComputeInducedVoltages(float S, float R, float A, float J);

// The inputs the chain takes, as both calculators ask for them, each stored in
// the calculator's own quantity.
constexpr console::InputQuantity SoilInput(float* value) {
  using console::operator""_cp866;
  return {"S", "Проводимость грунта S(См/м) "_cp866, "Проводимость грунта S, См/м", "См/м", "S", {}, value};
}
constexpr console::InputQuantity LengthInput(float* value) {
  using console::operator""_cp866;
  return {"R", "Длина сближения R(км) "_cp866, "Длина сближения R, км", "км", "R", {}, value};
}
constexpr console::InputQuantity WidthInput(float* value) {
  using console::operator""_cp866;
  return {"A", "Ширина сближения А(м) "_cp866, "Ширина сближения А, м", "м", "A", {"А", "а"}, value};
}

// The chain's results, in the order it prints them.
inline constexpr console::ResultQuantity kM{
    "M", "взаимная индуктивность", "Взаимная индуктивность", "Гн/км", false, true, &M};
inline constexpr console::ResultQuantity kU{
    "U", "кабель без металлической оболочки и брони", "Опасное напряжение", "В", true, true, &U};
inline constexpr console::ResultQuantity kU1{
    "U1", "в металлической оболочке без брони", "Опасное напряжение", "В", true, false, &U1};
inline constexpr console::ResultQuantity kU2{
    "U2", "в металлической оболочке с броней", "Опасное напряжение", "В", true, false, &U2};

}  // namespace induced
