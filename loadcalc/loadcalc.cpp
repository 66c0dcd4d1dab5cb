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
  i = Mul(i, 17000);
  I = Store(i);
  PrintText("Результирующий нагрузочный ток I ="_cp866);
  PrintNumber(I);
  PrintTextLine("(A)"_cp866);

  long double i1 = Mul(K, I);
  I1 = Store(i1);
  PrintText("Эквивалентный влияющий ток I1 ="_cp866);
  PrintNumber(I1);
  PrintTextLine("(A)"_cp866);
}

}  // namespace

void ComputePass() {
  ComputeLoadCurrents();
  induced::ComputeInducedVoltages(S, R, A, I1);
}

void RunDialogue() {
  StartProgram("LOADCALC");
  std::string answer;
  while (answer != "0") {
    S = InputNumber("Проводимость грунта S(См/м) "_cp866);
    R = InputNumber("Длина сближения R(км) "_cp866);
    L = InputNumber("Длина плеча питания L(км) "_cp866);
    N = InputNumber("Расстояние от ТП до РШ N(км) "_cp866);
    P = InputNumber("Число поездов Р "_cp866);
    A = InputNumber("Ширина сближения А(м) "_cp866);
    ComputePass();
    Beep();
    PrintText("Считать при других исходных данных (1/0)?"_cp866);
    answer = InputKey();
  }
  EndProgram();
}

CaseRunner::CaseRunner(std::string* printed) : console_({"LOADCALC", "", printed, Encoding::Utf8}) {}

CaseOutcome CaseRunner::Run(const Inputs& in) {
  StoreWatch<7> watch({&K, &I, &I1, &induced::M, &induced::U, &induced::U1, &induced::U2});
  std::optional<RunEnd> end = console_.Run([&] {
    S = in.S, R = in.R, L = in.L, N = in.N, P = in.P, A = in.A;
    ComputePass();
  });
  CaseOutcome outcome{};
  const std::array<bool, 7> stored = watch.Take();
  outcome.results = {K, I, I1, induced::M, induced::U, induced::U1, induced::U2, stored};
  if (end) {
    outcome.fault = end->code;
    outcome.message = ErrorMessage(end->code);
    outcome.place = end->place;
  } else {
    outcome.ok = true;
  }
  return outcome;
}

CaseOutcome RunCase(const Inputs& in, std::string* printed) { return CaseRunner(printed).Run(in); }

}  // namespace loadcalc
