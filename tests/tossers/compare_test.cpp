// The tester's comparison on a fixture: a packet of two echomails built by
// hand, a --check --json document of the contract's form for it, and what
// the four set-ups were seen to do, changed case by case.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/tossers/compare.h"
#include "tests/tossers/families.h"
#include "tests/tossers/json.h"

namespace {

// A Type 2+ header from 2:250/100.7 to 2:250/100, then two packed
// messages, each with its marks, then the end.
const std::string kHeader =
    Hex("64 00 64 00 cc 07 02 00 05 00 0e 00 07 00 09 00 00 00 02 00 fa 00 fa 00 00 00"
        "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00 07 00 00 00"
        "00 00 00 00");
// Seven two-byte little-endian fields, 14 bytes: type 2, from node 100, to node 100, from net 250,
// to net 250, then attributes and cost at zero. The destination node is at 4, the byte a later
// case sets to 1.
const std::string kMessageHeader = Hex("02 00 64 00 64 00 fa 00 fa 00 00 00 00 00");
// The count keeps the closing zero: 19 characters of date and one zero make the 20 bytes of the
// field. Without the count the string would stop before the zero.
const std::string kDate = std::string("05 Mar 96  14:07:09\0", 20);
const std::string kStored = "05 Mar 96  14:07:09";  // the date as a stored copy holds it
// The text carries a start mark, #0001#, and an end mark, $0001$, both with the message's number.
// A copy that has the first mark but not the second can so be told as cut, and one with neither
// mark has no number of its own.
const std::string kFirstText =
    "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 00000001\r#0001# Hi\rBye $0001$\r";
// Same length and layout as the first text, with the number 2 in both marks and in the MSGID, so
// that the two messages cannot be taken for each other or for duplicates.
const std::string kSecondText =
    "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 00000002\r#0002# Hi\rBye $0002$\r";
// To, from and subject take 4 + 3 + 9 = 16 bytes with their zeros, so the count must be 16. The
// start mark stands in the subject as well as in the text. The whole message is 14 + 20 + 16 + 67
// + 1 = 118 bytes.
const std::string kFirst = kMessageHeader + kDate + std::string("All\0Me\0#0001# S\0", 16) +
                           kFirstText + std::string(1, '\0');
// Starts at 58 + 118 = 176 in the packet, the offset the document gives for message 2 and for its
// finding.
const std::string kSecond = kMessageHeader + kDate + std::string("All\0Me\0#0002# S\0", 16) +
                            kSecondText + std::string(1, '\0');
// The two zero bytes stand where the next message's type would, and end the packet. Cases that
// append three zeros to a text end that text with the first and the packet with the other two.
const std::string kPacket = kHeader + kFirst + kSecond + std::string(2, '\0');
// A netmail's text to the point 2:250/100.3.
const std::string kPointNetmail =
    "\x01INTL 2:250/100 2:250/100\r\x01TOPT 3\r\x01MSGID: 2:250/100.7 00000002\r#0002# Hi\r"
    "Bye $0002$\r";
// The INTL line names the destination first, then the sender. With no TOPT line the destination is
// the node itself, point 0, so the lack of a route cannot excuse a copy of it in BAD.
const std::string kIntlNetmail =
    "\x01INTL 2:250/100 2:250/100\r\x01MSGID: 2:250/100.7 00000002\r#0002# Hi\rBye $0002$\r";
// One to 2:250/1: another node, which these set-ups route nothing to.
const std::string kAwayNetmail =
    "\x01INTL 2:250/1 2:250/100\r\x01MSGID: 2:250/100.7 00000002\r#0002# Hi\rBye $0002$\r";

// Both messages home and whole everywhere; the second with a warning.
std::string Document(const std::string& secondOutcome = R"({"stored": "home", "text": "whole",
    "changes": [], "if": null, "logged": []})",
                     const std::string& fate = R"({"file": "tossed", "logged": []})") {
  // The first message's outcome is fixed. What a case passes as secondOutcome applies to message 2
  // alone, which is why a claim put there shows up with message 2's kinds, [no-origin].
  const std::string first = R"({"stored": "home", "text": "whole", "changes": [], "if": null,
      "logged": []})";
  std::string outcomes[2];
  std::string fates;
  // One object of outcomes for each message, with the four set-ups as keys. A separator goes in
  // front of an entry unless the string is still empty, so no comma trails and the result parses
  // as JSON.
  for (int m = 0; m < 2; ++m) {
    for (const char* id : {"crashmail-own", "crashmail-inbound", "hpt-local", "hpt-prot"}) {
      outcomes[m] += std::string(outcomes[m].empty() ? "" : ", ") + "\"" + id +
                     "\": " + (m == 0 ? first : secondOutcome);
      // The fate belongs to the packet and not to a message, so it is gathered on the first pass
      // alone; on both passes each set-up's key would stand twice.
      if (m == 0) fates += std::string(fates.empty() ? "" : ", ") + "\"" + id + "\": " + fate;
    }
  }
  // The offsets are worked out from kFirst, so they follow a change in the first message's length.
  // The one finding names message 2: a mismatch of message 1 therefore ends in [], while one of
  // message 2 or of the packet ends in [no-origin].
  return R"({"packets": [{"path": "in/0badf00d.pkt", "readable": true, "is_packet": true,
    "errors": 0, "warnings": 1, "notes": 0,
    "findings": [{"kind": "no-origin", "level": "warning", "offset": )" +
         std::to_string(58 + kFirst.size()) + R"(, "message": 2,
        "fact": "an echomail without an origin line", "text": "..."}],
    "fate": {)" +
         fates +
         R"(},
    "messages": [
      {"number": 1, "offset": 58, "netmail": false, "area": "SKELDA.TEST",
       "msgid": "2:250/100.7 00000001", "outcomes": {)" +
         outcomes[0] + R"(}},
      {"number": 2, "offset": )" +
         std::to_string(58 + kFirst.size()) + R"(, "netmail": false, "area": "SKELDA.TEST",
       "msgid": "2:250/100.7 00000002", "outcomes": {)" +
         outcomes[1] + R"(}}]}],
   "totals": {"checked": 1, "with_errors": 0, "warnings_only": 1, "unreadable": 0}})";
}

// The document with no findings at all.
std::string WithoutFindings(std::string document) {
  // The 13 is the length of the searched text, from the quote to the opening bracket, so start is
  // the first byte inside the list.
  const std::size_t start = document.find("\"findings\": [") + 13;
  // Erases up to and including the brace that closes the last finding, and leaves the bracket
  // after it: the list becomes []. The search relies on "}]," following the findings before it
  // follows anything else. The counts of errors and warnings stay as they were.
  return document.erase(start, document.find("}],", start) + 1 - start);
}

