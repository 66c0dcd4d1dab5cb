// The stream tests of the console calculators, run on their Windows programs under
// Wine: the same tables of batches as on Linux, byte for byte, with the line ends of
// Windows (CR LF) in every output. The tests in a terminal stay Linux's: the
// filter below leaves them out, and a --gtest_filter given on the command line wins.
#include <gtest/gtest.h>

#include "support/process.h"

namespace {

constexpr const char* kStreamTests =
    "Examples/WorkedExample.*:Threshold.*:Cases/Threshold.*:Cases/FaultRule.*:"
    "Batches/PipedBatch.*:PipedBatch.*:"
    "Ends/StreamLineEnds.*:Cases/StreamEntry.*:StreamLongLine.*:StreamGarbage.*";

}  // namespace

int main(int argc, char** argv) {
  GTEST_FLAG_SET(filter, kStreamTests);
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::SetProgramRunner({CALC_WINE_RUN}, true);
  return RUN_ALL_TESTS();
}
