#include "driver/startup.h"

#include "driver/post.h"
#include "driver/post_request.h"
#include "support/messages.h"
#include "support/path.h"
#include "support/platform.h"
#include "support/string_slot.h"
#include "support/text_input.h"

int RunSkelda(int argc, char** argv) {
  PrintLine(BANNER_TEXT);
  if (argc < 5) {
    PrintLine(USAGE_LINE);
    return EXIT_USAGE;
  }
  const PostRequest request{argv[1], argv[2], argv[3], argv[4], argc > 5 ? argv[5] : nullptr};

  // A file-size limit must show as a write error, not kill the run midway.
  PlatformIgnoreFileSizeSignal();

  // The configuration lies beside the executable, whatever the current directory.
  StringSlot configPath;
  HeapText executable = PlatformExecutablePath();
  SlotInit(configPath, executable.get());
  SlotForceExtension(configPath, "CFG", kNativePathStyle);

  TextStream config;
  if (SlotText(configPath) == nullptr || !OpenTextFile(config, SlotText(configPath))) {
    PrintMessage("Can not open %s\n", SlotText(configPath));
    return EXIT_CONFIGURATION;
  }
  return RunPost(config, request, configPath);
}
