#include "driver/post.h"

#include <cerrno>
#include <cstdio>

#include "config/settings.h"
#include "driver/post_log.h"
#include "driver/run_stage.h"
#include "packet/msgid_serial.h"
#include "packet/packed_message.h"
#include "packet/packet_file.h"
#include "packet/packet_header.h"
#include "support/messages.h"
#include "support/output_file.h"
#include "support/platform.h"
#include "support/visible_text.h"

namespace {

// Where the MSGID serials of these settings are kept.
HeapText SerialStatePath(const PostSettings& settings) {
  if (SlotText(settings.serialFile) != nullptr) return StrDuplicate(SlotText(settings.serialFile));
  return BuildMsgidStatePath(SlotText(settings.packetDirectory));
}

// The packet's character set, when the configuration names one: its CHRS
// line's text and the conversion into it.
struct CharsetChoice {
  char line[32] = {};
  TextConverter converter;
};

// False when the conversion cannot be opened (its message has been printed).
bool OpenCharset(const PostSettings& settings, CharsetChoice& choice) {
  if (settings.charset == nullptr) return true;
  std::snprintf(choice.line, sizeof choice.line, "%s %d", settings.charset->identifier,
                settings.charset->level);
  const char* input = SlotText(settings.inputCharset);
  const int problem = choice.converter.Open(settings.charset->iconvName,
                                            input != nullptr ? input : DEFAULT_INPUT_CHARSET);
  if (problem == 0) return true;
  if (problem != EINVAL) NoteConversionError(settings.charset->iconvName, problem);
  PrintLine("Invalid Charset line in CFG file");
  return false;
}

// What the message carries: the command line's words and the settings.
MessageContent BuildContent(const PostRequest& request, const PostSettings& settings,
                            const ClockReading& clock, CharsetChoice& charset,
                            std::uint32_t serial) {
  MessageContent content;
  content.toName = request.toName;
  content.fromName = request.fromName;
  content.subject = request.subject;
  content.areaTag = request.netmail ? nullptr : request.areaTag;
  content.origin = settings.origin;
  content.destination = request.netmail ? request.netmailTo : settings.destination;
  content.originText = SlotText(settings.originText);
  content.productText = BANNER_TEXT;
  content.msgidSerial = serial;
  if (settings.charset != nullptr) {
    content.charsetLine = charset.line;
    content.converter = &charset.converter;
    content.singleByteCharset = settings.charset->singleByte;
  }
  // The offset of the same clock reading as the message's date.
  content.withUtcOffset = settings.utcOffsetLine;
  content.utcOffsetMinutes = clock.utcOffsetMinutes;
  return content;
}

// What the run prints and logs once the packet is published, made ready
// before it is: nothing after publishing may fail for want of memory.
struct PublishedReport {
  PacketNamingText pathLine;  // -p: the packet's path and a line end; empty: none
  PacketNamingText logLine;   // empty: no log
  std::string logWarningLead;
};

PublishedReport PrepareReport(const RunRequest& run, const PostSettings& settings,
                              const PendingPacket& packet, std::uint32_t serial) {
  PublishedReport report;
  const char* name = packet.name.get();
  if (run.printPath) {
    // A script gets the path's real bytes; only a terminal sees them escaped.
    PacketNamingText& path = report.pathLine;
    path.text = PlatformStandardOutputIsTerminal() ? VisibleCopy(name) : std::string(name);
    path.nameAt = path.text.size() - PACKET_FILE_NAME_LENGTH;
    path.text += '\n';
  }
  if (const char* log = SlotText(settings.logFile)) {
    PostRecord record;
    record.posted = true;
    record.packetPath = name;
    record.packetSize = OutputSize(packet.out);
    record.msgidSerial = serial;
    report.logLine = FormatLogLine(PlatformReadClock(), run.post, record);
    report.logWarningLead = LogWarningLead(log);
  }
  return report;
}

void DeliverReport(PublishedReport& report, const PostSettings& settings, const char* published) {
  if (!report.pathLine.text.empty()) {
    FillPublishedName(report.pathLine, published);
    PrintOutput(report.pathLine.text.c_str());
  }
  if (const char* log = SlotText(settings.logFile)) {
    FillPublishedName(report.logLine, published);
    AppendToLog(log, report.logLine.text, report.logWarningLead);
  }
}

// The post itself, from the settings to the published packet, the -p path
// and the log line.
int PostMessage(TextStream& config, const RunRequest& run, const char* configPath,
                PostSettings& settings) {
  const PostRequest& request = run.post;
  if (!LoadSettings(config, configPath, settings)) return EXIT_CONFIGURATION;

  CharsetChoice charset;
  if (!OpenCharset(settings, charset)) return EXIT_CONFIGURATION;

  // The command line's letters replace the configured word, they do not add to it.
  if (request.attributeLetters != nullptr) {
    settings.attributes = 0;
    ParseAttributeLetters(settings.attributes, request.attributeLetters);
  }

  const ClockReading clock = PlatformReadClock();
  const PacketHeader packetHeader = BuildPacketHeader(settings, clock);
  // A netmail's message goes to its addressee; the packet, to the configured node.
  const MessageHeader messageHeader = BuildMessageHeader(
      settings.origin, request.netmail ? request.netmailTo : settings.destination,
      settings.attributes, clock);

  const char* directory = SlotText(settings.packetDirectory);
  EnterRunStage(RunStage::Packet, directory);
  PendingPacket packet;
  if (!CreatePacketFile(packet, directory, PlatformCalendarTime())) return EXIT_PACKET;
  EnterRunStage(RunStage::Packet, packet.name.get());

  std::uint32_t serial = 0;
  HeapText statePath = SerialStatePath(settings);
  if (!statePath) NoteSystemError(directory, ERROR_NO_MEMORY);
  if (!statePath || !IssueMsgidSerial(statePath.get(), &serial)) {
    PrintMessage("Error creating %s\n", packet.name.get());
    DiscardPacketFile(packet);
    return EXIT_PACKET;
  }
  StartNameSearchAt(packet, serial);

  WritePacketHeader(packet.out, packetHeader);
  TextStream body;
  AttachTextStream(body, PlatformStandardInput());
  const TextStatus copied = WritePackedMessage(
      packet.out, messageHeader, BuildContent(request, settings, clock, charset, serial), body);
  if (copied == TextStatus::Error) {
    NoteSystemError("standard input", body.error);
    PrintLine("Error reading standard input");
    DiscardPacketFile(packet);
    return EXIT_PACKET;
  }
  WritePacketEnd(packet.out);
  PublishedReport report = PrepareReport(run, settings, packet, serial);

  // From the first link on the packet may stand there for a tosser: no
  // signal may end the run as failed after that. Held until the run ends.
  PlatformHoldTerminationSignals();
  if (!PublishPacketFile(packet)) return EXIT_PACKET;
  EnterRunStage(RunStage::Published, nullptr);
  DeliverReport(report, settings, packet.published.get());
  if (IsSweepDue(serial)) SweepStaleTemporaries(packet);
  return EXIT_WRITTEN;
}

}  // namespace

int RunPost(TextStream& config, const RunRequest& run, const char* configPath) {
  PostSettings settings;
  const int status = PostMessage(config, run, configPath, settings);
  const char* log = SlotText(settings.logFile);
  if (status != EXIT_WRITTEN && log != nullptr) {
    PostRecord record;
    record.message = LastMessage();
    AppendToLog(log, FormatLogLine(PlatformReadClock(), run.post, record).text,
                LogWarningLead(log));
  }
  return status;
}
