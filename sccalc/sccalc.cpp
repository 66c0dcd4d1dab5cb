// The short-circuit mode: the current is typed directly.
#include <string>

#include "console"
#include "induced.h"

using namespace console;

namespace {

// Program-wide quantities, zero at start.
float S, R, I, A;

}  // namespace

int main() {
  StartProgram("SCCALC");
  std::string answer;
  while (answer != "0") {
    S = InputNumber("Проводимость грунта S(См/м) "_cp866);
    R = InputNumber("Длина сближения R(км) "_cp866);
    I = InputNumber("Ток к.з. I(A) "_cp866);
    A = InputNumber("Ширина сближения А(м) "_cp866);
    induced::ComputeInducedVoltages(S, R, A, I);
    Beep();
    PrintText("Считать при других исходных данных (1/0)?"_cp866);
    answer = InputKey();
  }
  EndProgram();
}
