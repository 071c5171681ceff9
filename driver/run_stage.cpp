#include "driver/run_stage.h"

#include <cstdio>
#include <cstring>

#include "driver/post_request.h"
#include "support/messages.h"

namespace {

RunStage currentStage = RunStage::Start;
char currentSubject[4096] = "configuration";

}  // namespace

void EnterRunStage(RunStage stage, const char* subject) {
  currentStage = stage;
  if (subject == nullptr) return;
  const std::size_t length = strnlen(subject, sizeof currentSubject - 1);
  std::memcpy(currentSubject, subject, length);
  currentSubject[length] = '\0';
}

int EndRunForLackOfMemory() {
  const char* lead = "Can not open ";
  int status = EXIT_CONFIGURATION;
  switch (currentStage) {
    case RunStage::Start:
      break;
    case RunStage::Configuration:
      lead = "Error reading ";
      break;
    case RunStage::Packet:
      lead = "Error creating ";
      status = EXIT_PACKET;
      break;
    case RunStage::Published:
      // The packet is there for the tosser: the post succeeded.
      return EXIT_WRITTEN;
  }
  PrintWithoutMemory(lead, currentSubject);
  return status;
}
