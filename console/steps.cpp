// Extended evaluation for the formulas: each step checked, a fault ends the run.
#include "console"

namespace console {
namespace {

long double Take(Checked r, CodePlace where) {
  if (r.fault != Fault::None) FatalError(static_cast<int>(r.fault), where);
  return r.value;
}

}  // namespace

void detail::StepFault(ErrorCode code, CodePlace where) { FatalError(static_cast<int>(code), where); }

long double Ln(long double t, CodePlace where) { return Take(CheckedLnInRun(t), where); }
long double Pow(long double b, long double x, CodePlace where) { return Take(CheckedPowInRun(b, x), where); }

}  // namespace console