// As tossed: the AREA line gone, a SEEN-BY and a PATH line of the
// tosser's own at the end.
std::string Tossed(const std::string& text) {
  // Cuts after the first carriage return, so the text passed in must open with its AREA line. A
  // netmail's text must not go through here: it would lose its INTL line.
  return text.substr(text.find('\r') + 1) + "SEEN-BY: 250/100\r\x01PATH: 250/100\r";
}

// Wraps the array so that it can be returned and copied by value. The order is the one the indexes
// in the cases rely on: 0 crashmail-own, 1 crashmail-inbound, 2 hpt-local, 3 hpt-prot.
struct Seen {
  SetUpSeen setUps[4];
};

// The starting point of the cases: the outcome Document() predicts by default, so that comparing
// the two gives no mismatch. A case then changes just what it is about.
Seen AllWhole() {
  Seen seen;
  for (SetUpSeen& setUp : seen.setUps) {
    setUp.file = "tossed";
    // The first two set-ups are crashmail's and the last two hpt's, and their log lines are formed
    // differently: a level, a date and a time against a level and a time. Both lines are routine
    // ones, so neither counts as an unpredicted word.
    setUp.log =
        &setUp < &seen.setUps[2] ? "- 04-Jan-27 00:25:46 CrashMail end\n" : "1 00:25:46  Start\n";
    // Message 1 is at index 0 and message 2 at index 1, which the cases use to pick a copy. The
    // number is given apart from the text, so changing a copy's text leaves it tied to its
    // message.
    setUp.copies = {StoredCopy{1, "area", Tossed(kFirstText), "#0001# S", kStored},
                    StoredCopy{2, "area", Tossed(kSecondText), "#0002# S", kStored}};
  }
  return seen;
}

// Runs one comparison and turns each mismatch into a line: its class, with "excused", the name of
// the excuse and a colon in front where there is one. An expected list so pins down the excuse as
// well as the difference.
std::vector<std::string> Classes(const std::string& document, const Seen& seen,
                                 bool conditional = false, const std::string& bytes = kPacket) {
  JsonValue value;
  std::string problem;
  // Prints the parser's own words when a case's edited document is no longer valid JSON, which
  // would otherwise show up just as a puzzling list of classes.
  EXPECT_TRUE(ParseJson(document, &value, &problem)) << problem;
  const JsonValue& packet = value["packets"].items.at(0);
  std::vector<std::string> classes;
  // A conditional case must reach CompareConditional, because Compare leaves claims made on an
  // earlier copy alone. The result comes back by value and lives until the loop ends.
  for (const Mismatch& m : conditional ? CompareConditional(packet, bytes, seen.setUps)
                                       : Compare(packet, bytes, seen.setUps)) {
    classes.push_back((m.excuse.empty() ? "" : "excused " + m.excuse + ": ") + m.Class());
  }
  return classes;
}

