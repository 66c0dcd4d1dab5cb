/*
 * Runs mutual inductance and the voltages as one chain, storing each result in a float global
 * before printing it. Later steps read that global, not the long double intermediate, so moving a
 * store can change the last digits.
 */
#include "induced.h"

#include "console"

namespace induced {

float M = 0;
float U = 0;
float U1 = 0;
float U2 = 0;

using namespace console;

void ComputeInducedVoltages(float S, float R, float A, float J) {
  // Mutual inductance: M = 0.0001 ln(600000 / (A^2 S 50) + 1).
  long double q = Pow(A, 2);
  // With A = 100 and S = 0.01 the divisor reaches 5000, so M is 0.0001 ln 121, about 0.00048.
  long double d = Mul(q, S);
  d = Mul(d, 50);
  long double t = Div(600000, d);
  t = Add(t, 1);
  t = Ln(t);
  t = Mul(t, 0.0001f);
  M = Store(t);
  PrintText("Взаимная индуктивность M ="_cp866);
  PrintNumber(M);
  PrintTextLine("(Гн/км)"_cp866);

  long double u = Mul(M, J);
  u = Mul(u, R);
  u = Mul(u, 157.08f);
  U = Store(u);
  PrintText("Опасное напряжение для кабеля без металлической оболочки и брони U ="_cp866);
  PrintNumber(U);
  PrintTextLine("(B)"_cp866);

  // U = 250 already passes and gives about 175 and 75; below it both globals stay untouched.
  if (SheathVoltagesFollow(U)) {
    long double u1 = Mul(U, 0.7f);
    U1 = Store(u1);
    PrintText("Опасное напряжение для кабеля в металлической оболочке без брони U1 ="_cp866);
    PrintNumber(U1);
    PrintTextLine("(B)"_cp866);
  }
  if (SheathVoltagesFollow(U)) {
    long double u2 = Mul(U, 0.3f);
    U2 = Store(u2);
    PrintText("Опасное напряжение для кабеля в металлической оболочке с броней U2 ="_cp866);
    PrintNumber(U2);
    PrintTextLine("(B)"_cp866);
  }
}

}  // namespace induced
