// The real tossers the tests hand packets to: crashmail (a Debian package)
// and hpt 1.9 (built from third_party/husky, named by SKELDA_HPT), each
// in a scratch set-up of its own that stores messages as *.MSG files.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "tossers/tosser_outcomes.h"

// Whether program is installed where a package puts programs.
bool Have(const char* program);
bool HaveCrashmail();

// hpt as SKELDA_HPT names it, or nullptr when it names nothing runnable.
const char* HptPath();

// A stored message (FTS-0001 *.MSG): from, to and subject in fixed fields
// of 36, 36 and 72 bytes, the addressing words from offset 166, the text
// from offset 190 up to its first zero.
struct StoredMessage {
  std::string from, to, subject, text;
  std::string header;  // the 190 bytes before the text
};

// The *.msg files in directory, in the order of their names.
std::vector<StoredMessage> StoredMessages(const std::string& directory);
// One of them: false for a file too short to be one.
bool ReadStoredMessage(const std::string& path, StoredMessage* message);
// Whether the name is one a stored message is kept under.
bool IsStoredMessageName(const std::string& name);

// A crashmail setup whose AKA is the packet's destination, with one echo area,
// a bad area, and duplicates sent to bad. With a node line, that node is a
// link of the tosser's and gets the area: what tossing with security needs.
class Tosser {
 public:
  // The tosser of aka; with links (blank-separated), the nodes that get the
  // area, each declared by nodeLines.
  explicit Tosser(const std::string& area, const std::string& nodeLines = "",
                  const std::string& aka = "2:250/100.0", const std::string& links = "2:250/100.7");

  std::string Path(const std::string& relative) const { return dir_ / relative; }

  // Tosses its inbound, with security, as after a mailer filled it; what
  // crashmail printed, then its log.
  std::string TossInbound();

  // Tosses every packet in directory; as TossInbound. Without
  // security, as for a directory of its own; with it, as for an inbound a
  // mailer fills.
  std::string Toss(const std::string& directory, bool secure = false);

  // Packets it refused whole: renamed .bad into its inbound.
  std::vector<std::string> BadPackets() const;

  // The messages stored in "area", "netmail" or "bad".
  std::vector<StoredMessage> Messages(const std::string& sub) const {
    return StoredMessages(dir_ / sub);
  }

 private:
  ScratchDir dir_;
};

// hpt, a node 2:250/100 whose point 2:250/100.7 is a link, with its boss
// 2:250/1 as a link too and every netmail not its own routed to the boss.
// The echo area is given to areaLinks and checks duplicates, moving them to
// DUPE; NETMAIL, BAD and DUPE are its other areas, under msgb/.
class Hpt {
 public:
  // extraLines go into its configuration after the routes.
  explicit Hpt(const std::string& area = "SKELDA.TEST",
               const std::string& areaLinks = "2:250/100.7", const std::string& extraLines = "");

  std::string Path(const std::string& relative) const { return dir_ / relative; }

  // Runs hpt with the words given (toss, pack); its log.
  std::string Run(const std::vector<std::string>& words);

 private:
  ScratchDir dir_;
};

// A binkd of its own for one node, answering (or calling) on loopback.
class Mailer {
 public:
  Mailer(const std::string& address, const std::string& outbound, const std::string& inbound,
         const std::string& nodeLine, int listenPort) {
    MakeDirectory(dir_ / "temp-inbound");
    std::string conf = "domain fidonet " + outbound + " 2\n";
    conf += "address " + address + "@fidonet\n";
    conf += "sysname \"Test\"\nsysop \"Test Sysop\"\nlocation \"Test\"\n";
    conf += "nodeinfo 115200,TCP,BINKP\n";
    if (listenPort > 0) conf += "iport " + std::to_string(listenPort) + "\n";
    conf += "inbound " + inbound + "\ntemp-inbound " + (dir_ / "temp-inbound") + "\n";
    conf += "log " + (dir_ / "log") + "\nloglevel 4\n";
    conf += "pid-file " + (dir_ / "pid") + "\n";
    conf += nodeLine + "\n";
    WriteFile(dir_ / "binkd.conf", conf);
  }
  std::string Config() const { return dir_ / "binkd.conf"; }
  std::string Log() const { return FileExists(dir_ / "log") ? ReadFile(dir_ / "log") : ""; }

 private:
  ScratchDir dir_;
};

// A loopback port nothing listens on now; -1 when none could be had.
int FreePort();

// One binkp session on loopback: answering runs as a server on port while
// calling polls address once; the poll's result.
ToolResult Session(const Mailer& answering, int port, const Mailer& calling,
                   const std::string& address);

// The four set-ups by name, in the order of TosserSetUp.
extern const char* const kSetUpNames[TOSSER_SET_UPS];

// One set-up's scratch tosser, which a packet file can be tossed in again
// and again: crashmail with the point and the boss both links of the area,
// so that only the packet decides where a message goes; hpt the same.
class Station {
 public:
  Station(const std::string& area, TosserSetUp setUp);

  TosserSetUp setUp() const { return setUp_; }
  bool crashmail() const {
    return setUp_ == TosserSetUp::CrashmailOwnDirectory || setUp_ == TosserSetUp::CrashmailInbound;
  }
  // Where a packet is put to be tossed.
  std::string Inbound() const;
  // Where a packet the tosser refused may be left.
  std::vector<std::string> Directories() const;
  // Each place messages are stored in: "area", "netmail", "bad" and, for
  // hpt, "dupe".
  std::vector<std::pair<const char*, std::string>> Places() const;
  std::vector<StoredMessage> Stored(const char* place) const;

  // Writes the packet as name into the inbound and tosses; the log.
  std::string Toss(const std::string& name, const std::string& packet);
  // Tosses what the inbound holds; the log.
  std::string TossAgain();

 private:
  TosserSetUp setUp_;
  std::optional<Tosser> crashmail_;
  std::optional<Hpt> hpt_;
  ScratchDir own_;
};
