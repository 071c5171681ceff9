#include "driver/startup.h"

#include "driver/command_line.h"
#include "driver/post.h"
#include "driver/post_request.h"
#include "support/messages.h"
#include "support/path.h"
#include "support/platform.h"
#include "support/string_slot.h"
#include "support/text_input.h"

namespace {

// The configuration lies beside the executable, whatever the current
// directory, unless -c names one.
void FindConfiguration(const RunRequest& request, StringSlot& configPath) {
  if (request.configPath != nullptr) {
    SlotInit(configPath, request.configPath);
    return;
  }
  HeapText executable = PlatformExecutablePath();
  SlotInit(configPath, executable.get());
  SlotForceExtension(configPath, "CFG", kNativePathStyle);
}

}  // namespace

int RunSkelda(int argc, char** argv) {
  PlatformPrepareSignals();

  RunRequest request;
  const char* problem = nullptr;
  const CommandLineVerdict verdict = ParseCommandLine(argc, argv, &request, &problem);
  PrintBanner(BANNER_TEXT, request.quiet);
  switch (verdict) {
    case CommandLineVerdict::Usage:
      PrintLine(USAGE_LINE);
      return EXIT_USAGE;
    case CommandLineVerdict::InvalidAddress:
      PrintMessage("Invalid address %s\n", problem);
      return EXIT_USAGE;
    case CommandLineVerdict::InvalidAreaTag:
      PrintMessage("Invalid area tag %s\n", problem);
      return EXIT_USAGE;
    case CommandLineVerdict::Post:
      break;
  }

  StringSlot configPath;
  FindConfiguration(request, configPath);
  const char* path = SlotText(configPath);
  int error = ERROR_NO_MEMORY;
  FileHandle file;
  if (path != nullptr) file = PlatformOpenRegularFile(path, &error);
  if (!file.IsOpen()) {
    // Something that is there but no regular file (a FIFO, a device) would
    // hang or never end: it counts as unreadable.
    const bool unreadable = error == ERROR_NOT_REGULAR_FILE;
    NoteSystemError(path != nullptr ? path : "configuration", error);
    PrintMessage(unreadable ? "Error reading %s\n" : "Can not open %s\n", path);
    return EXIT_CONFIGURATION;
  }
  TextStream config;
  AttachTextStream(config, std::move(file), SMALL_TEXT_BUFFER_SIZE);
  return RunPost(config, request.post, path);
}
