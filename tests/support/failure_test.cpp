#include "support/failure.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/run_stage.h"

namespace {

// A run that fails must have noted why; one that did not is the tool's own
// fault, and never ends as a written packet would.
TEST(Failure, AFailureNotNotedIsAnInternalError) {
  const FailureDescription none = DescribeFailure(Failure::None);
  EXPECT_EQ(none.status, EXIT_PACKET);
  EXPECT_EQ(std::string(none.lead), "Internal error: the run failed without noting why");
  ResetRunFailure();
  testing::internal::CaptureStdout();
  EXPECT_EQ(EndRunWithFailure(), EXIT_PACKET);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Internal error: the run failed without noting why\n");
}

}  // namespace
