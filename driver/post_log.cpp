#include "driver/post_log.h"

#include <cstdio>

#include "packet/packed_message.h"
#include "support/messages.h"
#include "support/visible_text.h"

namespace {

std::string AddressText(const NodeAddress& address) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%d/%d.%d", address.zone, address.net, address.node,
                address.point);
  return text;
}

}  // namespace

std::string FormatLogLine(const ClockReading& clock, const PostRequest& post,
                          const PostRecord& record) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%c %02d-%s-%02d %02d:%02d:%02d ", record.posted ? '=' : '!',
                clock.day % 100, MonthAbbreviation(clock), clock.year % 100, clock.hour % 100,
                clock.minute % 100, clock.second % 100);
  std::string line = stamp;
  if (!record.posted) {
    line += "failed: " + VisibleCopy(record.message);
  } else {
    line += post.netmail
                ? "netmail to " + AddressText(post.netmailTo)
                : "echomail in " + VisibleCopy(post.areaTag != nullptr ? post.areaTag : "");
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08lx", static_cast<unsigned long>(record.msgidSerial));
    line += " from " + QuotedVisible(post.fromName != nullptr ? post.fromName : "") + " to " +
            QuotedVisible(post.toName != nullptr ? post.toName : "") + " subject " +
            QuotedVisible(post.subject != nullptr ? post.subject : "") + " msgid " + serial +
            " packet " + VisibleCopy(record.packetPath) + " (" + std::to_string(record.packetSize) +
            " bytes)";
  }
  line += '\n';
  return line;
}

void AppendToLog(const char* path, const std::string& line) {
  int error = 0;
  if (PlatformAppendToFile(path, line.data(), line.size(), &error)) return;
  PrintWarning(
      ("log " + VisibleCopy(path) + ": " + PlatformErrorText(error) + " (the post is not affected)")
          .c_str());
}
