/*
 * Turns one packet's check results into lines of text or a JSON object while the packet is still
 * being read. Both reports take findings and messages as they come and are closed by End, which
 * brings the result for the whole packet. A settled finding is counted and written at once; an
 * unsettled one is held in memory, since its level comes from the result's predictor, and settled
 * findings after it go to a second spool. End gives the held findings their levels, then joins the
 * parts.
 */
#include "driver/check_report.h"

#include <cstdio>
#include <string>
#include <utility>

#include "support/platform.h"
#include "support/utf8.h"
#include "support/visible_text.h"
#include "tossers/tosser_outcomes.h"

Spool::Spool() : file_(PlatformScratchFile()) {}

Spool::~Spool() {
  if (file_ != nullptr) std::fclose(file_);
}

void Spool::CopyTo(std::FILE* to) {
  // Without a scratch file out() was standard output, so the text has already been shown and there
  // is nothing to copy.
  if (file_ == nullptr) return;
  // The stream was last written to: C requires a repositioning before it may be read, and this one
  // also flushes what is still buffered.
  std::rewind(file_);
  char buffer[64 * 1024];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
    std::fwrite(buffer, 1, got, to);
  std::rewind(file_);
}

std::string JsonString(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char byte = bytes[at];
    if (byte < 0x20 || byte == 0x7F) {
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 0xF];
      ++at;
    } else if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
      ++at;
    } else if (byte < 0x80) {
      json += static_cast<char>(byte);
      ++at;
    } else {
      const std::size_t length = Utf8SequenceLength(bytes + at, text.size() - at);
      // Length 0 means no valid sequence starts here. Only this one byte is consumed, so the next
      // one is judged afresh and may start a character of its own.
      if (length == 0) {
        std::string escape;
        AppendHexEscape(escape, byte);
        json += "\\" + escape;  // the backslash of "\xNN" escaped for JSON
        ++at;
      } else {
        json.append(text.data() + at, length);
        at += length;
      }
    }
  }
  return json + "\"";
}

const char* LevelName(FindingLevel level) {
  return level == FindingLevel::Error     ? "error"
         : level == FindingLevel::Warning ? "warning"
                                          : "note";
}

