// What a set-up did with a packet, in the words of --check --json: the
// packet file's fate, and every message it stored, where and whether whole,
// cut or changed, told apart by the marks the generator put in each.
#pragma once

#include <string>
#include <vector>

#include "tests/driver/tossers.h"

struct StoredCopy {
  int mark = -1;      // the start mark's serial in its subject or text; -1: none
  std::string place;  // "area", "netmail", "bad", "dupe" (the station's places)
  std::string text;   // the stored text
  std::string subject;
  std::string date;  // its date field, up to its zero
};

struct SetUpSeen {
  std::string file;     // "tossed" | "bad" | "sec" | "ntu" | "left"
  std::string renamed;  // the path of the file left renamed, or ""
  std::string log;      // what this toss logged
  std::vector<StoredCopy> copies;
};

// Tosses bytes as name in the station (which may have tossed before: only
// what this toss added is seen).
SetUpSeen TossAndSee(Station& station, const std::string& name, const std::string& bytes);

// The lines of text, each without the byte that ends it.
std::vector<std::string> SplitAt(const std::string& text, char end);

// Whether a stored text is the sent one as every toss of a whole message
// leaves it: the AREA line gone, SEEN-BY and PATH lines the tosser's own,
// the kludges it adds of its own left aside. A copy in BAD or DUPE differs:
// the tosser keeps its AREA line there and adds notes of its own.
bool StoredAsSent(const std::string& sent, const std::string& stored);

// Whether the stored text ends where the sent one does: its end mark kept.
bool StoredWhole(int mark, const std::string& stored);
