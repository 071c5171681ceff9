/*
 * Builds the text of a run's log line and appends it to a file. FormatLogLine may run before the
 * packet has its final name, so it records where that name stands; FillPublishedName later
 * overwrites those characters without resizing the text. AppendToLog then takes the finished line,
 * along with a warning lead made by LogWarningLead for when the write fails.
 */
#include "driver/post_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "packet/packed_message.h"
#include "packet/packet_header.h"
#include "support/failure.h"
#include "support/messages.h"
#include "support/visible_text.h"

void FillPublishedName(PacketNamingText& naming, const char* publishedPath) {
  const std::size_t length = std::strlen(publishedPath);
  // npos must be tested first: adding the name length to it would wrap round to a small number and
  // pass the last test. A failed record's line has npos here and stays as it is.
  if (naming.nameAt == std::string::npos || length < PACKET_FILE_NAME_LENGTH ||
      naming.nameAt + PACKET_FILE_NAME_LENGTH > naming.text.size()) {
    return;
  }
  std::memcpy(naming.text.data() + naming.nameAt, publishedPath + length - PACKET_FILE_NAME_LENGTH,
              PACKET_FILE_NAME_LENGTH);
}

PacketNamingText FormatLogLine(const ClockReading& clock, const PostRequest& post,
                               const PostRecord& record) {
  char stamp[32];
  // Each remainder keeps a field to two digits (2026 gives 26), so a stamp such as "= 24-Dec-26
  // 00:21:36 " takes 21 characters of the 32.
  std::snprintf(stamp, sizeof stamp, "%c %02d-%s-%02d %02d:%02d:%02d ", record.posted ? '=' : '!',
                clock.day % 100, MonthAbbreviation(clock), clock.year % 100, clock.hour % 100,
                clock.minute % 100, clock.second % 100);
  PacketNamingText naming;
  std::string& line = naming.text;
  line = stamp;
  if (!record.posted && record.interrupted) {
    line +=
        "failed: ended by a signal (hangup, interrupt or termination) before the packet was "
        "published: nothing was posted";
  } else if (!record.posted) {
    const FailureDescription failed = DescribeFailure(record.failure);
    line += std::string("failed: ") + failed.lead + VisibleCopy(record.message, kLogVisibility) +
            failed.tail;
    if (!record.reason.empty()) line += " (" + VisibleCopy(record.reason, kLogVisibility) + ")";
  } else {
    line += post.netmail ? "netmail to " + std::string(FormatNodeAddress(post.netmailTo).text)
                         : "echomail in " + VisibleCopy(post.areaTag != nullptr ? post.areaTag : "",
                                                        kLogVisibility);
    char hex[16];
    // Zeros pad the serial to eight digits: 0x1a2b becomes 00001a2b.
    std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(record.msgidSerial));
    // The first serial of a counter this post began: a second counter shows.
    const std::string serial =
        std::string(hex) + (record.newMsgidCounter ? " (a new counter)" : "");
    const auto quoted = [](const char* text) {
      return QuotedVisible(text != nullptr ? text : "", kLogVisibility);
    };
    // With a file sent, the subject the packet holds is the file's name,
    // which its copy keeps; the path given is the file attached.
    const bool attached = !record.attachedPath.empty();
    // "/out/a.txt" gives "a.txt"; a path without a slash is the name itself.
    const std::size_t slash = record.attachedPath.rfind('/');
    const std::string name =
        slash == std::string::npos ? record.attachedPath : record.attachedPath.substr(slash + 1);
    line += " from " + quoted(post.fromName) + " to " + quoted(post.toName) + " subject " +
            quoted(attached ? name.c_str() : post.subject) + " msgid " + serial;
    if (attached) {
      line +=
          " attached " + quoted(post.subject) + " copied to " + quoted(record.attachedPath.c_str());
    }
    line += " packet " + quoted(record.packetPath.c_str());
    // The name ends the path, before its closing quote.
    if (line.size() > PACKET_FILE_NAME_LENGTH)
      naming.nameAt = line.size() - 1 - PACKET_FILE_NAME_LENGTH;
    line += " (" + std::to_string(record.packetSize) + " bytes)";
  }
  line += '\n';
  return naming;
}

std::string LogWarningLead(const char* path) {
  return "log " + VisibleCopy(path) + ": ";
}

void AppendToLog(const char* path, const std::string& line, const std::string& lead,
                 bool published) {
  int error = 0;
  if (PlatformAppendLine(path, line.data(), line.size(), &error)) return;
  const char* tail = published ? " (the post is not affected)" : "";
  if (error == EACCES || error == EPERM) {
    // Who owns the log takes memory to find out; without it, the reason alone.
    try {
      PrintWarningParts(lead.c_str(), SystemReason(path, error).c_str(), tail);
      // Returning here keeps the warning from being printed twice. If SystemReason runs out of
      // memory, nothing has been printed yet, and the plain error text below is used instead.
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  PrintWarningParts(lead.c_str(), PlatformErrorText(error), tail);
}