namespace {

// The conditional yields the counter itself, not a copy, so the += changes the one chosen.
// Whatever is neither error nor warning counts as a note.
void Count(CheckCounts& counts, FindingLevel level) {
  (level == FindingLevel::Error     ? counts.errors
   : level == FindingLevel::Warning ? counts.warnings
                                    : counts.notes) += 1;
}

// The finding's line without the packet's name: "1234: message 2: error:
// a zero byte inside the text".
std::string FindingLine(const PacketFinding& finding) {
  std::string line = std::to_string(finding.offset) + ": ";
  if (finding.message > 0) line += "message " + std::to_string(finding.message) + ": ";
  return line + LevelName(finding.level) + ": " + VisibleCopy(finding.reason, kViewerVisibility);
}

// Whether the tossers take the message as it came, with nothing to say of it.
bool Untouched(const CheckedMessage& message) {
  // One set-up whose outcome is not intact is enough to have the message reported, and so is a
  // finding of its own.
  for (const MessageOutcome& outcome : message.outcomes) {
    if (!outcome.Intact()) return false;
  }
  return !message.findings;
}

const char* Plural(std::size_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

}  // namespace

TextReport::TextReport(std::string name, bool quiet) : name_(std::move(name)), quiet_(quiet) {}

std::FILE* TextReport::Out() {
  // Tested before quiet_: once a finding is held, lines go to later_ in either mode, and End puts
  // them after it.
  if (!unsettled_.empty()) return later_.out();
  return quiet_ ? spool_.out() : stdout;
}

void TextReport::Finding(const PacketFinding& finding) {
  // Must come before the finding is held: Out() looks at unsettled_, so a pending run flushed
  // afterwards would land in later_, behind a finding that it precedes in the packet.
  FlushRun();
  if (!finding.settled) {
    unsettled_.push_back(finding);
    return;
  }
  // Held findings are not counted here but in End, once their level is known; counting them in
  // both places would double them.
  Count(counts_, finding.level);
  std::fprintf(Out(), "%s:%s\n", name_.c_str(), FindingLine(finding).c_str());
}

void TextReport::Message(const CheckedMessage& message) {
  if (Untouched(message)) {
    // A message with nothing to say still ends the run, so a run's range never spans it.
    FlushRun();
    return;
  }
  std::string sentence = RenderMessageOutcome(message.outcomes, message.netmail);
  // Messages a tosser never reads are told as one run.
  if (!message.findings && sentence == run_ && runLast_ + 1 == message.number) {
    runLast_ = message.number;
    return;
  }
  FlushRun();
  // Starts a new run, which keeps the offset of its first message. If messages 4, 5 and 6 give the
  // same sentence and have no findings, one line says "messages 4 to 6, each:" with the offset of
  // message 4.
  run_ = std::move(sentence);
  runOffset_ = message.offset;
  runFirst_ = runLast_ = message.number;
  // A message with findings stands alone. Left pending, its sentence could be joined by the next
  // message, as the test above looks only at the new message's findings.
  if (message.findings) FlushRun();
}

void TextReport::FlushRun() {
  // An empty run_ means that no run is pending, so callers may flush at any time.
  if (run_.empty()) return;
  std::FILE* out = Out();
  if (runFirst_ == runLast_) {
    std::fprintf(out, "%s:%zu: message %d: %s\n", name_.c_str(), runOffset_, runFirst_,
                 run_.c_str());
  } else {
    std::fprintf(out, "%s:%zu: messages %d to %d, each: %s\n", name_.c_str(), runOffset_, runFirst_,
                 runLast_, run_.c_str());
  }
  run_.clear();
}

bool TextReport::End(const CheckResult& result) {
  FlushRun();
  if (!unsettled_.empty()) {
    // Out() cannot be used here: it still answers later_ while unsettled_ has entries, and the
    // held findings must come out ahead of that spool.
    std::FILE* out = quiet_ ? spool_.out() : stdout;
    for (PacketFinding& finding : unsettled_) {
      finding.level = result.predictor.PacketLevel(finding.kind);
      Count(counts_, finding.level);
      std::fprintf(out, "%s:%s\n", name_.c_str(), FindingLine(finding).c_str());
    }
    unsettled_.clear();
    later_.CopyTo(out);
  }
  const bool faulty = counts_.errors > 0 || counts_.warnings > 0;
  // Notes alone do not make a packet faulty, so a quiet report drops them along with everything
  // else it spooled.
  if (quiet_ && !faulty) return false;
  if (quiet_) spool_.CopyTo(stdout);
  const std::string fate = result.isPacket ? RenderPacketOutcome(result.predictor) : "";
  if (!fate.empty()) std::printf("%s: %s\n", name_.c_str(), fate.c_str());
  const std::size_t errors = counts_.errors, warnings = counts_.warnings;
  // Only errors change the verdict on a packet: with 0 errors and 2 warnings the line still ends
  // "tossers take this packet", yet End returns true.
  std::printf("%s: %zu %s, %zu %s: %s\n", name_.c_str(), errors, Plural(errors, "error", "errors"),
              warnings, Plural(warnings, "warning", "warnings"),
              !result.isPacket ? "not a packet"
              : errors > 0     ? "a tosser does not take this packet as it is"
                               : "tossers take this packet");
  return faulty;
}

namespace {

void JsonList(std::FILE* out, const std::vector<const char*>& pieces) {
  std::fputc('[', out);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) std::fputs(", ", out);
    std::fputs(JsonString(pieces[i]).c_str(), out);
  }
  std::fputc(']', out);
}

}  // namespace

JsonReport::JsonReport(std::string path, std::string name)
    : path_(std::move(path)), name_(std::move(name)) {}

void JsonReport::Finding(const PacketFinding& finding) {
  if (!finding.settled) {
    unsettled_.push_back(finding);
    return;
  }
  Count(counts_, finding.level);
  // After an unsettled finding, which End writes between the two spools.
  std::FILE* out = unsettled_.empty() ? findings_.out() : later_.out();
  // The comma goes before an element, never after. Whatever goes to later_ follows at least one
  // held finding in the array, so it takes a comma even when findings_ is empty.
  std::fputs(anyFinding_ || !unsettled_.empty() ? ",\n    " : "\n    ", out);
  // Set only for what went into findings_, because End uses it to decide the first held finding's
  // comma. If the first finding is held and the second settled, it stays false; set by the second,
  // it would make the array begin with a comma.
  if (unsettled_.empty()) anyFinding_ = true;
  WriteFinding(out, finding);
}

void JsonReport::WriteFinding(std::FILE* out, const PacketFinding& finding) const {
  // "text" is the line that the text report prints for the same finding, so "level" and "text"
  // agree only if the level is final before this is called.
  std::fprintf(out,
               "{\"kind\": \"%s\", \"level\": \"%s\", \"offset\": %zu, \"message\": %d, "
               "\"fact\": %s, \"summary\": %s, \"text\": %s}",
               KindName(finding.kind), LevelName(finding.level), finding.offset, finding.message,
               JsonString(finding.fact).c_str(), JsonString(KindOf(finding.kind).summary).c_str(),
               JsonString(name_ + ":" + FindingLine(finding)).c_str());
}

