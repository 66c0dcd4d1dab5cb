// Extended evaluation for the formulas: each step checked, a fault ends the run.
#include "console"

namespace console {
namespace {

long double Take(Checked r, CodePlace where) {
  if (r.fault != Fault::None) FatalError(static_cast<int>(r.fault), where);
  return r.value;
}

}  // namespace

long double Add(long double a, long double b, CodePlace where) { return Take(CheckedAdd(a, b), where); }
long double Sub(long double a, long double b, CodePlace where) { return Take(CheckedSub(a, b), where); }
long double Mul(long double a, long double b, CodePlace where) { return Take(CheckedMul(a, b), where); }
long double Div(long double a, long double b, CodePlace where) { return Take(CheckedDiv(a, b), where); }
long double Ln(long double t, CodePlace where) { return Take(CheckedLn(t), where); }
long double Pow(long double b, long double x, CodePlace where) { return Take(CheckedPow(b, x), where); }

float Store(long double v, CodePlace where) {
  CheckedSingle r = CheckedStore(v);
  if (r.fault != Fault::None) FatalError(static_cast<int>(r.fault), where);
  return r.value;
}

}  // namespace console
