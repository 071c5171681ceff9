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

// What a state holds, or what the next post does about its absence.
std::string StateShown(const SerialState& state, const char* missing = "the next post makes it") {
  if (!state.present) return std::string(" (not there yet: ") + missing + ")";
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
  if (!usable) {
    // What the post would fail for, as it says it.
    const NotedFailure& noted = RunFailure();
    Show("MSGID serial", VisibleCopy(noted.reasonPath) +
                             " (not usable here: " + VisibleCopy(noted.reasonText) + ")");
    return false;
  }
  // The counter a post would take its serial from, and whether it is there.
  const SerialState& shared = choice.shared;
  const std::string counter =
      std::string("the counter of ") + FormatNodeAddress(settings.origin).text + ", " +
      VisibleCopy(shared.path) + StateShown(shared, "the next post begins a new counter");
  if (!choice.serialFile.path.empty()) {
    const SerialState& file = choice.serialFile;
    Show("MSGID serial", counter + ", kept in step with the SerialFile " + VisibleCopy(file.path) +
                             StateShown(file));
    return true;
  }
  Show("MSGID serial", counter);
  const SerialState& old = choice.oldState;
  if (!old.path.empty()) {
    Show("old state",
         VisibleCopy(old.path) + (old.usable ? ": taken over by the next post" + StateShown(old)
                                             : ": passed over: " + old.problem));
  }
  return true;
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
    if (!CheckAttachDirectory(attached, AttachDirectoryOf(settings))) return false;
    Show("Subject", HeldShown(fields[2], settings) + ", the file " +
                        QuotedVisible(request.subject) + " copied into " +
                        VisibleCopy(AttachDirectoryOf(settings)));
  } else {
    Show("Subject", HeldShown(fields[2], settings));
  }
  const auto word = static_cast<AttributeWord>(header.bytes[message_offset::ATTRIBUTES] |
                                               header.bytes[message_offset::ATTRIBUTES + 1] << 8);
  Show("Attributes", AttributesShown(word));
  for (const std::string& warning : WordWarnings(fields, settings))
    PrintWarning(warning.c_str());
  const std::string eightBit = EightBitWithoutCharsetWarning(content, fields, false);
  if (!eightBit.empty()) PrintWarning(eightBit.c_str());
  return true;
}

// Shows every setting, checking what a post would write; false, with the
// failure noted, where a post would fail. *logLost: why a post's log line
// would be lost, or empty; *attachRefused: why a post with --attach would
// fail, or empty.
bool TestSettings(TextStream& config, const RunRequest& run, const char* configPath,
                  PostSettings& settings, std::string* logLost, std::string* attachRefused) {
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
  // --attach into a directory every user may write is refused.
  const std::string attachProblem = AttachDirectoryProblem(AttachDirectoryOf(settings));
  const std::string refused = " (refused for --attach: " + attachProblem + ")";
  const char* attachDirectory = SlotText(settings.attachDirectory);
  if (attachDirectory != nullptr) {
    std::string reason;
    int error = 0;
    const bool writable = Writable(attachDirectory, &reason, &error);
    Show("AttachDir", VisibleCopy(attachDirectory) +
                          (attachProblem.empty() ? WritableShown(writable, reason) : refused));
  } else {
    Show("AttachDir", "(none: a file sent with --attach goes into PKTdir)" +
                          (attachProblem.empty() ? std::string() : refused));
  }
  // Said once: a tested --attach fails for it below.
  if (!attachProblem.empty() && !(run.testedWords && run.post.attach)) {
    *attachRefused = "--attach refused: " + VisibleCopy(AttachDirectoryOf(settings)) + " " +
                     VisibleCopy(attachProblem);
    PrintWarning(attachRefused->c_str());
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
  std::string logLost, attachRefused;
  if (!TestSettings(config, run, configPath, settings, &logLost, &attachRefused)) {
    return EndRunWithFailure();
  }
  std::string verdict = "the configuration is fine: a post would go into " +
                        VisibleCopy(SlotText(settings.packetDirectory));
  // The log never fails a post, but a sysop who reads only the last line
  // should learn that its lines would be lost.
  if (!logLost.empty()) verdict += ", but not be logged (" + logLost + ")";
  if (!attachRefused.empty()) verdict += ", but " + attachRefused;
  PrintOutput((verdict + "\n").c_str());
  return EXIT_WRITTEN;
}
