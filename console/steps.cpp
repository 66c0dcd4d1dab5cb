// Extended evaluation for the formulas: a faulting step ends the run.
#include "console"

namespace console {

void detail::StepFault(ErrorCode code, CodePlace where) { FatalError(static_cast<int>(code), where); }

}  // namespace console