// Runs a table of cases, each a prediction, a set of observations and the packet's bytes, and
// compares the full list of classes in order. The order is by set-up, within one the file, then
// the log, then the messages, and after the set-ups the packet's level and finding. The level line
// names one set-up, the first that hurt something, even where all four did.
TEST(DifferentialCompare, EachDifferenceIsAMismatchOfItsClass) {
  // The defaults of the last two members let a case stop after its classes. A case that needs
  // other bytes must still spell out conditional, since the members are filled in order.
  struct Case {
    const char* what;
    std::string document;
    std::function<void(Seen*)> change;  // on what all four were seen to do
    std::vector<std::string> classes;
    bool conditional = false;
    std::string bytes = kPacket;  // the packet tossed
  };
  // The return type is written out because a lambda would otherwise return a copy, and the changes
  // made through it would be lost.
  const auto hptProt = [](Seen* s) -> SetUpSeen& { return s->setUps[3]; };
  // The second message ends early, the packet's end after it, and its end
  // mark only among the bytes after that end, which no tosser reads.
  const std::string shortSecond = "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 00000002\r#0002# Hi\r";
  // The first of the three zeros ends the second text, and the other two end the packet. "Bye
  // $0002$" then follows outside it, so a plain search of the bytes for the end mark would find
  // one that belongs to no message.
  const std::string endedEarly = kHeader + kFirst + kMessageHeader + kDate +
                                 std::string("All\0Me\0#0002# S\0", 16) + shortSecond +
                                 std::string(3, '\0') + "Bye $0002$\r";
  // The finding's offset is that of the 11 bytes after the end, "Bye $0002$" and its carriage
  // return, hence the size less 11. Its message number is 0, as it concerns the packet.
  const std::string afterEnd =
      Replaced(Document(), "\"findings\": [",
               "\"findings\": [{\"kind\": \"bytes-after-end\", \"level\": \"warning\", "
               "\"message\": 0, \"fact\": \"bytes after the end\", \"text\": \"...\", "
               "\"offset\": " +
                   std::to_string(endedEarly.size() - 11) + "}, ");
  // The second message a netmail of text, in crashmail's BAD (with its
  // log's line, if any) and in hpt's NETMAIL.
  const std::string netmailDocument =
      Replaced(Document(),
               "\"netmail\": false, \"area\": \"SKELDA.TEST\",\n       \"msgid\": "
               "\"2:250/100.7 00000002\"",
               "\"netmail\": true, \"area\": null,\n       \"msgid\": "
               "\"2:250/100.7 00000002\"");
  // Makes the change for a netmail case: text is the stored copy, with no SEEN-BY or PATH added,
  // and logged a whole log line with its line feed, or "" for none.
  const auto inCrashmailsBad = [](const std::string& text, const std::string& logged) {
    // Captures by value, because the function returned is called from the loop at the end, long
    // after the arguments given here are gone.
    return [text, logged](Seen* s) {
      for (int at = 0; at < 2; ++at) {
        s->setUps[at].copies[1] = StoredCopy{2, "bad", text, "#0002# S", kStored};
        s->setUps[at].log += logged;
      }
      // NETMAIL is home for a netmail, so hpt's two set-ups agree with the prediction and the
      // expected lists name crashmail's alone.
      for (int at = 2; at < 4; ++at)
        s->setUps[at].copies[1] = StoredCopy{2, "netmail", text, "#0002# S", kStored};
    };
  };
  // The second message stored cut by every set-up.
  const std::vector<std::string> secondCutEverywhere = {
      "crashmail-own message: predicted home/whole, observed home/cut [no-origin]",
      "crashmail-inbound message: predicted home/whole, observed home/cut [no-origin]",
      "hpt-local message: predicted home/whole, observed home/cut [no-origin]",
      "hpt-prot message: predicted home/whole, observed home/cut [no-origin]",
      "packet level: predicted no error, observed hurt in crashmail-own [no-origin]"};
  // "Hurt" in a packet level line covers a message lost, cut or filed in BAD, and a file not
  // tossed. A message merely changed or stored twice does not raise the level, so those cases
  // expect no such line.
  const std::vector<Case> cases = {
      {"the same", Document(), nullptr, {}},
      {"a whole copy of a message whose end mark follows the packet's end",
       afterEnd,
       [&](Seen* s) {
         // The copy has no end mark, and yet is whole: what the packet holds of the message before
         // its end is all there.
         for (SetUpSeen& setUp : s->setUps)
           setUp.copies[1].text = Tossed(shortSecond);
       },
       {},
       false,
       endedEarly},
      {"the file renamed",
       Document(),
       [&](Seen* s) {
         // The file's fate and the messages are held apart: the renamed file gives one mismatch
         // and the copy taken away another.
         hptProt(s).file = "bad";
         // Drops message 2's copy alone. Message 1 stays stored, so no mismatch is expected of it
         // although the file was renamed.
         hptProt(s).copies.pop_back();
       },
       {"hpt-prot file: predicted tossed, observed bad [no-origin]",
        "hpt-prot message: predicted home/whole, observed none [no-origin]",
        "packet level: predicted no error, observed hurt in hpt-prot [no-origin]"}},
      {"a message in BAD",
       Document(),
       [&](Seen* s) { hptProt(s).copies[1].place = "bad"; },
       {"hpt-prot message: predicted home/whole, observed bad/whole [no-origin]",
        "packet level: predicted no error, observed hurt in hpt-prot [no-origin]"}},
      {"a cut copy",
       Document(),
       [&](Seen* s) { s->setUps[0].copies[1].text = "\x01MSGID: 2:250/100.7 00000002\r#0002# "; },
       {"crashmail-own message: predicted home/whole, observed home/cut [no-origin]",
        "packet level: predicted no error, observed hurt in crashmail-own [no-origin]"}},
      // A zero byte between "$0002" and "$": each copy holds the text up to
      // it, crashmail's with its PATH line run onto the last line.
      {"a copy cut at a zero whose next piece stands earlier in the text", Document(),
       [&](Seen* s) {
         for (SetUpSeen& setUp : s->setUps) {
           // The piece after the zero is a lone "$", which the copy also has at the start of
           // "$0002". Looking for that piece just anywhere in the copy would take a cut copy for a
           // whole one.
           setUp.copies[1].text = &setUp < &s->setUps[2]
                                      ? "\x01MSGID: 2:250/100.7 00000002\r#0002# Hi\rBye "
                                        "$0002\x01PATH: 250/100\r"
                                      : "\x01MSGID: 2:250/100.7 00000002\r#0002# Hi\rBye "
                                        "$0002\rSEEN-BY: 250/100\r\x01PATH: 250/100\r";
         }
       },
       secondCutEverywhere, false,
       Replaced(kPacket, "Bye $0002$\r", std::string("Bye $0002\0$\r", 12))},
      {"a changed copy",
       Document(),
       [&](Seen* s) {
         // Both marks and all the words are still there, with one carriage return too many, so the
         // copy is changed and not cut. The finding in the document is about message 2, hence the
         // empty kinds.
         s->setUps[2].copies[0].text = Replaced(Tossed(kFirstText), "Hi\r", "Hi\r\r");
       },
       {"hpt-local message: predicted home/whole, observed home/changed []"}},
      {"a copy stored with another date",
       Document(),
       [&](Seen* s) { s->setUps[3].copies[1].date = "05 Mar 96  14:07:0"; },
       {"hpt-prot message: predicted home/whole, observed home/changed [no-origin]"}},
      {"a copy stored twice",
       Document(),
       [&](Seen* s) { s->setUps[1].copies.push_back(s->setUps[1].copies[0]); },
       {"crashmail-inbound message: predicted home/whole, observed home/whole+home/whole []"}},
      {"a predicted word the log lacks",
       Document(R"({"stored": "home", "text": "whole", "changes": [], "if": null,
          "logged": ["No origin"]})"),
       nullptr,
       {"crashmail-own logged: predicted \"No origin\", observed not in the log [no-origin]",
        "crashmail-inbound logged: predicted \"No origin\", observed not in the log [no-origin]",
        "hpt-local logged: predicted \"No origin\", observed not in the log [no-origin]",
        "hpt-prot logged: predicted \"No origin\", observed not in the log [no-origin]"}},
      {"a word the log has and --check does not predict",
       Document(),
       [&](Seen* s) {
         // An unpredicted line is reported without its level and time, with digits as # and cut to
         // 40 characters. "Assuming 2:250/1" so ends in "#:###", since 35 characters stand before
         // the address. Lines that differ just in their numbers of the same length fall in one
         // class.
         hptProt(s).log += "A 00:25:46  Mail without INTL-Kludge. Assuming 2:250/1\n";
       },
       {"hpt-prot silence: predicted no word, observed \"Mail without INTL-Kludge. Assuming "
        "#:###\" "
        "[no-origin]"}},
      {"a log line a line feed in what hpt quotes breaks is still one line",
       Document(),
       [&](Seen* s) {
         // The second part, "there) is longer", has no level and time of its own, so it belongs to
         // the line before. The line feed is shown as "?", and the 40 characters end just after
         // "there)".
         hptProt(s).log += "A 00:25:46  wrong msg header: subjectLine (Hi\nthere) is longer\n";
       },
       {"hpt-prot silence: predicted no word, observed \"wrong msg header: subjectLine "
        "(Hi?there)\" "
        "[no-origin]"}},
      {"a word --check predicts, found",
       Document(R"({"stored": "home", "text": "whole", "changes": [], "if": null,
          "logged": ["INTL-Kludge"]})"),
       [&](Seen* s) {
         // The predicted word is a piece of the line, not the whole of it. Finding it settles both
         // sides: the prediction is met, and the line no longer counts as one nobody predicted.
         // All four logs need it, as the document predicts it for all four.
         for (SetUpSeen& setUp : s->setUps)
           setUp.log += "A 00:25:46  Mail without INTL-Kludge. Assuming 2:250/1\n";
       },
       {}},
      {"a claim on a copy tossed before is left to a second toss",
       Document(R"({"stored": "home", "text": "whole", "changes": [],
          "if": "a copy of it was tossed before", "if_stored": "dupe", "if_text": "whole",
          "logged": []})"),
       nullptr,
       {}},
      {"and held against the second toss",
       Document(R"({"stored": "home", "text": "whole", "changes": [],
          "if": "a copy of it was tossed before", "if_stored": "dupe", "if_text": "whole",
          "logged": []})"),
       [&](Seen* s) { hptProt(s).copies[1].place = "dupe"; },
       {"crashmail-own message tossed again: predicted dupe/whole, observed home/whole [no-origin]",
        "crashmail-inbound message tossed again: predicted dupe/whole, observed home/whole "
        "[no-origin]",
        "hpt-local message tossed again: predicted dupe/whole, observed home/whole [no-origin]"},
       true},
      {"a copy filed in DUPE on the condition held as changed where said so",
       Document(R"({"stored": "home", "text": "whole", "changes": [],
          "if": "a copy of it was tossed before", "if_stored": "dupe", "if_text": "changed",
          "logged": []})"),
       [&](Seen* s) { hptProt(s).copies[1].place = "dupe"; },
       {"crashmail-own message tossed again: predicted dupe/changed, observed home/whole "
        "[no-origin]",
        "crashmail-inbound message tossed again: predicted dupe/changed, observed home/whole "
        "[no-origin]",
        "hpt-local message tossed again: predicted dupe/changed, observed home/whole [no-origin]",
        "hpt-prot message tossed again: predicted dupe/changed, observed dupe/whole "
        "[no-origin]"},
       true},
      {"words that differ from packet to packet, said",
       Document(R"({"stored": "home", "text": "whole", "changes": [], "if": null,
          "logged": [], "logs_other_words": true})"),
       [&](Seen* s) {
         // With logs_other_words set, a line that no predicted piece matches is expected, so it
         // raises no silence mismatch.
         for (SetUpSeen& setUp : s->setUps)
           setUp.log += "A 00:25:46  Unknown area SKELDA.TEST\n";
       },
       {}},
      {"words that differ from packet to packet, not said",
       Document(R"({"stored": "home", "text": "whole", "changes": [], "if": null,
          "logged": [], "logs_other_words": true})"),
       [&](Seen* s) {
         // Starts at 1 to leave crashmail-own's log with its routine line alone. The flag is a
         // claim too: a set-up that logs nothing out of the routine breaks it.
         for (int at = 1; at < 4; ++at)
           s->setUps[at].log += "A 00:25:46  Unknown area SKELDA.TEST\n";
       },
       {"crashmail-own logged: predicted other words, observed none [no-origin]"}},
      {"an error where no set-up hurt anything",
       Replaced(Document(), "\"errors\": 0", "\"errors\": 1"),
       nullptr,
       {"packet level: predicted an error, observed no set-up hurt it [no-origin]"}},
      {"a change no finding tells",
       WithoutFindings(Document()),
       [&](Seen* s) {
         // The same change as in the earlier case, now against a document without findings. A
         // change to a message then also calls for a finding, which is the second mismatch
         // expected here.
         s->setUps[2].copies[0].text = Replaced(Tossed(kFirstText), "Hi\r", "Hi\r\r");
       },
       {"hpt-local message: predicted home/whole, observed home/changed []",
        "packet finding: predicted none, observed changed []"}},
      {"a message --check does not list",
       Document(),
       [&](Seen* s) {
         // The packet holds messages 1 and 2, so there is no text to hold copy 7 against: it is
         // reported as whole, with the packet's kinds. Being in BAD, it also counts as hurt.
         s->setUps[0].copies.push_back(StoredCopy{7, "bad", "x", "#0007#", kStored});
       },
       {"crashmail-own message: predicted none, observed bad/whole [no-origin]",
        "packet level: predicted no error, observed hurt in crashmail-own [no-origin]"}},
      {"a copy without a mark is the one message no copy stands for",
       Document(),
       [&](Seen* s) {
         // The number -1 stands for a copy in which no start mark was found. Message 2 is the one
         // message left without a copy, so this one is taken for it and found cut.
         s->setUps[0].copies[1] = StoredCopy{-1, "netmail", "Me\r", "All", kStored};
       },
       {"crashmail-own message: predicted home/whole, observed netmail/cut [no-origin]",
        "packet level: predicted no error, observed hurt in crashmail-own [no-origin]"}},
      {"or for the one no copy stands for that the set-up is said to store",
       Document(R"({"stored": "lost", "text": "whole", "changes": [], "if": null,
          "logged": []})"),
       [&](Seen* s) {
         // All four set-ups lose message 2, as this document predicts, so that loss is no mismatch
         // by itself.
         for (SetUpSeen& setUp : s->setUps)
           setUp.copies.pop_back();
         // Now neither message has a marked copy in crashmail-own. Message 2 is predicted lost, so
         // the unmarked copy is taken for message 1, which was to be stored; its kinds are
         // therefore empty.
         s->setUps[0].copies[0] = StoredCopy{-1, "area", "Hi\r", "", kStored};
       },
       {"crashmail-own message: predicted home/whole, observed home/cut []",
        "packet level: predicted no error, observed hurt in crashmail-own [no-origin]"}},
      {"but two copies without a mark stand for none",
       Document(),
       [&](Seen* s) {
         // Takes the place of message 2's marked copy, so that message is without one, as in the
         // case of a single unmarked copy.
         s->setUps[0].copies[1] = StoredCopy{-1, "netmail", "Me\r", "All", kStored};
         // With a second unmarked copy there is no telling which of them is message 2. Both are
         // reported together as copies nothing predicted, and message 2 as not stored.
         s->setUps[0].copies.push_back(StoredCopy{-1, "netmail", "All\r", "Me", kStored});
       },
       {"crashmail-own message: predicted none, observed netmail/whole+netmail/whole [no-origin]",
        "crashmail-own message: predicted home/whole, observed none [no-origin]",
        "packet level: predicted no error, observed hurt in crashmail-own [no-origin]"}},
      {"another area's echomail in BAD is excused",
       Replaced(Document(),
                "\"area\": \"SKELDA.TEST\",\n       \"msgid\": \"2:250/100.7 00000002\"",
                "\"area\": \"OTHER\",\n       \"msgid\": \"2:250/100.7 00000002\""),
       [&](Seen* s) { hptProt(s).copies[1].place = "bad"; },
       {"excused another-area: hpt-prot message: predicted home/whole, observed bad/whole "
        "[no-origin]",
        "excused another-area: packet level: predicted no error, observed hurt in hpt-prot "
        "[no-origin]"}},
      {"and so it is when tossed again",
       Replaced(Document(R"({"stored": "home", "text": "whole", "changes": [],
          "if": "a copy of it was tossed before", "if_stored": "dupe", "if_text": "whole",
          "logged": []})"),
                "\"area\": \"SKELDA.TEST\",\n       \"msgid\": \"2:250/100.7 00000002\"",
                "\"area\": \"OTHER\",\n       \"msgid\": \"2:250/100.7 00000002\""),
       [&](Seen* s) { hptProt(s).copies[1].place = "bad"; },
       {"crashmail-own message tossed again: predicted dupe/whole, observed home/whole [no-origin]",
        "crashmail-inbound message tossed again: predicted dupe/whole, observed home/whole "
        "[no-origin]",
        "hpt-local message tossed again: predicted dupe/whole, observed home/whole [no-origin]",
        "excused another-area: hpt-prot message tossed again: predicted dupe/whole, observed "
        "bad/whole [no-origin]"},
       true},
      {"and so is the finding it calls for, in a packet without findings",
       WithoutFindings(Replaced(
           Document(), "\"area\": \"SKELDA.TEST\",\n       \"msgid\": \"2:250/100.7 00000002\"",
           "\"area\": \"OTHER\",\n       \"msgid\": \"2:250/100.7 00000002\"")),
       [&](Seen* s) {
         // The excuse goes by the area the document gives for the message, OTHER. The bytes tossed
         // are still the plain packet, whose AREA line names SKELDA.TEST.
         hptProt(s).copies[1].place = "bad";
         // The log line that goes with the filing has to share its excuse, and so do the packet's
         // level and finding. Otherwise one excused copy would still leave mismatches behind.
         hptProt(s).log += "A 00:25:46  Badmail reason: No reason (AREA: OTHER)\n";
       },
       {"excused another-area: hpt-prot silence: predicted no word, observed \"Badmail reason: No "
        "reason (AREA: OTHER)\" []",
        "excused another-area: hpt-prot message: predicted home/whole, observed bad/whole []",
        "excused another-area: packet level: predicted no error, observed hurt in hpt-prot []",
        "excused another-area: packet finding: predicted none, observed hurt []"}},
      // Node 101 at offset 0: 2:250/101.7 is no link of the set-ups.
      {"a packet from a sender that is no link is excused where its links decide",
       Document(),
       [&](Seen* s) {
         // Message 2 alone goes to BAD here, with the log line that gives the reason. The two
         // set-ups left unchanged, crashmail-own and hpt-local, agree with the prediction and need
         // no excuse.
         s->setUps[1].copies[1].place = "bad";
         s->setUps[1].log += "! 04-Jan-27 00:25:46 2:250/101.7 doesn't receive SKELDA.TEST\n";
         // hpt refuses the packet as a whole, so the file's fate differs too and has to be excused
         // along with the messages.
         hptProt(s).file = "sec";
         // With no copies at all both messages are reported, the first with empty kinds and the
         // second with [no-origin]: two classes, although the outcomes are the same.
         hptProt(s).copies.clear();
         // The file's path is shown as PATH in the class, so that packets with different names
         // fall together. The 40 characters then end inside "processing".
         hptProt(s).log +=
             "A 00:25:46  pkt: /in/0badf00d.tos No Link for 2:250/101.7, "
             "processing only Netmail\n";
       },
       {"excused sender-no-link: crashmail-inbound silence: predicted no word, observed "
        "\"#:###/###.# doesn't receive SKELDA.TEST\" [no-origin]",
        "excused sender-no-link: crashmail-inbound message: predicted home/whole, observed "
        "bad/whole [no-origin]",
        "excused sender-no-link: hpt-prot file: predicted tossed, observed sec [no-origin]",
        "excused sender-no-link: hpt-prot silence: predicted no word, observed \"pkt: PATH No "
        "Link for #:###/###.#, proce\" [no-origin]",
        "excused sender-no-link: hpt-prot message: predicted home/whole, observed none []",
        "excused sender-no-link: hpt-prot message: predicted home/whole, observed none "
        "[no-origin]",
        "excused sender-no-link: packet level: predicted no error, observed hurt in "
        "crashmail-inbound [no-origin]"},
       false,
       Hex("65") + kPacket.substr(1)},
      // Node 101 at offset 2: a packet to pass on, for hpt's ProtInbound.
      {"a packet addressed to another node is excused in hpt's ProtInbound",
       Document(),
       [&](Seen* s) {
         // The fate "ntu" is excused just where the header's destination is not 2:250/100. A later
         // case keeps this fate but has a finding about the destination, and there the mismatch
         // must stand.
         hptProt(s).file = "ntu";
         hptProt(s).copies.clear();
       },
       {"excused addressed-elsewhere: hpt-prot file: predicted tossed, observed ntu [no-origin]",
        "excused addressed-elsewhere: hpt-prot message: predicted home/whole, observed none []",
        "excused addressed-elsewhere: hpt-prot message: predicted home/whole, observed none "
        "[no-origin]",
        "excused addressed-elsewhere: packet level: predicted no error, observed hurt in "
        "hpt-prot [no-origin]"},
       false,
       kPacket.substr(0, 2) + Hex("65") + kPacket.substr(3)},
      // The point 3 at offset 52 of a Type 2+ header: 2:250/100.3.
      {"and so is one addressed to a point of the node",
       Document(),
       [&](Seen* s) { hptProt(s).file = "ntu"; },
       {"excused addressed-elsewhere: hpt-prot file: predicted tossed, observed ntu [no-origin]",
        "excused addressed-elsewhere: packet level: predicted no error, observed hurt in "
        "hpt-prot [no-origin]"},
       false,
       kPacket.substr(0, 52) + Hex("03") + kPacket.substr(53)},
      // Unless a finding says the tossers read its destination apart.
      {"but not where a finding is about its destination",
       Replaced(Document(), "\"kind\": \"no-origin\"", "\"kind\": \"destination-zones-disagree\""),
       [&](Seen* s) { hptProt(s).file = "ntu"; },
       {"hpt-prot file: predicted tossed, observed ntu [destination-zones-disagree]",
        "packet level: predicted no error, observed hurt in hpt-prot [destination-zones-disagree]"},
       false,
       kPacket.substr(0, 2) + Hex("65") + kPacket.substr(3)},
      // A netmail to 2:250/100.3, by its INTL and TOPT lines: no route.
      {"a netmail to a point of the node in crashmail's BAD is excused",
       netmailDocument,
       inCrashmailsBad(
           kPointNetmail,
           "! 04-Jan-27 00:25:46 No routing configured for 2:250/100.3 - message lost\n"),
       {"excused netmail-to-a-point: crashmail-own silence: predicted no word, observed "
        "\"No routing configured for #:###/###.# - \" [no-origin]",
        "excused netmail-to-a-point: crashmail-own message: predicted home/whole, observed "
        "bad/whole [no-origin]",
        "excused netmail-to-a-point: crashmail-inbound silence: predicted no word, observed "
        "\"No routing configured for #:###/###.# - \" [no-origin]",
        "excused netmail-to-a-point: crashmail-inbound message: predicted home/whole, observed "
        "bad/whole [no-origin]",
        "excused netmail-to-a-point: packet level: predicted no error, observed hurt in "
        "crashmail-own [no-origin]"},
       false,
       kHeader + kFirst + kMessageHeader + kDate + std::string("All\0Me\0#0002# S\0", 16) +
           kPointNetmail + std::string(3, '\0')},
      // crashmail goes by the INTL line, not the header's 250/100.
      {"a netmail to another node in crashmail's BAD is excused",
       netmailDocument,
       inCrashmailsBad(kAwayNetmail,
                       "! 04-Jan-27 00:25:46 No routing configured for 2:250/1.0 - message lost\n"),
       {"excused no-route: crashmail-own silence: predicted no word, observed "
        "\"No routing configured for #:###/#.# - me\" [no-origin]",
        "excused no-route: crashmail-own message: predicted home/whole, observed "
        "bad/whole [no-origin]",
        "excused no-route: crashmail-inbound silence: predicted no word, observed "
        "\"No routing configured for #:###/#.# - me\" [no-origin]",
        "excused no-route: crashmail-inbound message: predicted home/whole, observed "
        "bad/whole [no-origin]",
        "excused no-route: packet level: predicted no error, observed hurt in "
        "crashmail-own [no-origin]"},
       false,
       kHeader + kFirst + kMessageHeader + kDate + std::string("All\0Me\0#0002# S\0", 16) +
           kAwayNetmail + std::string(3, '\0')},
      // Its header to node 1 (the byte at 4), its INTL line to the node.
      {"but not one whose INTL line names the node, whatever its header says",
       netmailDocument,
       inCrashmailsBad(kIntlNetmail, ""),
       {"crashmail-own message: predicted home/whole, observed bad/whole [no-origin]",
        "crashmail-inbound message: predicted home/whole, observed bad/whole [no-origin]",
        "packet level: predicted no error, observed hurt in crashmail-own [no-origin]"},
       false,
       kHeader + kFirst + kMessageHeader.substr(0, 4) + Hex("01") + kMessageHeader.substr(5) +
           kDate + std::string("All\0Me\0#0002# S\0", 16) + kIntlNetmail + std::string(3, '\0')},
      // crashmail takes the line feed for the AREA line's end and keeps
      // the MSGID line after it: the copy is the text as sent.
      {"a copy of a message whose AREA line a line feed ends",
       Document(),
       nullptr,
       {},
       false,
       Replaced(kPacket, "SKELDA.TEST\r\x01MSGID: 2:250/100.7 00000002",
                "SKELDA.TEST\n\x01MSGID: 2:250/100.7 00000002")},
      // The packet ends inside the second message's subject: what a tosser
      // stores of it is cut, whatever it adds.
      {"a copy of a message the end cuts in its fields", Document(),
       [&](Seen* s) {
         // The subject ends after "#00", so the message has no full start mark and the copy gets
         // the number -1. As the one message without a copy, message 2 takes it. The INTL line is
         // the tosser's own addition and must not make the copy look whole.
         for (SetUpSeen& setUp : s->setUps)
           setUp.copies[1] = StoredCopy{-1, "area", "\x01INTL 2:250/100 2:250/100\r", "", kStored};
       },
       secondCutEverywhere, false,
       kHeader + kFirst + kMessageHeader + kDate + std::string("All\0Me\0#00", 10)},
      // A zero inside the second text: each tosser stores it up to the
      // zero, a carriage return and its own SEEN-BY and PATH added. The few
      // bytes after the zero ("$", or nothing before the next carriage
      // return) are no sign of a whole copy where the copy holds them
      // elsewhere.
      {"a copy cut at a zero before the end mark's last byte", Document(),
       [&](Seen* s) {
         // Here the copies of all four set-ups end the cut line with a carriage return, unlike the
         // earlier case where crashmail's PATH line runs on. The outcome must be the same for both
         // forms.
         for (SetUpSeen& setUp : s->setUps)
           setUp.copies[1].text =
               Tossed("AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 00000002\r#0002# Hi\rBye $0002\r");
       },
       secondCutEverywhere, false,
       Replaced(kPacket, "Bye $0002$\r", std::string("Bye $0002\0$\r", 12))},
      {"a copy cut at a zero before a tear line", Document(), nullptr, secondCutEverywhere, false,
       Replaced(kPacket, "Bye $0002$\r", std::string("Bye $0002$\r\0\r--- \r", 18))},
      // The carriage return after the zero is no sign either: hpt ends the
      // last line it stores with one of its own.
      {"a copy cut at a zero before its last line's carriage return", Document(), nullptr,
       secondCutEverywhere, false,
       Replaced(kPacket, "Bye $0002$\r", std::string("Bye $0002$\0\r--- \r", 17))},
      // What follows a zero inside the closing SEEN-BY line, or before it,
      // is what the tossers write anew: their copies are whole.
      {"a whole copy of a message with a zero inside its SEEN-BY line",
       Document(),
       nullptr,
       {},
       false,
       Replaced(kPacket, "Bye $0002$\r", std::string("Bye $0002$\rSEEN-BY: 250/1\0 00\r", 30))},
      {"a whole copy of a message with a zero between its origin line and its SEEN-BY line",
       Document(),
       nullptr,
       {},
       false,
       Replaced(kPacket, "Bye $0002$\r", std::string("Bye $0002$\0\rSEEN-BY: 250/1\r", 26))},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that no change carries over to the next.
    Seen seen = AllWhole();
    // Cases that toss the plain observations pass nullptr. Calling an empty std::function would
    // throw, hence the test.
    if (c.change) c.change(&seen);
    // Compares whole lists, so an extra mismatch or another order fails as well. The check does
    // not stop the test, and the case's description tells which of them failed.
    EXPECT_EQ(Classes(c.document, seen, c.conditional, c.bytes), c.classes) << c.what;
  }
}

