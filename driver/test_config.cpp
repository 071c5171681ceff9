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
  PrintOutput((line + value + "\n").c_str());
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

// Where a post would fail for want of writing: the path and why.
struct Unwritable {
  std::string path;
  int error = 0;
};

// The serial state a post would use, shown; false, with *blocked filled in,
// when a post would fail for it.
bool CheckSerialState(const PostSettings& settings, Unwritable* blocked) {
  std::string reason;
  int error = 0;
  std::string state;
  if (const char* file = SlotText(settings.serialFile)) {
    state = file;
    const bool writable = Writable(file, &reason, &error);
    Show("MSGID serial", VisibleCopy(file) + " (SerialFile)" + WritableShown(writable, reason));
    if (writable) return true;
  } else {
    const char* directory = SharedStateDirectory();
    const HeapText shared = BuildSharedMsgidStatePath(directory, settings.origin);
    const std::string address = FormatNodeAddress(settings.origin).text;
    // A state directory that is not there is made by the post, if it can be.
    const bool usable = PlatformExists(directory) ? Writable(shared.get(), &reason, &error)
                                                  : Writable(directory, &reason, &error);
    if (usable) {
      Show("MSGID serial",
           VisibleCopy(shared.get()) + ", shared by every post from " + address + " (writable)");
      return true;
    }
    // A post goes on with the packet directory's own state, and says so.
    state = BuildMsgidStatePath(SlotText(settings.packetDirectory)).get();
    const std::string sharedReason = reason;
    const bool writable = Writable(state.c_str(), &reason, &error);
    Show("MSGID serial", VisibleCopy(state) + WritableShown(writable, reason) +
                             ", since the state shared by every post from " + address + ", " +
                             VisibleCopy(shared.get()) + ", cannot be used here: " + sharedReason);
    if (writable) return true;
  }
  *blocked = Unwritable{state, error};
  return false;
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
  bool directoryWritable = PlatformOpenDirectory(directory).IsOpen();
  if (!directoryWritable) {
    directoryError = PlatformLastError();
    directoryReason = SystemReason(directory, directoryError);
  } else {
    directoryWritable = Writable(directory, &directoryReason, &directoryError);
  }
  Show("PKTdir", VisibleCopy(directory) + WritableShown(directoryWritable, directoryReason));
  Show("Origin", Shown(SlotText(settings.originText)));
  Show("Attr", AttributesShown(settings.attributes));
  Unwritable serialBlocked;
  const bool serialUsable = CheckSerialState(settings, &serialBlocked);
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
    std::string logReason;
    int logError = 0;
    const bool logWritable = Writable(log, &logReason, &logError);
    Show("LogFile", VisibleCopy(log) + WritableShown(logWritable, logReason));
    // A post goes on without it, and says so.
    if (!logWritable) PrintWarning(("log " + VisibleCopy(log) + ": " + logReason).c_str());
  } else {
    Show("LogFile", "(none)");
  }
  // As a post would fail: first for its packet directory, then its serial.
  if (directoryWritable && serialUsable) return true;
  if (!directoryWritable) {
    NoteSystemError(directory, directoryError);
  } else {
    NoteSystemError(serialBlocked.path.c_str(), serialBlocked.error);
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
