#include "driver/test_config.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "charset/text_decoding.h"
#include "config/settings.h"
#include "driver/message_content.h"
#include "driver/post_settings.h"
#include "driver/run_stage.h"
#include "msgid/msgid_serial.h"
#include "packet/attached_file.h"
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
  // The netmail's flavour and its attached file, which no letter sets.
  for (const auto& [bit, name] : {std::pair{ATTR_CRASH, "crash"}, std::pair{ATTR_HOLD, "hold"},
                                  std::pair{ATTR_FILE_ATTACHED, "file attached"}}) {
    if ((word & bit) == 0) continue;
    shown.append(separator).append(name);
    separator = ", ";
  }
  if (*separator == ',') shown += ')';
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

// The log as a post would take it: appended to, made, or passed over;
// why a post would pass it over, or empty.
std::string CheckLog(const char* log) {
  bool present = false;
  int error = 0;
  if (PlatformProbeLog(log, &present, &error)) {
    Show("LogFile", VisibleCopy(log) + (present ? " (writable)" : " (made by the first post)"));
    return "";
  }
  const std::string reason = SystemReason(log, error);
  Show("LogFile", VisibleCopy(log) + " (passed over by a post: " + reason + ")");
  // A post goes on without it, and says so.
  PrintWarning(("log " + VisibleCopy(log) + ": " + reason + " (a post is not affected)").c_str());
  return "log " + VisibleCopy(log) + ": " + reason;
}

// A name or the subject as its field in the packet holds it: converted,
// cut, and read back through the packet's character set.
std::string HeldShown(const FieldInPacket& field, const PostSettings& settings) {
  const std::string held = field.stored.substr(0, field.kept);
  if (settings.charset == nullptr) return QuotedVisible(held);
  const TextDecoding decoding = DecodingForSet(settings.charset->identifier);
  if (!decoding.table) return QuotedVisible(held);
  std::string decoded;
  for (const char c : held) {
    const auto byte = static_cast<unsigned char>(c);
    const std::string* character = byte >= 0x80 ? &decoding.bytes[byte - 0x80] : nullptr;
    if (character != nullptr && !character->empty()) {
      decoded += *character;
    } else {
      decoded += c;
    }
  }
  return QuotedVisible(decoded);
}

// The message a post of the words given would write: its header's fields,
// as the post would fill them, and what the post would say of them.
// False, with the failure noted, when the post would fail on its words.
bool ShowMessage(const RunRequest& run, const PostSettings& settings, PostCharset& charset) {
  const PostRequest& request = run.post;
  const ClockReading clock = PlatformReadClock();
  const MessageHeader header = BuildPostMessageHeader(request, settings, clock);
  const std::string flagsLine = NetmailFlagsLine(request.netmailFlags);
  MessageContent content = BuildMessageContent(request, settings, clock, charset, flagsLine, 0);
  // The file is judged as the post would; -t copies nothing.
  AttachedFile attached;
  if (request.attach) {
    if (!OpenAttachedFile(attached, request.subject)) return false;
    content.subject = attached.name.c_str();
  }
  const std::vector<FieldInPacket> fields = PacketFields(content);
  Show("Message", request.netmail
                      ? std::string("netmail to ") + FormatNodeAddress(request.netmailTo).text
                      : "echomail in " + VisibleCopy(request.areaTag));
  Show("From", HeldShown(fields[1], settings) + " at " + FormatNodeAddress(content.origin).text);
  Show("To", HeldShown(fields[0], settings) + " at " + FormatNodeAddress(content.destination).text);
  if (request.attach) {
    Show("Subject", HeldShown(fields[2], settings) + ", the file " +
                        QuotedVisible(request.subject) + " copied into " +
                        VisibleCopy(AttachDirectoryOf(settings)));
  } else {
    Show("Subject", HeldShown(fields[2], settings));
  }
  const auto word = static_cast<AttributeWord>(header.bytes[message_offset::ATTRIBUTES] |
                                               header.bytes[message_offset::ATTRIBUTES + 1] << 8);
  Show("Attributes", AttributesShown(word));
  for (const std::string& warning : WordWarnings(content, settings))
    PrintWarning(warning.c_str());
  const std::string eightBit = EightBitWithoutCharsetWarning(content, false);
  if (!eightBit.empty()) PrintWarning(eightBit.c_str());
  return true;
}

// Shows every setting, checking what a post would write; false, with the
// failure noted, where a post would fail. *logLost: why a post's log line
// would be lost, or empty.
bool TestSettings(TextStream& config, const RunRequest& run, const char* configPath,
                  PostSettings& settings, std::string* logLost) {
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
    *logLost = CheckLog(log);
  } else {
    Show("LogFile", "(none)");
  }
  const char* attachDirectory = SlotText(settings.attachDirectory);
  if (attachDirectory != nullptr) {
    std::string reason;
    int error = 0;
    const bool writable = Writable(attachDirectory, &reason, &error);
    Show("AttachDir", VisibleCopy(attachDirectory) + WritableShown(writable, reason));
  } else {
    Show("AttachDir", "(none: a file sent with --attach goes into PKTdir)");
  }
  if (run.testedWords && !ShowMessage(run, settings, charset)) return false;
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
  std::string logLost;
  if (!TestSettings(config, run, configPath, settings, &logLost)) return EndRunWithFailure();
  std::string verdict = "the configuration is fine: a post would go into " +
                        VisibleCopy(SlotText(settings.packetDirectory));
  // The log never fails a post, but a sysop who reads only the last line
  // should learn that its lines would be lost.
  if (!logLost.empty()) verdict += ", but not be logged (" + logLost + ")";
  PrintOutput((verdict + "\n").c_str());
  return EXIT_WRITTEN;
}
