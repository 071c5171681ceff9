// What skelda-view --check prints of one packet, as lines of text or as
// one packet's part of the JSON document (doc/skelda-view.1), both made
// from the same findings and predicted outcomes (inspect/packet_check.h).
// Whatever must wait for the packet's end waits in a scratch file, so that
// memory does not grow with the packet.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/packet_check.h"

// A file of its own in the system's scratch directory, gone once closed.
class Spool {
 public:
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  // Where to write; standard output when no scratch file could be made.
  std::FILE* out() const { return file_ != nullptr ? file_ : stdout; }
  bool spooled() const { return file_ != nullptr; }
  // Copies what was written to to, and empties the spool.
  void CopyTo(std::FILE* to);

 private:
  std::FILE* file_ = nullptr;
};

// text as a JSON string, quotes and all: every control byte as \u00XX, and
// every byte that is no part of a UTF-8 character as the text "\xNN".
std::string JsonString(std::string_view text);

struct CheckCounts {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t notes = 0;
};

// The text lines: each finding "NAME:OFFSET: message N: error: fact", each
// message a tosser does not take as it is "NAME:OFFSET: message N: what
// the tossers do", the packet file's fate, then the summary. Quiet: all of
// it held until the summary, and nothing shown for a packet without errors
// or warnings.
class TextReport : public CheckListener {
 public:
  TextReport(std::string name, bool quiet);
  void Finding(const PacketFinding& finding) override;
  void Message(const CheckedMessage& message) override;
  // The fate, the summary; false for a packet without errors or warnings.
  bool End(const CheckResult& result);
  const CheckCounts& counts() const { return counts_; }

 private:
  void FlushRun();
  // Where the next line goes: after the findings whose level waits for
  // the packet's end, once there is one, so that the lines keep their
  // order.
  std::FILE* Out();

  std::string name_;
  bool quiet_;
  Spool spool_;
  Spool later_;
  std::vector<PacketFinding> unsettled_;
  CheckCounts counts_;
  // A run of messages without findings that the tossers treat alike.
  std::string run_;
  std::size_t runOffset_ = 0;
  int runFirst_ = 0, runLast_ = 0;
};

// One packet's object in the document: findings and messages spooled as
// they come, written whole at the packet's end.
class JsonReport : public CheckListener {
 public:
  // path as given, name as the text lines show it.
  JsonReport(std::string path, std::string name);
  void Finding(const PacketFinding& finding) override;
  void Message(const CheckedMessage& message) override;
  // Writes the packet's object to out.
  void End(std::FILE* out, const CheckResult& result);
  const CheckCounts& counts() const { return counts_; }

 private:
  void WriteFinding(std::FILE* out, const PacketFinding& finding) const;

  std::string path_;
  std::string name_;
  Spool findings_;
  Spool later_;  // the findings after the first unsettled one
  Spool messages_;
  std::vector<PacketFinding> unsettled_;
  bool anyFinding_ = false;
  bool anyMessage_ = false;
  CheckCounts counts_;
};

// The object of a file that could not be read.
void WriteUnreadableJson(std::FILE* out, std::string_view path, std::string_view reason);

// "error", "warning", "note".
const char* LevelName(FindingLevel level);
