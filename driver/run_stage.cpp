#include "driver/run_stage.h"

#include <cstring>

#include "support/failure.h"
#include "support/messages.h"

namespace {

RunStage currentStage = RunStage::Start;
char currentSubject[4096] = "configuration";

// Both ways of ending print through here, allocating nothing.
int PrintFailure(Failure failure, const char* subject, const char* reasonPath,
                 const char* reasonText) {
  const FailureDescription description = DescribeFailure(failure);
  PrintStageMessage(description.lead, subject, description.tail, reasonPath, reasonText);
  return description.status;
}

}  // namespace

void EnterRunStage(RunStage stage, const char* subject) {
  currentStage = stage;
  if (subject == nullptr) return;
  const std::size_t length = strnlen(subject, sizeof currentSubject - 1);
  std::memcpy(currentSubject, subject, length);
  currentSubject[length] = '\0';
}

int EndRunWithFailure() {
  const NotedFailure& noted = RunFailure();
  return PrintFailure(noted.failure, noted.subject.c_str(),
                      noted.hasReason ? noted.reasonPath.c_str() : nullptr,
                      noted.reasonText.c_str());
}

int EndRunForLackOfMemory() {
  Failure failure = Failure::CanNotOpen;
  switch (currentStage) {
    case RunStage::Start:
      break;
    case RunStage::Configuration:
      failure = Failure::ErrorReading;
      break;
    case RunStage::Packet:
      failure = Failure::ErrorCreating;
      break;
    case RunStage::Published:
      // The packet is there for the tosser: the post succeeded.
      return EXIT_WRITTEN;
  }
  return PrintFailure(failure, currentSubject, currentSubject, "out of memory");
}
