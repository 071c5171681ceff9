#include "driver/startup.h"

#include <cerrno>
#include <new>
#include <string>

#include "support/build_info.h"

#include "driver/command_line.h"
#include "driver/post.h"
#include "driver/post_request.h"
#include "driver/run_stage.h"
#include "driver/test_config.h"
#include "support/failure.h"
#include "support/messages.h"
#include "support/path.h"
#include "support/platform.h"
#include "support/string_slot.h"
#include "support/text_input.h"

namespace {

// Opens path as the configuration; on failure notes why and returns false.
bool OpenConfiguration(const char* path, int error, FileHandle& file, TextStream& config) {
  if (file.IsOpen()) {
    AttachTextStream(config, std::move(file), SMALL_TEXT_BUFFER_SIZE);
    return true;
  }
  // Something that is there but no regular file (a FIFO, a device) would
  // hang or never end: it counts as unreadable.
  NoteSystemError(path, error);
  return Fail(error == ERROR_NOT_REGULAR_FILE ? Failure::ErrorReading : Failure::CanNotOpen, path);
}

// Whether an open failed because nothing is there: the search goes on.
bool IsAbsent(int error) {
  return error == ENOENT || error == ENOTDIR;
}

}  // namespace

ConfigurationSearch FindConfiguration(const char* option, const char* environment,
                                      const char* executable, const char* sysconfdir) {
  ConfigurationSearch search;
  if (option != nullptr || (environment != nullptr && *environment != '\0')) {
    search.named = true;
    search.candidates[0] = option != nullptr ? option : environment;
    search.count = 1;
    return search;
  }
  StringSlot beside;
  SlotInit(beside, executable);
  SlotForceExtension(beside, "CFG", kNativePathStyle);
  if (SlotText(beside) != nullptr) search.candidates[search.count++] = SlotText(beside);
  if (sysconfdir != nullptr && *sysconfdir != '\0') {
    search.candidates[search.count++] = std::string(sysconfdir) + "/skelda/skelda.CFG";
  }
  return search;
}

namespace {

int RunStages(int argc, char** argv) {
  RunRequest request;
  const char* problem = nullptr;
  const CommandLineVerdict verdict = ParseCommandLine(argc, argv, &request, &problem);
  // Help and version stand alone on standard output, for a reader or a pipe.
  if (verdict == CommandLineVerdict::Help) {
    return PrintOutput(HelpText(SKELDA_SYSCONFDIR).c_str()) ? EXIT_WRITTEN : EXIT_USAGE;
  }
  if (verdict == CommandLineVerdict::Version) {
    return PrintOutput("skelda " SKELDA_VERSION "\n") ? EXIT_WRITTEN : EXIT_USAGE;
  }
  // A configuration test prints its report, not the banner of a post.
  if (verdict != CommandLineVerdict::TestConfig) PrintBanner(BANNER_TEXT, request.quiet);
  switch (verdict) {
    case CommandLineVerdict::Usage:
      if (!request.mistake.empty()) {
        PrintWarning((request.mistake + " (skelda --help lists the options)").c_str());
      }
      Fail(Failure::Usage);
      return EndRunWithFailure();
    case CommandLineVerdict::InvalidAddress:
      NoteFailureReason("-n",
                        "a netmail address is written zone:net/node[.point], every number "
                        "from 0 to 32767, a domain after @ if you like (2:5020/1, "
                        "2:5020/1.3, 2:5020/1@fidonet)");
      Fail(Failure::InvalidNetmailAddress, problem);
      return EndRunWithFailure();
    case CommandLineVerdict::InvalidAreaTag:
      Fail(Failure::InvalidAreaTag, problem);
      return EndRunWithFailure();
    case CommandLineVerdict::Post:
    case CommandLineVerdict::TestConfig:
    case CommandLineVerdict::Help:
    case CommandLineVerdict::Version:
      break;
  }
  // The command line keeps its meaning; what means nothing is said, also
  // with -q, so that cron mails it.
  for (const std::string& warning : request.warnings)
    PrintWarning(warning.c_str());

  const HeapText executable = PlatformExecutablePath(argc > 0 ? argv[0] : nullptr);
  const ConfigurationSearch search =
      FindConfiguration(request.configPath, PlatformEnvironment("SKELDA_CONFIG"), executable.get(),
                        SKELDA_SYSCONFDIR);
  if (search.count > 0) EnterRunStage(RunStage::Start, search.candidates[0].c_str());
  if (search.count == 0) {
    // No path of its own and no SYSCONFDIR built in: nothing to look for.
    NoteFailureReason("configuration",
                      "the executable's own path is unknown (name one with -c FILE or "
                      "SKELDA_CONFIG)");
    Fail(Failure::CanNotOpen, "configuration");
    return EndRunWithFailure();
  }
  // A file named by -c or SKELDA_CONFIG is the one; otherwise the first
  // that is there, and one that is there but cannot be read is reported as
  // such, never passed over.
  std::string tried;
  for (int i = 0; i < search.count; ++i) {
    const char* path = search.candidates[i].c_str();
    int error = 0;
    FileHandle file = PlatformOpenRegularFile(path, &error);
    if (file.IsOpen() || search.named || !IsAbsent(error)) {
      EnterRunStage(RunStage::Configuration, path);
      TextStream config;
      if (!OpenConfiguration(path, error, file, config)) return EndRunWithFailure();
      return request.testConfig ? RunConfigurationTest(config, request, path)
                                : RunPost(config, request, path);
    }
    tried += (i > 0 ? ", " : "") + search.candidates[i];
  }
  // None is there: the message names the file beside the executable, as it
  // always has; the reason line every place looked in.
  const std::string reason =
      "no configuration in " + tried + " (name one with -c FILE or SKELDA_CONFIG)";
  NoteFailureReason("configuration", reason.c_str());
  Fail(Failure::CanNotOpen, search.candidates[0]);
  return EndRunWithFailure();
}

}  // namespace

int RunSkelda(int argc, char** argv) {
  PlatformPrepareSignals();
  PlatformPrepareMemory();
  // Every allocation failure ends up here, whichever stage it struck.
  try {
    return RunStages(argc, argv);
  } catch (const std::bad_alloc&) {
    return EndRunForLackOfMemory();
  }
}