// What is routine depends on the tosser, so the first argument says whose log the line is from. A
// line wrongly held to be routine would hide a word --check failed to predict; one wrongly held
// not to be would show as a mismatch in toss after toss.
TEST(DifferentialCompare, RoutineLogLinesAreTheTossersOwn) {
  EXPECT_TRUE(RoutineLogLine(true, "= 04-Jan-27 00:25:46 Area SKELDA.TEST -- 1 messages"));
  // Same level sign as the line above, so the level alone does not make a line routine: this one
  // tells what became of a message.
  EXPECT_FALSE(RoutineLogLine(true, "= 04-Jan-27 00:25:46 Killed empty netmail from A"));
  EXPECT_TRUE(RoutineLogLine(false, "U 00:25:46  toss.c::processPkt()"));
  EXPECT_TRUE(RoutineLogLine(false, "1 00:25:46                0.25 kb total, processed in"));
  // The file's fate is held on its own.
  EXPECT_TRUE(RoutineLogLine(false, "A 00:25:46  Renaming pkt/arc to .bad"));
  // Both this line and the next open with the packet's path. The first just names the packet's
  // address, while the second is a complaint about the file that --check has to predict.
  EXPECT_TRUE(RoutineLogLine(false, "7 00:25:46  pkt: /in/0badf00d.tos [2:250/100]"));
  EXPECT_FALSE(RoutineLogLine(false, "A 00:25:46  pkt: /in/0badf00d.tos wrong pkt-file"));
}

