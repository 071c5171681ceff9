#include "driver/post_settings.h"

#include <string>

#include "packet/packet_check.h"
#include "support/build_info.h"
#include "support/failure.h"
#include "support/messages.h"
#include "support/platform.h"
#include "support/visible_text.h"

namespace {

// A configuration that every user may write could send the packets
// anywhere and run the log into any file: refused, as sshd refuses one.
bool ConfigurationIsSafe(const FileAccess& access, const char* configPath) {
  if (!access.writableByEveryone) return true;
  NoteFailureReason(
      configPath,
      (std::string("is writable by every user (chmod o-w ") + configPath + ")").c_str());
  return Fail(Failure::CanNotOpen, configPath);
}

// What the settings hold that the post takes as it is, but that its sysop
// would want to hear of.
void WarnAboutSettings(const PostRequest& request, const PostSettings& settings,
                       const char* configPath, const FileAccess& access) {
  const std::string where = VisibleCopy(configPath) + ": ";
  if (SlotText(settings.password) != nullptr && access.readableByEveryone) {
    PrintWarning(
        (where + "holds a Password and is readable by every user (chmod 640 or 600)").c_str());
  }
  if (request.netmail) return;
  // What skelda-view --check would say of the packet's origin line.
  const std::string line = std::string(" * Origin: ") + SlotText(settings.originText);
  const std::string problem = OriginLineProblem(line, settings.origin, settings.origin, true);
  if (!problem.empty()) PrintWarning((where + problem).c_str());
}

}  // namespace

bool LoadPostSettings(TextStream& config, const RunRequest& run, const char* configPath,
                      PostSettings& settings) {
  const FileAccess access = PlatformFileAccess(config.file.fd());
  if (!ConfigurationIsSafe(access, configPath)) return false;
  if (!LoadSettings(config, configPath, settings, run.settingOptions)) return false;
  WarnAboutSettings(run.post, settings, configPath, access);
  // The command line's letters replace the configured word, they do not add to it.
  if (run.post.attributeLetters != nullptr) {
    settings.attributes = 0;
    ParseAttributeLetters(settings.attributes, run.post.attributeLetters);
  }
  return true;
}

const char* SharedStateDirectory() {
  const char* named = PlatformEnvironment("SKELDA_STATE_DIR");
  return named != nullptr && *named != '\0' ? named : SKELDA_STATEDIR;
}
