#include "driver/post.h"

#include "config/settings.h"
#include "driver/message_content.h"
#include "driver/post_log.h"
#include "driver/post_settings.h"
#include "driver/run_stage.h"
#include "msgid/msgid_serial.h"
#include "packet/attached_file.h"
#include "packet/control_line_guard.h"
#include "packet/packed_message.h"
#include "packet/packet_file.h"
#include "packet/packet_header.h"
#include "support/failure.h"
#include "support/format_text.h"
#include "support/messages.h"
#include "support/output_file.h"
#include "support/platform.h"
#include "support/visible_text.h"

namespace {

void WarnAboutGuardedLines(unsigned long long lines) {
  if (lines == 0) return;
  PrintWarning((CountOf(lines, "body line") + (lines == 1 ? " begins" : " begin") +
                " with ^A and the name of a control line the post writes itself (" +
                OwnControlLineList() +
                "): written with the ^A as '@', so that no tosser takes it for the post's own")
                   .c_str());
}

// A relayed body's SEEN-BY and PATH lines: a tosser would merge them with
// the post's own and never send it to the nodes they name.
void WarnAboutTosserLines(unsigned long long lines) {
  if (lines == 0) return;
  PrintWarning((CountOf(lines, "body line") + (lines == 1 ? " begins" : " begin") +
                " as a SEEN-BY or ^APATH line does: written with a blank before SEEN-BY and "
                "PATH's ^A as '@', so that no tosser merges " +
                (lines == 1 ? "it" : "them") +
                " with the post's own and keeps the post from the nodes " +
                (lines == 1 ? "it names" : "they name"))
                   .c_str());
}

// A body in another set than the input set comes out as "?"s: said, with
// where to look, though the post goes out.
void WarnAboutInvalidBytes(const BodyCopy& copied, const PostSettings& settings) {
  if (copied.invalidBytes == 0) return;
  PrintWarning((CountOf(copied.invalidBytes, "byte") + " of the body " +
                (copied.invalidBytes == 1 ? "is" : "are") + " not valid in the input set " +
                InputSetShown(settings) + ", the first on line " +
                std::to_string(copied.firstInvalidLine) +
                ": each became \"?\" (name the body's set with InputCharset)")
                   .c_str());
}

// The next MSGID serial, from the state every post from this address
// shares (and the SerialFile, when one is set). *newCounter: this post made
// the address's state, which is said, so that an accidental second counter
// (another state directory, a slip in SKELDA_STATE_DIR) shows on its first
// post, where cron mails it.
bool IssueSerial(const PostSettings& settings, std::uint32_t* serial, bool* newCounter) {
  SerialChoice choice;
  if (!ChooseSerialState(SerialRequestFor(settings, SerialStateMode::Post), &choice) ||
      !IssueChosenSerial(choice, serial)) {
    return false;
  }
  *newCounter = choice.shared.created;
  if (*newCounter) {
    PrintWarning(("a new MSGID counter for " +
                  std::string(FormatNodeAddress(settings.origin).text) + " begins in " +
                  VisibleCopy(choice.shared.path))
                     .c_str());
  }
  return true;
}

// What the run prints and logs once the packet is published, made ready
// before it is: nothing after publishing may fail for want of memory.
struct PublishedReport {
  PacketNamingText pathLine;  // -p: the packet's path and a line end; empty: none
  PacketNamingText logLine;   // empty: no log
  std::string logWarningLead;
};

PublishedReport PrepareReport(const RunRequest& run, const PostSettings& settings,
                              const PendingPacket& packet, std::uint32_t serial, bool newCounter,
                              const std::string& attached) {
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
    record.newMsgidCounter = newCounter;
    record.attachedPath = attached;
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
    AppendToLog(log, report.logLine.text, report.logWarningLead, true);
  }
}

