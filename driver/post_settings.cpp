#include "driver/post_settings.h"

#include <string>

#include "inspect/packet_check.h"
#include "support/build_info.h"
#include "support/failure.h"
#include "support/messages.h"
#include "support/platform.h"
#include "support/visible_text.h"

namespace {

// What to do about a configuration that another user could replace.
std::string TrustAdvice(const std::string& why, const std::string& at) {
  if (why.rfind("is owned by ", 0) == 0) return "chown " + PlatformUserName() + " " + at;
  if (why.rfind("is writable by every user", 0) == 0) return "chmod o-w " + at;
  if (why.find("through an ACL") != std::string::npos) return "setfacl -b " + at;
  return "";
}

// A configuration that another user could write or replace could send the
// packets anywhere and run the log into any file: refused, as sshd's
// StrictModes refuses one. What is checked is the file opened and the
// directories it lies in, as they are now.
bool ConfigurationIsSafe(const TextStream& config, const char* configPath, FileAccess* access) {
  std::string at, why;
  if (PlatformTrustedFile(config.file.fd(), configPath, &at, &why, access)) return true;
  const bool itself =
      why.rfind("is no directory", 0) != 0 && PlatformSameFile(at.c_str(), configPath);
  // A directory of another user's is not the poster's to change: the
  // configuration belongs elsewhere.
  const std::string advice =
      itself || why.rfind("is writable by every user", 0) == 0 ? TrustAdvice(why, at) : "";
  std::string reason = itself ? why : "its directory " + at + " " + why;
  if (!itself) reason += ", who could replace it";
  if (!advice.empty()) reason += " (" + advice + ")";
  NoteFailureReason(configPath, reason.c_str());
  return Fail(Failure::CanNotOpen, configPath);
}

// What the settings hold that the post takes as it is, but that its sysop
// would want to hear of.
void WarnAboutSettings(const PostRequest& request, const PostSettings& settings,
                       const char* configPath, const FileAccess& access) {
  // Nothing is converted without a set to convert into.
  if (SlotText(settings.inputCharset) != nullptr && settings.charset == nullptr) {
    PrintWarning((VisibleCopy(KeyPlace(settings, "InputCharset")) +
                  ": InputCharset is used only with Charset: without one, the texts go into "
                  "the packet as they are")
                     .c_str());
  }
  if (SlotText(settings.password) != nullptr && access.readableByEveryone) {
    PrintWarning((VisibleCopy(configPath) +
                  ": holds a Password and is readable by every user (chmod 640 or 600)")
                     .c_str());
  }
  if (request.netmail) return;
  // What skelda-view --check would say of the packet's origin line, where
  // the line came from (the file's line, or the option).
  const std::string line = std::string(" * Origin: ") + SlotText(settings.originText);
  const std::string problem = OriginLineProblem(line, settings.origin, settings.origin, true);
  if (!problem.empty()) {
    PrintWarning((VisibleCopy(KeyPlace(settings, "Origin")) + ": " + problem).c_str());
  }
}

}  // namespace

bool LoadPostSettings(TextStream& config, const RunRequest& run, const char* configPath,
                      PostSettings& settings) {
  FileAccess access;
  if (!ConfigurationIsSafe(config, configPath, &access)) return false;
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
  // The same for a binary run from its build tree: a state of the tree's
  // own would be a second counter for every address it posts from.
  const char* named = PlatformEnvironment("SKELDA_STATE_DIR");
  if (named != nullptr && *named != '\0') return named;
  return SKELDA_STATEDIR;
}

const char* AttachDirectoryOf(const PostSettings& settings) {
  const char* into = SlotText(settings.attachDirectory);
  return into != nullptr ? into : SlotText(settings.packetDirectory);
}

SerialStateRequest SerialRequestFor(const PostSettings& settings, SerialStateMode mode) {
  SerialStateRequest request;
  request.stateDirectory = SharedStateDirectory();
  request.origin = settings.origin;
  request.serialFile = SlotText(settings.serialFile);
  request.packetDirectory = SlotText(settings.packetDirectory);
  request.mode = mode;
  return request;
}
