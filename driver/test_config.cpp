#include "driver/test_config.h"

#include <cstdio>
#include <string>

#include "config/settings.h"
#include "driver/message_content.h"
#include "driver/post_settings.h"
#include "driver/run_stage.h"
#include "packet/msgid_serial.h"
#include "packet/packet_header.h"
#include "support/failure.h"
#include "support/messages.h"
#include "support/platform.h"
#include "support/visible_text.h"

namespace {

void Show(const char* label, const std::string& value) {
  std::string line = label;
  line.resize(15, ' ');
  // Whatever a value echoes (paths, reasons) stays one harmless line.
  PrintOutput((VisibleCopy(line + value) + "\n").c_str());
}

std::string Shown(const char* text) {
  return text != nullptr ? VisibleCopy(text) : std::string("(none)");
}

std::string AttributesShown(AttributeWord word) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(word));
  std::string shown = hex;
  const char* separator = " (";
  for (const AttributeLetter& letter : ATTRIBUTE_LETTERS) {
    if ((word & letter.bit) == 0) continue;
    shown.append(separator).append(1, letter.letter).append(" ").append(letter.meaning);
    separator = ", ";
  }
  if (word != 0) shown += ')';
  return shown;
}

// Whether this user may write path; *reason says why not.
bool Writable(const char* path, std::string* reason, int* error) {
  if (PlatformMayWrite(path, error)) return true;
  *reason = SystemReason(path, *error);
  return false;
}

// " (writable)" or " (not writable here: <reason>)".
std::string WritableShown(bool writable, const std::string& reason) {
  return writable ? " (writable)" : " (not writable here: " + reason + ")";
}

// What a state holds, or that the first post makes it.
std::string StateShown(const SerialState& state) {
  if (!state.present) return " (made by the first post)";
  if (!state.issuedBefore) return " (no serial issued yet)";
  char last[16];
  std::snprintf(last, sizeof last, "%08lx", static_cast<unsigned long>(state.last));
  return std::string(" (last serial ") + last + ")";
}

// The serial states a post would use, as the post itself chooses them;
// false, with the failure noted, where a post would fail for them.
bool CheckSerialState(const PostSettings& settings) {
  SerialChoice choice;
  const bool usable =
      ChooseSerialState(SerialRequestFor(settings, SerialStateMode::Probe), &choice);
  const SerialState& shared = choice.shared;
  const std::string sharedShown = VisibleCopy(shared.path) + ", shared by every post from " +
                                  FormatNodeAddress(settings.origin).text;
  if (!usable) {
    // What the post would fail for, as it says it.
    const NotedFailure& noted = RunFailure();
    Show("MSGID serial", VisibleCopy(noted.reasonPath) +
                             " (not usable here: " + VisibleCopy(noted.reasonText) + ")");
  } else if (!choice.serialFile.path.empty()) {
    const SerialState& file = choice.serialFile;
    std::string shown = VisibleCopy(file.path) + " (SerialFile)";
    shown += StateShown(file);
    shown += shared.usable ? ", kept in step with " + sharedShown + StateShown(shared)
                           : ", alone: " + sharedShown + ", is not usable here: " + shared.problem;
    Show("MSGID serial", shown);
  } else {
    Show("MSGID serial", sharedShown + StateShown(shared));
    const SerialState& old = choice.oldState;
    if (!old.path.empty()) {
      Show("old state",
           VisibleCopy(old.path) + (old.usable ? ": taken over by the next post" + StateShown(old)
                                               : ": passed over: " + old.problem));
    }
  }
  return usable;
}

// The log as a post would take it: appended to, made, or passed over.
void CheckLog(const char* log) {
  bool present = false;
  int error = 0;
  if (PlatformProbeLog(log, &present, &error)) {
    Show("LogFile", VisibleCopy(log) + (present ? " (writable)" : " (made by the first post)"));
    return;
  }
  const std::string reason = SystemReason(log, error);
  Show("LogFile", VisibleCopy(log) + " (passed over by a post: " + reason + ")");
  // A post goes on without it, and says so.
  PrintWarning(("log " + VisibleCopy(log) + ": " + reason + " (a post is not affected)").c_str());
}

// Shows every setting, checking what a post would write; false, with the
// failure noted, where a post would fail.
bool TestSettings(TextStream& config, const RunRequest& run, const char* configPath,
                  PostSettings& settings) {
  if (!LoadPostSettings(config, run, configPath, settings)) return false;
  PostCharset charset;
  if (!OpenPostCharset(settings, charset)) return false;

  Show("configuration", VisibleCopy(configPath));
  Show("Address", FormatNodeAddress(settings.destination).text);
  Show("AddressFrom", FormatNodeAddress(settings.origin).text);
  const char* directory = SlotText(settings.packetDirectory);
  std::string directoryReason;
  int directoryError = 0;
  // The post opens the directory (for its sync) before it writes into it.
  bool directoryWritable = PlatformOpenDirectory(directory, &directoryError).IsOpen();
  if (!directoryWritable) {
    directoryReason = SystemReason(directory, directoryError);
  } else {
    directoryWritable = Writable(directory, &directoryReason, &directoryError);
  }
  Show("PKTdir", VisibleCopy(directory) + WritableShown(directoryWritable, directoryReason));
  Show("Origin", Shown(SlotText(settings.originText)));
  Show("Attr", AttributesShown(settings.attributes));
  const bool serialUsable = CheckSerialState(settings);
  Show("Password", SlotText(settings.password) != nullptr ? "set" : "not set");
  if (settings.charset != nullptr) {
    const char* input = SlotText(settings.inputCharset);
    Show("Charset", std::string(settings.charset->identifier) + " (CHRS " + charset.line +
                        "), text taken as " +
                        VisibleCopy(input != nullptr ? input : DEFAULT_INPUT_CHARSET));
  } else {
    Show("Charset", "(none: text as it is)");
  }
  Show("TZUTC", settings.utcOffsetLine ? "yes" : "no");
  if (const char* log = SlotText(settings.logFile)) {
    CheckLog(log);
  } else {
    Show("LogFile", "(none)");
  }
  // As a post would fail: first for its packet directory, then its serial.
  if (directoryWritable && serialUsable) return true;
  // The packet directory's reason before the state's, as a post meets them.
  if (!directoryWritable) {
    ResetRunFailure();
    NoteSystemError(directory, directoryError);
  }
  return Fail(Failure::ErrorCreating, BuildPacketName(directory, PlatformCalendarTime()).get());
}

}  // namespace

int RunConfigurationTest(TextStream& config, const RunRequest& run, const char* configPath) {
  PostSettings settings;
  if (!TestSettings(config, run, configPath, settings)) return EndRunWithFailure();
  PrintOutput(("the configuration is fine: a post would go into " +
               VisibleCopy(SlotText(settings.packetDirectory)) + "\n")
                  .c_str());
  return EXIT_WRITTEN;
}