// The post itself, from the settings to the published packet, the -p path
// and the log line. False, with the failure noted, when it failed.
bool PostMessage(TextStream& config, const RunRequest& run, const char* configPath,
                 PostSettings& settings) {
  const PostRequest& request = run.post;
  if (!LoadPostSettings(config, run, configPath, settings)) return false;
  // A signal ends the run where it stands: its log line is made now, for
  // the handler to append. (Its time is the post's start.)
  static std::string interruptedLine;
  if (const char* log = SlotText(settings.logFile)) {
    PostRecord record;
    record.interrupted = true;
    interruptedLine = FormatLogLine(PlatformReadClock(), request, record).text;
    PlatformLogOnTermination(log, interruptedLine.data(), interruptedLine.size());
  }

  PostCharset charset;
  if (!OpenPostCharset(settings, charset)) return false;
  // A file that cannot be sent stops the post before anything is written.
  AttachedFile attached;
  if (request.attach && (!OpenAttachedFile(attached, request.subject) ||
                         !CheckAttachDirectory(attached, AttachDirectoryOf(settings)))) {
    return false;
  }

  const ClockReading clock = PlatformReadClock();
  const PacketHeader packetHeader = BuildPacketHeader(settings, clock);
  const MessageHeader messageHeader = BuildPostMessageHeader(request, settings, clock);

  const char* directory = SlotText(settings.packetDirectory);
  EnterRunStage(RunStage::Packet, directory);
  PendingPacket packet;
  if (!CreatePacketFile(packet, directory, PlatformCalendarTime(),
                        SlotText(settings.password) != nullptr)) {
    return false;
  }
  EnterRunStage(RunStage::Packet, packet.name.get());

  std::uint32_t serial = 0;
  bool newCounter = false;
  if (!IssueSerial(settings, &serial, &newCounter)) {
    return Fail(Failure::ErrorCreating, packet.name.get());
  }
  StartNameSearchAt(packet, serial);
  // The file stands where the tosser looks before the packet that names it
  // does, and before the body is read: a copy that fails loses no body.
  if (request.attach) {
    if (!PublishAttachedFile(attached, AttachDirectoryOf(settings))) return false;
  }

  WritePacketHeader(packet.out, packetHeader);
  // Someone typing the body may not know how it ends.
  if (PlatformStandardInputIsTerminal()) {
    PrintWarning("reading the message from standard input; end it with Ctrl-D");
  }
  TextStream body;
  AttachTextStream(body, PlatformStandardInput());
  const std::string flagsLine = NetmailFlagsLine(request.netmailFlags);
  MessageContent content =
      BuildMessageContent(request, settings, clock, charset, flagsLine, serial);
  if (request.attach) content.subject = attached.name.c_str();
  // The words as the packet holds them, converted once for every warning.
  const std::vector<FieldInPacket> fields = PacketFields(content);
  for (const std::string& warning : WordWarnings(fields, settings))
    PrintWarning(warning.c_str());
  const BodyCopy copied = WritePackedMessage(packet.out, messageHeader, content, body);
  if (copied.outcome == BodyOutcome::InputFailed) {
    NoteSystemError("standard input", body.error);
    return Fail(Failure::ErrorReadingInput);
  }
  // (A failed write is reported when the packet is finished.)
  WarnAboutGuardedLines(copied.guardedLines);
  WarnAboutTosserLines(copied.tosserLines);
  WarnAboutInvalidBytes(copied, settings);
  const std::string eightBit = EightBitWithoutCharsetWarning(content, fields, copied.eightBit);
  if (!eightBit.empty()) PrintWarning(eightBit.c_str());
  WritePacketEnd(packet.out);
  PublishedReport report =
      PrepareReport(run, settings, packet, serial, newCounter, attached.published);

  // From the first link on the packet may stand there for a tosser: no
  // signal may end the run as failed after that. Held until the run ends.
  PlatformHoldTerminationSignals();
  PlatformLogOnTermination(nullptr, nullptr, 0);
  if (!PublishPacketFile(packet)) return false;
  KeepAttachedFile(attached);
  EnterRunStage(RunStage::Published, nullptr);
  DeliverReport(report, settings, packet.published.get());
  if (IsSweepDue(serial)) {
    SweepStaleTemporaries(packet);
    // A post killed while it copied a file leaves its temporary there.
    const char* attachDirectory = AttachDirectoryOf(settings);
    if (!PlatformSameFile(attachDirectory, directory))
      SweepStaleTemporariesIn(packet, attachDirectory);
  }
  return true;
}

}  // namespace

int RunPost(TextStream& config, const RunRequest& run, const char* configPath) {
  PostSettings settings;
  if (PostMessage(config, run, configPath, settings)) return EXIT_WRITTEN;
  // The failure is logged as it is, not as a signal's.
  PlatformLogOnTermination(nullptr, nullptr, 0);
  const int status = EndRunWithFailure();
  if (const char* log = SlotText(settings.logFile)) {
    PostRecord record;
    const NotedFailure& noted = RunFailure();
    record.message = noted.subject;
    record.failure = noted.failure;
    if (noted.hasReason) record.reason = noted.reasonPath + ": " + noted.reasonText;
    AppendToLog(log, FormatLogLine(PlatformReadClock(), run.post, record).text, LogWarningLead(log),
                false);
  }
  return status;
}
