// The one way a failed run ends: the noted failure's message (one table,
// support/failure.cpp), its reason on standard error, and its status.
//
// Running out of memory is not expected: every allocation of the tool's
// throws std::bad_alloc when it fails (the standard library's, the heap
// texts', the I/O buffers', iconv's); the entry routine catches it once and
// ends the run as the stage it was in would end on failure: that stage's
// message, "skelda: <what>: out of memory" on standard error, and its
// status. The stage is set as the run goes on; nothing else checks.
#pragma once

enum class RunStage {
  Start,          // before a configuration file was chosen: "Can not open", 2
  Configuration,  // reading it: "Error reading <file>", 2
  Packet,         // from creating the packet on: "Error creating <packet>", 3
  Published,      // the packet stands for a tosser: nothing printed, 0
};

// Enters stage; subject (copied) is what its message names.
void EnterRunStage(RunStage stage, const char* subject);

// Prints the failure the run noted and returns the status to exit with.
[[gnu::cold]] int EndRunWithFailure();

// Ends the run for lack of memory: the stage's message and reason, and the
// status to exit with. Allocates nothing.
[[gnu::cold]] int EndRunForLackOfMemory();
