#include "tests/tossers/observe.h"

#include <set>

#include "tests/tossers/families.h"

namespace {

bool StartsWith(const std::string& line, const char* prefix) {
  return line.rfind(prefix, 0) == 0;
}

// The lines every toss writes or takes away of its own: routing lines the
// tossers rewrite, and their own marks.
bool TossersOwn(const std::string& line) {
  return StartsWith(line, "SEEN-BY:") || StartsWith(line, "\x01PATH:") ||
         StartsWith(line, "\x01Via") || StartsWith(line, "\x01TID:");
}

// line without the routing lines in it that line feeds end (a text of line
// feeds): the tossers read those as lines too, and rewrite them as theirs.
std::string WithoutOwnFedLines(const std::string& line) {
  if (line.find('\n') == std::string::npos) return line;
  std::string kept;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t end = line.find('\n', at);
    end = end == std::string::npos ? line.size() : end + 1;
    const std::string piece = line.substr(at, end - at);
    if (!TossersOwn(piece)) kept += piece;
    at = end;
  }
  return kept;
}

std::vector<std::string> Comparable(const std::string& text, bool sent) {
  std::vector<std::string> kept;
  std::vector<std::string> lines = SplitAt(text, '\r');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The AREA line a toss takes away, with the line feed of a CR-LF end.
    if (sent && i == 0 && StartsWith(lines[i], "AREA:")) {
      if (lines.size() > 1 && StartsWith(lines[1], "\n")) lines[1].erase(0, 1);
      // An AREA line a line feed ends: what follows it is the text's own.
      const std::size_t feed = lines[i].find('\n');
      if (feed != std::string::npos && feed + 1 < lines[i].size())
        kept.push_back(WithoutOwnFedLines(lines[i].substr(feed + 1)));
      continue;
    }
    if (TossersOwn(lines[i])) continue;
    kept.push_back(WithoutOwnFedLines(lines[i]));
  }
  return kept;
}

}  // namespace

std::vector<std::string> SplitAt(const std::string& text, char end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t at = text.find(end, start);
    if (at == std::string::npos) at = text.size();
    lines.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return lines;
}

bool StoredAsSent(const std::string& sent, const std::string& stored) {
  return Comparable(sent, true) == Comparable(stored, false);
}

bool StoredWhole(int mark, const std::string& stored) {
  return stored.find(EndMark(mark)) != std::string::npos;
}

SetUpSeen TossAndSee(Station& station, const std::string& name, const std::string& bytes) {
  // What stood there before this toss is left aside.
  std::set<std::string> before;
  for (const auto& [place, path] : station.Places()) {
    if (!FileExists(path)) continue;
    for (const std::string& file : ListDirectory(path))
      before.insert(path + "/" + file);
  }
  for (const std::string& directory : station.Directories()) {
    for (const std::string& file : ListDirectory(directory))
      before.insert(directory + "/" + file);
  }
  SetUpSeen seen;
  seen.log = station.Toss(name, bytes);
  seen.file = "tossed";
  const std::string stem = name.substr(0, name.rfind('.'));
  for (const std::string& directory : station.Directories()) {
    for (const std::string& file : ListDirectory(directory)) {
      const std::string path = directory + "/" + file;
      if (before.count(path) != 0) continue;
      if (file == name) {
        seen.file = "left";
      } else if (file.rfind(stem, 0) == 0) {
        const std::string suffix = file.substr(file.rfind('.') + 1);
        seen.file = suffix == "sec" ? "sec" : suffix == "ntu" ? "ntu" : "bad";
        seen.renamed = path;
      }
    }
  }
  for (const auto& [place, path] : station.Places()) {
    if (!FileExists(path)) continue;
    for (const std::string& file : ListDirectory(path)) {
      StoredMessage message;
      if (before.count(path + "/" + file) != 0 || !IsStoredMessageName(file) ||
          !ReadStoredMessage(path + "/" + file, &message)) {
        continue;
      }
      StoredCopy copy;
      copy.place = place;
      copy.text = message.text;
      copy.subject = message.subject;
      // A stored message's date is 20 bytes at 144, as in FTS-0001.
      copy.date = message.header.substr(144, 20);
      copy.date = copy.date.substr(0, copy.date.find('\0'));
      // The text's mark first: a subject may carry another message's (a
      // long subject made of the first message's mark and filler).
      copy.mark = FindStartMark(message.text);
      if (copy.mark < 0) copy.mark = FindStartMark(message.subject);
      seen.copies.push_back(copy);
    }
  }
  return seen;
}
