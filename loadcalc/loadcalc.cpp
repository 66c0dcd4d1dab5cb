// The load mode: trains drawing current in a feeding arm.
#include "loadcalc.h"

#include <array>
#include <optional>
#include <string>

#include "console"
#include "in_process.h"
#include "induced.h"

using namespace console;

namespace loadcalc {

float S, R, L, N, P, A;
float K, I, I1;

namespace {

void ComputeLoadCurrents() {
  // K = ((P - 1)(1 - (2N + R) / 2L) + 1) / P, step by step.
  long double a = Sub(P, 1);
  long double b = Mul(N, 2);
  b = Add(b, R);
  long double c = Mul(L, 2);
  // L = 0 arrives here as a zero divisor, before any result of the pass is stored. In the example
  // 20 / 50 gives 0.4, hence K = (1 * 0.6 + 1) / 2.
  long double d = Div(b, c);
  long double e = Sub(1, d);
  long double f = Mul(a, e);
  f = Add(f, 1);
  long double k = Div(f, P);
  K = Store(k);
  PrintText("Коэф. уменьшения влияющего тока K ="_cp866);
  PrintNumberLine(K);

  // I = 17000 P / ((0.384 P + 0.384) L).
  long double i = Mul(P, 0.384f);
  i = Add(i, 0.384f);
  i = Mul(i, L);
  i = Div(P, i);
  // The factor comes last, after the division: 2 / 28.8 is about 0.0694, times 17000.
  i = Mul(i, 17000);
  I = Store(i);
  PrintText("Результирующий нагрузочный ток I ="_cp866);
  PrintNumber(I);
  PrintTextLine("(A)"_cp866);

  // Uses the stored floats K and I, so their rounding carries into I1 and from there into U.
  long double i1 = Mul(K, I);
  I1 = Store(i1);
  PrintText("Эквивалентный влияющий ток I1 ="_cp866);
  PrintNumber(I1);
  PrintTextLine("(A)"_cp866);
}

}  // namespace

// The currents must come first, because the induced chain takes I1 as its current.
void ComputePass() {
  ComputeLoadCurrents();
  induced::ComputeInducedVoltages(S, R, A, I1);
}

namespace {

// CaseRunner::Run passes its values by position, so this order must match the array built there.
// The pointers tie each entry to the global that ComputePass reads.
constexpr InputQuantity kInputs[] = {
    induced::SoilInput(&S),
    induced::LengthInput(&R),
    {"L", "Длина плеча питания L(км) "_cp866, "Длина плеча питания L, км", "км", "L", {}, &L},
    {"N", "Расстояние от ТП до РШ N(км) "_cp866, "Расстояние от ТП до РШ N, км", "км", "N", {}, &N},
    {"P", "Число поездов Р "_cp866, "Число поездов Р", "", "Р", {"Р", "р"}, &P},
    induced::WidthInput(&A),
};
// The order is the one in which a pass stores the results, and CaseRunner::Run unpacks values by
// the same positions.
constexpr ResultQuantity kResults[] = {
    {"K", "коэффициент уменьшения влияющего тока", "Коэффициент уменьшения K", "", false, true, &K},
    {"I", "результирующий нагрузочный ток", "Ток", "А", false, true, &I},
    {"I1", "эквивалентный влияющий ток", "Ток", "А", false, true, &I1},
    induced::kM,
    induced::kU,
    induced::kU1,
    induced::kU2,
};

}  // namespace

// The extern declaration in the header gives this constexpr object external linkage, so other
// sources can refer to it.
constexpr Calculator kCalculator{"loadcalc",
                                 "LOADCALC",
                                 "Опасное напряжение в режиме нагрузки",
                                 kInputs,
                                 kResults,
                                 induced::kVoltageLimit,
                                 induced::kLimitLabel,
                                 "loadcalc --sweep A=10:1000:10 S=0.01 R=10 L=25 N=5 P=2",
                                 ComputePass};

void RunDialogue() { console::RunDialogue(kCalculator); }

CaseRunner::CaseRunner(std::string* printed) : cases_(kCalculator, printed) {}

CaseOutcome CaseRunner::Run(const Inputs& in) {
  // Listed in the order of kInputs, not by name: all are floats, so a swap would compile
  // unnoticed.
  const float inputs[] = {in.S, in.R, in.L, in.N, in.P, in.A};
  console::CaseOutcome o = cases_.Run(inputs);
  const auto& v = o.values;
  // The empty braces start every stored flag as false; the loop below then copies the real flags,
  // which share the order of the values.
  CaseOutcome outcome{o.ok, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], {}}, o.fault, o.message, o.place};
  for (std::size_t i = 0; i < outcome.results.stored.size(); ++i) outcome.results.stored[i] = o.stored[i];
  return outcome;
}

CaseOutcome RunCase(const Inputs& in, std::string* printed) { return CaseRunner(printed).Run(in); }

}  // namespace loadcalc
