/*
 * Keeps a failure and a subject ready in the shared run record, and turns failures into a printed
 * message and an exit status. EnterRunStage updates the record as the run advances, and
 * EndRunForLackOfMemory reads it back; EndRunWithFailure uses the separately noted failure
 * instead.
 */
#include "driver/run_stage.h"

#include <cstring>

#include "support/failure.h"
#include "support/messages.h"

namespace {

// Both ways of ending print through here, allocating nothing.
int PrintFailure(Failure failure, const char* subject, const char* reasonPath,
                 const char* reasonText) {
  const FailureDescription description = DescribeFailure(failure);
  PrintStageMessage(description.lead, subject, description.tail, reasonPath, reasonText);
  return description.status;
}

}  // namespace

void EnterRunStage(RunStage stage, const char* subject) {
  RunRecord& run = TheRun();
  run.published = stage == RunStage::Published;
  switch (stage) {
    case RunStage::Start:
      run.stageFailure = Failure::CanNotOpen;
      break;
    case RunStage::Configuration:
      run.stageFailure = Failure::ErrorReading;
      break;
    case RunStage::Packet:
    case RunStage::Published:
      run.stageFailure = Failure::ErrorCreating;
      break;
  }
  // A null subject keeps the one from the stage before, though the failure has already changed.
  if (subject == nullptr) return;
  std::size_t length = 0;
  // The copy is cut to fit the fixed array, one byte being left for the terminator: an array of 8
  // would keep "packet." of "packet.pkt".
  while (length < sizeof run.stageSubject - 1 && subject[length] != '\0')
    ++length;
  std::memcpy(run.stageSubject, subject, length);
  run.stageSubject[length] = '\0';
}

int EndRunWithFailure() {
  const NotedFailure& noted = RunFailure();
  return PrintFailure(noted.failure, noted.subject.c_str(),
                      noted.hasReason ? noted.reasonPath.c_str() : nullptr,
                      noted.reasonText.c_str());
}

int EndRunForLackOfMemory() {
  const RunRecord& run = TheRun();
  // The packet is there for the tosser: the post succeeded.
  if (run.published) return EXIT_WRITTEN;
  // The subject serves twice, in the message and as the path before the reason.
  return PrintFailure(run.stageFailure, run.stageSubject, run.stageSubject, "out of memory");
}
