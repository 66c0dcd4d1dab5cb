// The study options of a command line as given, for the studies to check and run:
// the command line's parse fills it, and nothing here reads the process's
// arguments.
#pragma once

#include <string>
#include <vector>

namespace studies {

struct StudyArgument {
  enum class Kind {
    kTable,   // --table FILE
    kSweep,   // --sweep NAME=FROM:TO:STEP
    kPlot,    // --plot FILE.svg
    kPlotX,   // --plot-x COLUMN
    kPlotY,   // --plot-y LIST
    kCurves,  // --curves COLUMN
    kLogX,    // --log-x
    kLogY,    // --log-y
    kSolve,   // --solve NAME=FROM:TO
    kLimit,   // --limit RESULT=VALUE
    kOperand  // an argument that is no option: NAME=VALUE, or a stray word
  } kind;
  std::string value;
};

// In the order of the command line; empty: no study, the dialogue.
using StudyRequest = std::vector<StudyArgument>;

}  // namespace studies
