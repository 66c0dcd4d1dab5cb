// The induced-voltage chain: mutual inductance and the dangerous voltages.
#pragma once

namespace induced {

// Results of the last pass; program-wide, zero at start.
extern float M;   // mutual inductance, Гн/км
extern float U;   // cable without metallic sheath and armour, B
extern float U1;  // cable in a metallic sheath without armour, B
extern float U2;  // cable in a metallic sheath with armour, B

// Whether U1 and U2 follow U: from 250 on.
inline bool SheathVoltagesFollow(float U) { return U >= 250; }

// Computes M and U, and U1 and U2 when U is 250 or more, printing each line right
// after its value is stored. A fault ends the run.
void ComputeInducedVoltages(float S, float R, float A, float J);

}  // namespace induced
