#include "tossers/tosser_outcomes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(TosserOutcomes, EveryKindHasItsEntryInTheOrderOfTheKinds) {
  std::size_t count = 0;
  const KindEntry* entries = KindEntries(&count);
  ASSERT_EQ(count, static_cast<std::size_t>(FindingKind::NameNoTosserTosses) + 1);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(static_cast<std::size_t>(entries[i].kind), i);
    EXPECT_NE(*entries[i].summary, '\0') << i;
  }
}

// The sentence is made from the facts: how many messages stand before, and
// each tosser once where its set-ups agree.
TEST(TosserOutcomes, TheSentenceSaysWhatTheTableHolds) {
  EXPECT_EQ(RenderConsequence(FindingKind::CutInFields, OutcomeFacts{1, false}),
            "crashmail stores the 1 message before it, drops this message, and renames the "
            "packet .bad (\"is short\"); hpt stores the 1 message before it and a cut copy of "
            "this one in NETMAIL and deletes the packet (\"Mail without INTL-Kludge\")");
  EXPECT_EQ(RenderConsequence(FindingKind::DestinationZonesDisagree, OutcomeFacts{0, false}),
            "crashmail stores its messages; hpt from LocalInbound stores its messages, but from "
            "ProtInbound stores nothing of it and renames the packet .ntu (\"is not for us or our "
            "links\")");
  EXPECT_EQ(RenderConsequence(FindingKind::OriginWithoutAddress, OutcomeFacts{0, false}),
            "crashmail and hpt store it as it is");
  // What a tosser does only on what the packet cannot show says so.
  EXPECT_EQ(RenderConsequence(FindingKind::NoMsgid, OutcomeFacts{0, false}),
            "crashmail stores it as it is; hpt stores this message in DUPE, if a copy of it was "
            "tossed before");
  EXPECT_EQ(FindingLevelOf(FindingKind::CrLfLineEnds), FindingLevel::Warning);
  EXPECT_EQ(FindingLevelOf(FindingKind::AreaTagWithTrailingBlank), FindingLevel::Error);
  EXPECT_EQ(FindingLevelOf(FindingKind::FlagsInNetmail), FindingLevel::Note);
}

// A message's fate is made once from all its findings and the packet's:
// a warning beside an error says nothing of its own, the messages after
// one a tosser stops at are never read, and a condition the packet cannot
// show is said as one.
TEST(TosserOutcomes, OneOutcomeAMessageFromAllItsFindings) {
  OutcomePredictor predictor;
  MessageOutcome first[TOSSER_SET_UPS], second[TOSSER_SET_UPS], third[TOSSER_SET_UPS];
  predictor.Message({FindingKind::NoMsgid}, false, first);
  predictor.Message({FindingKind::NoOrigin, FindingKind::ZeroInsideText}, false, second);
  predictor.Message({}, false, third);
  const int own = static_cast<int>(TosserSetUp::CrashmailOwnDirectory);
  const int prot = static_cast<int>(TosserSetUp::HptProtInbound);
  EXPECT_EQ(first[prot].stored, Stored::Home);
  ASSERT_NE(first[prot].condition, nullptr);
  EXPECT_EQ(first[prot].ifStored, Stored::Dupe);
  EXPECT_EQ(first[own].ifChange, nullptr);
  EXPECT_NE(first[prot].ifChange, nullptr);
  EXPECT_EQ(RenderMessageOutcome(first, false),
            "crashmail stores it as it is; if a copy of it was tossed before, stores it in the "
            "area; hpt stores it as it is; if a copy of it was tossed before, stores it in DUPE "
            "with its AREA line kept and its SEEN-BY lines hpt's own");
  EXPECT_TRUE(second[own].cut);
  EXPECT_TRUE(second[own].stopsHere);
  EXPECT_EQ(second[own].fate, PacketFate::RenamedBad);
  EXPECT_EQ(RenderMessageOutcome(second, false),
            "crashmail stores it cut, renames the packet .bad and loses any message after it "
            "(\"Unknown message type\"); hpt stores it cut, renames the packet .bad and loses any "
            "message after it (\"unknown data at the end of pkt file\")");
  for (const MessageOutcome& outcome : third) {
    EXPECT_TRUE(outcome.unreached);
    EXPECT_EQ(outcome.stored, Stored::Lost);
  }
  EXPECT_EQ(predictor.Fate(own).fate, PacketFate::RenamedBad);
  EXPECT_EQ(RenderPacketOutcome(predictor),
            "crashmail renames the packet .bad (\"to .bad\"); hpt renames the packet .bad "
            "(\"Renaming pkt/arc to .bad\")");
}