// Unlike the text report, writes an object for each message, untouched ones included, and joins no
// runs.
void JsonReport::Message(const CheckedMessage& message) {
  std::FILE* out = messages_.out();
  std::fputs(anyMessage_ ? ",\n    " : "\n    ", out);
  anyMessage_ = true;
  std::fprintf(out,
               "{\"number\": %d, \"offset\": %zu, \"netmail\": %s, \"area\": %s, \"msgid\": %s",
               message.number, message.offset, message.netmail ? "true" : "false",
               message.netmail ? "null" : JsonString(message.area).c_str(),
               message.msgid.empty() ? "null" : JsonString(message.msgid).c_str());
  std::fputs(", \"outcomes\": {", out);
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    const MessageOutcome& outcome = message.outcomes[at];
    // A cut text is reported as "cut" even if there are changes as well; the list after it still
    // names them.
    std::fprintf(
        out, "%s\"%s\": {\"stored\": \"%s\", \"text\": \"%s\", \"changes\": ", at > 0 ? ", " : "",
        SetUpName(static_cast<TosserSetUp>(at)), StoredName(outcome.stored),
        outcome.cut               ? "cut"
        : outcome.changes.empty() ? "whole"
                                  : "changed");
    JsonList(out, outcome.changes);
    // Without a condition "if" is null and the keys "if_stored" and "if_text" are left out. With
    // one, a cut again takes precedence over a change.
    if (outcome.condition != nullptr) {
      std::fprintf(out, ", \"if\": %s, \"if_stored\": \"%s\", \"if_text\": \"%s\"",
                   JsonString(outcome.condition).c_str(), StoredName(outcome.ifStored),
                   outcome.cut                   ? "cut"
                   : outcome.ifChange != nullptr ? "changed"
                                                 : "whole");
    } else {
      std::fputs(", \"if\": null", out);
    }
    std::fputs(", \"logged\": ", out);
    JsonList(out, outcome.logged);
    std::fprintf(out, ", \"logs_other_words\": %s, \"stops_here\": %s, \"reached\": %s}",
                 outcome.logsOther ? "true" : "false", outcome.stopsHere ? "true" : "false",
                 outcome.unreached ? "false" : "true");
  }
  std::fputs("}, \"said\": ", out);
  // An untouched message has an empty string here, not null.
  std::fputs(
      JsonString(Untouched(message) ? "" : RenderMessageOutcome(message.outcomes, message.netmail))
          .c_str(),
      out);
  std::fputs("}", out);
}

void JsonReport::End(std::FILE* out, const CheckResult& result) {
  // The held findings get their levels in a pass of their own, because the totals stand before the
  // findings in the object and must be complete when the head is written.
  for (PacketFinding& finding : unsettled_) {
    finding.level = result.predictor.PacketLevel(finding.kind);
    Count(counts_, finding.level);
  }
  std::fprintf(out,
               "{\"path\": %s, \"readable\": true, \"is_packet\": %s, \"errors\": %zu, "
               "\"warnings\": %zu, \"notes\": %zu,\n   \"findings\": [",
               JsonString(path_).c_str(), result.isPacket ? "true" : "false", counts_.errors,
               counts_.warnings, counts_.notes);
  findings_.CopyTo(out);
  for (const PacketFinding& finding : unsettled_) {
    // anyFinding_ now tells whether findings_ held anything; from the first held finding on it is
    // true.
    std::fputs(anyFinding_ ? ",\n    " : "\n    ", out);
    anyFinding_ = true;
    WriteFinding(out, finding);
  }
  // Its text begins with a comma, so it can only follow the held findings; with none held it is
  // empty.
  later_.CopyTo(out);
  std::fputs("],\n   \"fate\": {", out);
  // Written for each set-up even when the file is not a packet; "is_packet" above tells the two
  // cases apart.
  for (int at = 0; at < TOSSER_SET_UPS; ++at) {
    const PacketOutcome& packet = result.predictor.Fate(at);
    std::fprintf(out, "%s\"%s\": {\"file\": \"%s\", \"logged\": ", at > 0 ? ", " : "",
                 SetUpName(static_cast<TosserSetUp>(at)), FateName(packet.fate));
    JsonList(out, packet.logged);
    std::fprintf(out, ", \"logs_other_words\": %s}", packet.logsOther ? "true" : "false");
  }
  std::fputs("},\n   \"messages\": [", out);
  messages_.CopyTo(out);
  std::fputs("]}", out);
}

// Has "path" and "readable" in common with the object End writes; a reader must test "readable"
// before looking for counts or lists.
void WriteUnreadableJson(std::FILE* out, std::string_view path, std::string_view reason) {
  std::fprintf(out, "{\"path\": %s, \"readable\": false, \"reason\": %s}", JsonString(path).c_str(),
               JsonString(reason).c_str());
}