// The set-ups' links are the point 2:250/100.7 and the boss 2:250/1: a
// packet from another node or point of the net is theirs to refuse.
TEST(DifferentialCompare, APacketFromNoLinkIsTheSetUpsOwn) {
  EXPECT_FALSE(FromNoLink(kHeader));
  // Point 2 of 2:250/100, at 50.
  std::string fromPointTwo = kHeader;
  // Setting the low byte is enough, as the fields are two bytes with the low one first and the
  // high bytes here are zero.
  fromPointTwo[50] = 2;
  EXPECT_TRUE(FromNoLink(fromPointTwo));
  // The boss: node 1 at 0, no point.
  std::string fromBoss = kHeader;
  fromBoss[0] = 1;
  // The point has to go as well: with the 7 left in place the sender would be 2:250/1.7, not the
  // boss.
  fromBoss[50] = 0;
  EXPECT_FALSE(FromNoLink(fromBoss));
  // Node 1 of net 251, at 20.
  std::string otherNet = fromBoss;
  // 0xfb is 251. The value is beyond what a signed char holds, hence the cast.
  otherNet[20] = static_cast<char>(0xfb);
  EXPECT_TRUE(FromNoLink(otherNet));
  // The point's fake net 0xFFFF at 20 stands for the net at 38: 250, the
  // point 7 itself; with none there, the tossers read net 0.
  std::string fakeNet = kHeader;
  // Two bytes are replaced, since 0xFFFF as a whole is the sign of a fake net; the net proper is
  // then looked for at 38.
  fakeNet.replace(20, 2, Hex("ff ff"));
  fakeNet.replace(38, 2, Hex("fa 00"));
  EXPECT_FALSE(FromNoLink(fakeNet));
  // The sender now reads as 2:0/100.7, which is no link.
  fakeNet.replace(38, 2, Hex("00 00"));
  EXPECT_TRUE(FromNoLink(fakeNet));
  // Zone 3 at 34 and 46: another zone's point 7.
  std::string otherZone = kHeader;
  // A Type 2+ header holds the sender's zone twice, and both places are set so that the header
  // agrees with itself.
  otherZone[34] = otherZone[46] = 3;
  EXPECT_TRUE(FromNoLink(otherZone));
  // A Type 2.2 header (sub-version 2 at 16) from the boss, its points 0
  // at 4 and 6, its domain "fidonet" at 38 and 46: no capability word, so
  // no point at 50.
  std::string typeTwoTwo = fromBoss;
  // In a Type 2+ header these four bytes are the year and the month. Left as they were, the year
  // 0x07cc would be read here as point 1996.
  typeTwoTwo.replace(4, 4, Hex("00 00 00 00"));
  typeTwoTwo[16] = 2;
  // Sixteen bytes, two names of eight with their zeros, cover 38 to 53 and so the places of the
  // capability word, the second zones and the points. Read as a point, the "ne" at 50 would give
  // 25966 and make the boss a stranger.
  typeTwoTwo.replace(38, 16, std::string("fidonet\0fidonet\0", 16));
  EXPECT_FALSE(FromNoLink(typeTwoTwo));
  // The point in zone 1, at 34: another node's point, as both refused it.
  std::string zoneOne = kHeader;
  // The zone at 46 still says 2, so the two disagree. The one at 34 is enough to make the sender
  // no link.
  zoneOne[34] = 1;
  EXPECT_TRUE(FromNoLink(zoneOne));
}