// A tosser that refuses a packet at its header reads none of it: its
// messages go unread and what its end holds goes unsaid, while a tosser
// that reads on tells the end.
TEST(TosserOutcomes, ATosserStoppedAtTheHeaderSaysNothingOfTheEnd) {
  OutcomePredictor predictor;
  MessageOutcome message[TOSSER_SET_UPS];
  predictor.Packet(FindingKind::CapabilityMismatchFromNode);
  predictor.Message({}, false, message);
  predictor.Packet(FindingKind::BytesAfterEnd);
  const int own = static_cast<int>(TosserSetUp::CrashmailOwnDirectory);
  const int local = static_cast<int>(TosserSetUp::HptLocalInbound);
  EXPECT_TRUE(message[local].unreached);
  EXPECT_FALSE(message[own].unreached);
  EXPECT_EQ(predictor.Fate(local).fate, PacketFate::RenamedBad);
  const PacketOutcome fate = predictor.Fate(local);
  std::vector<std::string> logged(fate.logged.begin(), fate.logged.end());
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "unknown data at the end of pkt file"), 0);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "CapabilityWord error"), 1);
  EXPECT_EQ(predictor.Fate(own).fate, PacketFate::Tossed);
}

// hpt from ProtInbound checks the sender only of a packet addressed to
// it, whichever finding comes first: one addressed elsewhere has its
// netmails stored up to the first echomail. Of a packet from no link of
// its, it drops each echomail, stores the netmails after it and renames
// the packet at its end.
TEST(TosserOutcomes, HptChecksTheSenderOnlyOfAPacketAddressedToIt) {
  const int prot = static_cast<int>(TosserSetUp::HptProtInbound);
  OutcomePredictor elsewhere;
  MessageOutcome netmail[TOSSER_SET_UPS], echomail[TOSSER_SET_UPS], after[TOSSER_SET_UPS];
  elsewhere.Packet(FindingKind::TypeTwoTwoPointLostToHpt);
  elsewhere.Packet(FindingKind::DestinationFakeNet);
  elsewhere.Message({}, true, netmail);
  EXPECT_EQ(netmail[prot].stored, Stored::Home);
  elsewhere.Message({}, false, echomail);
  EXPECT_TRUE(echomail[prot].stopsHere);
  EXPECT_EQ(elsewhere.Fate(prot).fate, PacketFate::RenamedNtu);

  OutcomePredictor noLink;
  noLink.Packet(FindingKind::OriginZonesDisagree);
  noLink.Message({}, false, echomail);
  noLink.Message({}, true, after);
  EXPECT_EQ(echomail[prot].stored, Stored::Lost);
  EXPECT_FALSE(echomail[prot].stopsHere);
  EXPECT_EQ(after[prot].stored, Stored::Home);
  EXPECT_FALSE(after[prot].unreached);
  EXPECT_EQ(noLink.Fate(prot).fate, PacketFate::RenamedSec);

  // The .sec is made at the packet's end: a message after the dropped
  // echomail that has hpt rename the packet .bad has the last word.
  OutcomePredictor thenBroken;
  thenBroken.Packet(FindingKind::OriginZonesDisagree);
  thenBroken.Message({}, false, echomail);
  thenBroken.Message({FindingKind::ZeroInsideText}, true, after);
  EXPECT_EQ(thenBroken.Fate(prot).fate, PacketFate::RenamedBad);
}

