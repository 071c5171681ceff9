// The comparison at the tester's heart: what skelda-view --check --json
// predicted of a packet, set-up by set-up and message by message, held
// against what the set-ups were seen to do. Any difference is a mismatch,
// unless a short list of set-up-dependent cases excuses it, each with its
// reason.
#pragma once

#include <string>
#include <vector>

#include "tests/tossers/json.h"
#include "tests/tossers/observe.h"

struct Mismatch {
  std::string setUp;      // "crashmail-own", ...
  std::string field;      // "file", "message", "logged", "silence"
  std::string predicted;  // in the contract's words
  std::string observed;
  std::string kinds;   // the findings' kinds the message (or packet) has, sorted
  int message = 0;     // the message's number, 0 for the packet
  std::string excuse;  // the exception that excuses it, or ""
  // The class mismatches are grouped under: set-up, field, the two
  // outcomes and the kinds.
  std::string Class() const;
};

// Each difference between the packet's prediction and what the four
// set-ups did with bytes (seen[at] in TosserSetUp's order).
std::vector<Mismatch> Compare(const JsonValue& packet, const std::string& bytes,
                              const SetUpSeen seen[4]);

// The same for the messages whose outcome --check gives on a condition
// ("if": a copy of it was tossed before), held against a second toss of
// the packet in the same set-ups.
std::vector<Mismatch> CompareConditional(const JsonValue& packet, const std::string& bytes,
                                         const SetUpSeen seen[4]);

// The observation, in the contract's vocabulary, as a JSON document: what
// a mismatch's directory holds beside the prediction.
std::string ObservedJson(const JsonValue& packet, const std::string& bytes,
                         const SetUpSeen seen[4]);

// The exception that excuses a repair --for a tosser, tossed again in
// setUp, that kept one whole message of the original kept times, where
// said is the repair's line of that message, number message in packet's
// prediction (null where there is none); "" where none does.
std::string RepairExcuse(const std::string& setUp, int kept, const std::string& said,
                         const JsonValue* packet, int message);

// The set-up-dependent cases that excuse a mismatch: name and reason, one
// a line, for the campaign's summary.
std::string ExceptionList();

// A copy of a message of a repair, as a set-up stored it: where, its text,
// and the text the repair wrote.
struct RepairCopy {
  bool crashmail = false;
  std::string place;   // "home", "netmail", "bad", "dupe"
  std::string stored;  // the copy's text
  std::string sent;    // the message's text in the repair
};

// The set-up-dependent case that excuses a repair's copy stored elsewhere
// than at home, or "" for none.
std::string RepairExcuse(const RepairCopy& copy);

// Whether a packet's header, read as the tossers read it (a point's fake
// net, the header's type), names a sender that is no link of the set-ups
// (2:250/100.7 and 2:250/1): each files its echomails in BAD or refuses the
// packet, which says nothing of what the packet holds.
bool FromNoLink(const std::string& packet);

// Whether a packet's Type 2+ header is addressed to another node than the
// set-ups' own, 2:250/100 (hpt renames it .ntu in its ProtInbound): which
// addresses a node has is its own, so its repair proves nothing either way.
bool ToAnotherNode(const std::string& packet);

// The log lines a toss writes whatever the packet holds, which --check
// never names: every other line must be a piece --check predicted.
bool RoutineLogLine(bool crashmail, const std::string& line);