// A repair's copy the set-up filed for reasons of its own: an area it
// does not carry, a node crashmail has no route to. Anything else in BAD
// is the repair's to answer for.
TEST(DifferentialCompare, ARepairsCopyIsExcusedOnlyForTheSetUpsOwnReasons) {
  const std::string netmail = "\x01INTL 2:250/100 2:250/100\rHi\r";
  // The form of a copy in crashmail's BAD: lines with the addresses and the reason, then the
  // message's text. The excuse needs both the reason, no routing, and a DEST other than the node;
  // the cases change one of them at a time.
  const std::string routed =
      "DEST:2:250/100.3\rORIG:2:250/100.7\rPKTORIG:2:250/100.7\rPKTDEST:2:250/100.0\r"
      "ERROR:No routing for destination node\r" +
      netmail;
  // The echomail cases take the area from the text sent, since the stored copy has lost its AREA
  // line. Case and the spaces around the name do not count: "skelda.test" is the set-ups' own area
  // and gets no excuse, while " other.area " gets one.
  const struct Case {
    const char* what;
    RepairCopy copy;
    const char* excuse;
  } cases[] = {
      {"crashmail, a point it has no route to", {true, "bad", routed, netmail}, "no-route"},
      {"crashmail, the node itself",
       {true, "bad", Replaced(routed, "DEST:2:250/100.3", "DEST:2:250/100.0"), netmail},
       ""},
      {"crashmail, another reason",
       {true, "bad", Replaced(routed, "No routing for destination node", "Unknown area"), netmail},
       ""},
      {"hpt, the same words", {false, "bad", routed, netmail}, ""},
      {"an echomail of another area",
       {false, "bad", "\x01MSGID: 2:250/100.7 1\rHi\r",
        "AREA: other.area \r\x01MSGID: 2:250/100.7 1\rHi\r"},
       "another-area"},
      {"an echomail of the set-up's area", {false, "bad", "Hi\r", "AREA:skelda.test\rHi\r"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RepairExcuse(c.copy), c.excuse) << c.what;
  }
}

// The set-ups are the node 2:250/100: a packet to another is not theirs.
TEST(DifferentialCompare, APacketToAnotherNodeIsTheSetUpsOwn) {
  EXPECT_FALSE(ToAnotherNode(kHeader));
  // Each case changes one byte of a header that is addressed rightly, so a failure points to one
  // field. Zone 0 at 36 counts as no zone given, not as another zone.
  const struct Case {
    const char* what;
    std::size_t at;  // the byte changed
    char value;
    bool another;
  } cases[] = {
      {"zone 3, at 36", 36, 3, true},  {"zone 0, the link's", 36, 0, false},
      {"node 1, at 2", 2, 1, true},    {"net 251, at 22", 22, static_cast<char>(0xfb), true},
      {"point 7, at 52", 52, 7, true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, or the changes would add up and the zone 0 case would hide
    // behind another field.
    std::string header = kHeader;
    header[c.at] = c.value;
    EXPECT_EQ(ToAnotherNode(header), c.another) << c.what;
  }
}

// A --for repair that kept a whole message of the original but 0 times
// is excused only where the repair's line of it names a case the file
// cannot show (the dupe history, which set-up left it, the areas carried).
TEST(DifferentialCompare, ARepairForATosserIsExcusedOnlyForWhatTheFileCannotShow) {
  // The packet looked at below is a reference into this value, which therefore has to live as long
  // as the cases run.
  JsonValue value;
  std::string problem;
  // The area SKELDA.TE is the set-ups' own name cut short: a name that merely begins the same is
  // still another area. The check is fatal because the lines below need the parsed document.
  ASSERT_TRUE(ParseJson(Replaced(Document(),
                                 "\"area\": \"SKELDA.TEST\",\n       \"msgid\": "
                                 "\"2:250/100.7 00000002\"",
                                 "\"area\": \"SKELDA.TE\",\n       \"msgid\": "
                                 "\"2:250/100.7 00000002\""),
                        &value, &problem))
      << problem;
  const JsonValue& packet = value["packets"].items.at(0);
  // The same words come with different counts and messages to show that words alone do not decide.
  // The stored-cut line excuses a message kept 0 times but not one kept twice, and "already stored
  // by hpt" excuses message 2, of another area, but not message 1.
  const struct Case {
    int kept;
    const char* said;
    int message;
    const char* excuse;
  } cases[] = {
      {0,
       "left out: hpt stored it cut, and files a whole copy of the same MSGID in DUPE as a "
       "duplicate",
       1, "stored-cut"},
      {2,
       "left out: hpt stored it cut, and files a whole copy of the same MSGID in DUPE as a "
       "duplicate",
       1, ""},
      {0,
       "left out: crashmail-own stored it where it belongs, crashmail-inbound in BAD, and the "
       "file does not tell which of them left it",
       1, "which-set-up"},
      {0, "already stored by hpt", 2, "another-area"},
      {0, "already stored by hpt", 1, ""},
      {0, "kept", 1, ""},
  };
  for (const Case& c : cases) {
    // The set-up is hpt-local throughout, even for the line that speaks of crashmail's two, so
    // what differs between the cases is the count, the line and the message.
    EXPECT_EQ(RepairExcuse("hpt-local", c.kept, c.said, &packet, c.message), c.excuse)
        << c.said << ", message " << c.message;
  }
}

TEST(DifferentialJson, ReadsTheContractsEscapes) {
  JsonValue value;
  std::string problem;
  // In a raw string the backslashes reach the parser as they stand, so it is the parser that
  // decodes the escapes and not the language.
  ASSERT_TRUE(ParseJson(R"({"a": ["\u0001AREA\r", 12.5, true, null, {"b": "\u00e9\ud83d\ude00"}]})",
                        &value, &problem))
      << problem;
  // The literal is split after \x01 because A is a hex digit: written in one piece, the escape
  // would run on and give the byte 0x1A.
  EXPECT_EQ(value["a"].items[0].text,
            "\x01"
            "AREA\r");
  EXPECT_EQ(value["a"].items[1].number, 12.5);
  EXPECT_TRUE(value["a"].items[2].boolean);
  EXPECT_TRUE(value["a"].items[3].IsNull());
  EXPECT_EQ(value["a"].items[4]["b"].text, "\xc3\xa9\xf0\x9f\x98\x80");
  // An array closed by a brace is refused, and below it so is text left over after a complete
  // value: a document must parse to its end.
  EXPECT_FALSE(ParseJson("{\"a\": [1, 2}", &value, &problem));
  EXPECT_FALSE(ParseJson("{} x", &value, &problem));
  EXPECT_EQ(JsonQuoted("a\"\r\xe9"), "\"a\\\"\\u000d\\u00e9\"");
}

// A packet is settled by the seed, the index and the posted seeds, with nothing carried over from
// earlier calls: the second call in each round must repeat the first. A packet can so be made
// again from its numbers.
TEST(DifferentialFamilies, TheSameSeedGivesTheSamePackets) {
  const PostedSeeds none;
  for (std::uint64_t index = 0; index < 50; ++index) {
    const GeneratedPacket a = GeneratePacket(7, index, none);
    const GeneratedPacket b = GeneratePacket(7, index, none);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.name, b.name);
  }
  // Guards against a generator that ignores its seed, which the loop above would let pass.
  EXPECT_NE(GeneratePacket(7, 0, none).bytes, GeneratePacket(8, 0, none).bytes);
  // The digits are read as decimal in spite of the leading zeros: 0042 is 42, not the octal 34.
  EXPECT_EQ(FindStartMark("x #0042# y"), 42);
  // A letter between the signs makes it no mark at all, not the number 4. The -1 is the number the
  // unmarked copies in the cases above carry.
  EXPECT_EQ(FindStartMark("x #04a2# y"), -1);
}

}  // namespace