// crashmail drops a text the packet's end cuts as it reads it: it never
// routes it, so it says nothing of its INTL line. A message it stores, cut
// or not, is told with the words of all its findings.
TEST(TosserOutcomes, AMessageDroppedAsItIsReadLogsOnlyWhatDroppedIt) {
  const int own = static_cast<int>(TosserSetUp::CrashmailOwnDirectory);
  const struct {
    FindingKind first;
    std::vector<std::string> logged;  // by crashmail in its own directory
  } cases[] = {
      {FindingKind::TextCutByEnd, {"Got unexpected EOF"}},
      {FindingKind::ZeroInsideText, {"Unknown message type", "No routing configured"}},
  };
  for (const auto& c : cases) {
    OutcomePredictor predictor;
    MessageOutcome outcomes[TOSSER_SET_UPS];
    predictor.Message({c.first, FindingKind::IntlWithExtraBlanks}, true, outcomes);
    const std::vector<std::string> logged(outcomes[own].logged.begin(), outcomes[own].logged.end());
    EXPECT_EQ(logged, c.logged) << KindName(c.first);
  }
}

// hpt renames a point's packet whose capability word and copy disagree
// before it reads a message: what the check finds in the messages after
// the header is nothing it logs. crashmail reads on.
TEST(TosserOutcomes, APacketATosserReadsNoMessageOfLogsNothingOfItsMessages) {
  OutcomePredictor predictor;
  predictor.Packet(FindingKind::CapabilityMismatch);
  predictor.Packet(FindingKind::WrongMessageType);
  const auto logs = [&](TosserSetUp setUp, const char* words) {
    const std::vector<const char*>& logged = predictor.Fate(static_cast<int>(setUp)).logged;
    return std::any_of(logged.begin(), logged.end(),
                       [&](const char* piece) { return std::string(piece) == words; });
  };
  EXPECT_FALSE(logs(TosserSetUp::HptLocalInbound, "unknown data at the end of pkt file"));
  EXPECT_TRUE(logs(TosserSetUp::HptLocalInbound, "CapabilityWord error"));
  EXPECT_TRUE(logs(TosserSetUp::CrashmailOwnDirectory, "Unknown message type"));
}

// The lines of the block between the two marker lines that hold begin and end.
std::vector<std::string> Block(const std::string& text, const std::string& begin,
                               const std::string& end) {
  std::vector<std::string> lines;
  const std::size_t from = text.find(begin);
  const std::size_t to = text.find(end, from);
  if (from == std::string::npos || to == std::string::npos) return lines;
  std::size_t at = text.find('\n', from) + 1;
  while (at < to) {
    const std::size_t stop = text.find('\n', at);
    lines.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return lines;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find('\n', at);
    lines.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// What a line of roff says as plain text.
std::string Unroff(std::string line) {
  line = ReplacedAll(line, "\\-", "-");
  line = ReplacedAll(line, "\\e", "\\");
  if (line.rfind("\\&", 0) == 0) line.erase(0, 2);
  return line;
}

// skelda-view(1)'s lists of findings, the one place the documentation
// gives every kind, are the table's, level by level, word for word.
TEST(TosserOutcomes, TheDocumentationsListsAreTheTables) {
  std::vector<std::string> expected;
  for (const FindingLevel level :
       {FindingLevel::Error, FindingLevel::Warning, FindingLevel::Note}) {
    expected.push_back("");  // each level's heading
    for (const std::string& line : Split(DescribeKinds(level)))
      expected.push_back(line);
  }
  const std::string page = ReadFile(std::string(SKELDA_SOURCE_DIR) + "/doc/skelda-view.1");
  std::vector<std::string> listed;
  bool item = false;
  for (const std::string& line :
       Block(page, ".\\\" The lists below are the table's", ".\\\" End of the table's lists.")) {
    if (line == ".PP") {
      listed.push_back("");
      item = false;
    } else if (line.rfind(".IP", 0) == 0) {
      item = true;
    } else if (item) {
      listed.push_back(Unroff(line));
      item = false;
    }
  }
  EXPECT_EQ(listed, expected) << "doc/skelda-view.1: its lists of findings are not the table's "
                                 "(scripts/findings-lists writes them anew)";
}

}  // namespace
