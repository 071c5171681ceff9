/*
 * Sets up throwaway crashmail and hpt installations for tests, runs the real programs on packets,
 * and reads back what they stored. Each tosser's constructor creates its directories and writes a
 * configuration naming them, so a run needs only that file and the scratch directory. Station puts
 * both tossers behind one interface: Toss writes a packet into the directory that the set-up
 * reads, TossAgain runs the matching tosser, and Stored parses the resulting message files. State
 * between runs lives on disk, so messages, logs and duplicate records can carry over from one toss
 * to the next.
 */
#include "tests/driver/tossers.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/ascii_case.h"

// Tries fixed directories and ignores PATH, so a program installed elsewhere counts as absent.
bool Have(const char* program) {
  for (const char* directory : {"/usr/bin/", "/usr/sbin/", "/usr/local/bin/", "/usr/local/sbin/"}) {
    if (access((std::string(directory) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool HaveCrashmail() {
  return Have("crashmail");
}

const char* HptPath() {
  const char* path = std::getenv("SKELDA_HPT");
  // Unset, empty and non-executable values all give nullptr. The pointer belongs to the
  // environment, so it must not be freed, nor kept across a change to the variable.
  return path != nullptr && *path != '\0' && access(path, X_OK) == 0 ? path : nullptr;
}

namespace {

// The offset must not lie past the end of bytes, or substr throws; ReadStoredMessage checks the
// size first. A field with no zero byte is kept at its full size, because find then returns npos.
std::string Field(const std::string& bytes, std::size_t offset, std::size_t size) {
  const std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

bool EndsWithMsg(const std::string& name) {
  // The size test comes first so that the pointer never falls before the start of the name.
  // "12.MSG" matches, and so does a bare ".msg".
  return name.size() >= 4 && StartsWithIgnoringCase(name.c_str() + name.size() - 4, 4, ".msg", 4);
}

}  // namespace

bool IsStoredMessageName(const std::string& name) {
  return EndsWithMsg(name);
}

bool ReadStoredMessage(const std::string& path, StoredMessage* message) {
  const std::string bytes = ReadFile(path);
  // Exactly 190 bytes is still a message, with an empty text; at 189 the function returns false
  // and leaves *message untouched.
  if (bytes.size() < 190) return false;
  *message = StoredMessage{Field(bytes, 0, 36), Field(bytes, 36, 36), Field(bytes, 72, 72),
                           bytes.substr(190), bytes.substr(0, 190)};
  message->text = message->text.substr(0, message->text.find('\0'));
  return true;
}

std::vector<StoredMessage> StoredMessages(const std::string& directory) {
  std::vector<StoredMessage> messages;
  // A message base that was never created reads as one without messages.
  if (!FileExists(directory)) return messages;
  for (const std::string& name : ListDirectory(directory)) {
    StoredMessage message;
    // A file with a matching name but too few bytes is skipped silently, so the result can be
    // shorter than the directory listing.
    if (EndsWithMsg(name) && ReadStoredMessage(directory + "/" + name, &message)) {
      messages.push_back(message);
    }
  }
  return messages;
}

Tosser::Tosser(const std::string& area, const std::string& nodeLines, const std::string& aka,
               const std::string& links) {
  for (const char* sub : {"inbound", "outbound", "tmp", "netmail", "bad", "area"}) {
    MakeDirectory(dir_ / sub);
  }
  std::string prefs = "SYSOP \"Test Sysop\"\n";
  prefs += "LOGFILE \"" + (dir_ / "log") + "\"\nLOGLEVEL 6\n";
  prefs += "DUPEFILE \"" + (dir_ / "dupes") + "\" 1000\nDUPEMODE BAD\nDEFAULTZONE 2\n";
  const std::pair<const char*, const char*> directories[] = {
      {"INBOUND", "inbound"},  {"OUTBOUND", "outbound"},  {"TEMPDIR", "tmp"},
      {"CREATEPKTDIR", "tmp"}, {"PACKETDIR", "outbound"},
  };
  for (const auto& [key, sub] : directories)
    prefs += std::string(key) + " \"" + (dir_ / sub) + "\"\n";
  prefs += "STATSFILE \"" + (dir_ / "stats") + "\"\n";
  prefs += "AKA " + aka + "\nDOMAIN \"FidoNet\"\n";
  // With no node lines, links goes unused too: the EXPORT line below is written under the same
  // condition.
  if (!nodeLines.empty()) prefs += nodeLines + "\n";  // nodes come before the areas naming them
  prefs += "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + (dir_ / "netmail") + "\"\n";
  prefs += "AREA \"BAD\" " + aka + " MSG \"" + (dir_ / "bad") + "\"\n";
  prefs += "AREA \"" + area + "\" " + aka + " MSG \"" + (dir_ / "area") + "\"\n";
  // Has to follow the echo area's AREA line directly, since EXPORT applies to the area declared
  // before it.
  if (!nodeLines.empty()) prefs += "EXPORT " + links + "\n";
  WriteFile(dir_ / "prefs", prefs);
}

std::string Tosser::TossInbound() {
  ToolRun run;
  run.args = {"SETTINGS", dir_ / "prefs", "TOSS"};
  run.directory = dir_.path();
  const ToolResult result = RunProgram("crashmail", run);
  // A failed expectation does not stop the function, so the caller still gets the output and log.
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // The log is read whole and is not cleared here between runs, so a later result can still
  // contain lines from an earlier toss.
  return result.out + (FileExists(dir_ / "log") ? ReadFile(dir_ / "log") : "");
}

std::string Tosser::Toss(const std::string& directory, bool secure) {
  ToolRun run;
  run.args = {"SETTINGS", dir_ / "prefs", "TOSSDIR", directory};
  // The inbound directory's security checks are waived by this extra word alone; the rest of the
  // command is the same either way.
  if (!secure) run.args.push_back("NOSECURITY");
  run.directory = dir_.path();
  const ToolResult result = RunProgram("crashmail", run);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  return result.out + (FileExists(dir_ / "log") ? ReadFile(dir_ / "log") : "");
}

std::vector<std::string> Tosser::BadPackets() const {
  std::vector<std::string> bad;
  for (const std::string& name : ListDirectory(dir_ / "inbound")) {
    // The match is case-sensitive and needs at least one character before the extension, so
    // "1.bad" counts and ".bad" does not.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".bad") bad.push_back(name);
  }
  return bad;
}

Hpt::Hpt(const std::string& area, const std::string& areaLinks, const std::string& extraLines) {
  // Only the parent msgb is made here, not the area directories under it; until those exist,
  // StoredMessages returns an empty list for them.
  for (const char* sub : {"in", "prot", "local", "out", "tmpin", "tmpout", "log", "dupes", "msgb"})
    MakeDirectory(dir_ / sub);
  const std::string w = dir_.path();
  std::string config = "name test node\nsysop Test Sysop\naddress 2:250/100\n";
  const std::pair<const char*, const char*> directories[] = {
      {"inbound", "in"},     {"protinbound", "prot"},     {"localinbound", "local"},
      {"outbound", "out"},   {"tempinbound", "tmpin"},    {"tempoutbound", "tmpout"},
      {"logfiledir", "log"}, {"dupehistorydir", "dupes"}, {"msgbasedir", "msgb"},
  };
  for (const auto& [key, sub] : directories)
    config += std::string(key) + " " + w + "/" + sub + "\n";
  config += "lockfile " + w + "/hpt.lck\nloglevels 0-9A-Z\nscreenloglevels 0\n\n";
  config += "link Point\naka 2:250/100.7\nouraka 2:250/100\n\n";
  config += "link Boss\naka 2:250/1\nouraka 2:250/100\n\n";
  config += "route normal 2:250/1 *\n" + extraLines + "\n";
  config += "netmailarea NETMAIL " + w + "/msgb/netmail -b msg\n";
  config += "badarea BAD " + w + "/msgb/bad -b msg\n";
  config += "dupearea DUPE " + w + "/msgb/dupe -b msg\n";
  config += "echoarea " + area + " " + w + "/msgb/area -b msg -a 2:250/100 -dupecheck move " +
            areaLinks + "\n";
  WriteFile(dir_ / "config", config);
}

std::string Hpt::Run(const std::vector<std::string>& words) {
  ToolRun run;
  run.args = {"-c", dir_ / "config"};
  run.args.insert(run.args.end(), words.begin(), words.end());
  run.directory = dir_.path();
  // Needs SKELDA_HPT to name a runnable hpt: HptPath() is asked again on each run and its result
  // is passed on as it is.
  const ToolResult result = RunProgram(HptPath(), run);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  return FileExists(dir_ / "log/hpt.log") ? ReadFile(dir_ / "log/hpt.log") : "";
}

// Indexed by the value of TosserSetUp, so a reordered enum needs the same reordering here.
const char* const kSetUpNames[TOSSER_SET_UPS] = {"crashmail in its own directory",
                                                 "crashmail with security", "hpt from LocalInbound",
                                                 "hpt from ProtInbound"};

// Fills exactly one of the two optionals, and setUp_ never changes afterwards. The other methods
// must therefore test crashmail() before dereferencing either one.
Station::Station(const std::string& area, TosserSetUp setUp) : setUp_(setUp) {
  if (crashmail()) {
    crashmail_.emplace(area, "NODE 2:250/100.7 \"\" \"\"\nNODE 2:250/1 \"\" \"\"", "2:250/100.0",
                       "2:250/100.7 2:250/1");
  } else {
    hpt_.emplace(area, "2:250/100.7 2:250/1");
  }
}

std::string Station::Inbound() const {
  if (crashmail()) {
    // own_ is a directory outside crashmail's configuration, so TossAgain has to name it on the
    // command line.
    return setUp_ == TosserSetUp::CrashmailInbound ? crashmail_->Path("inbound") : own_.path();
  }
  return hpt_->Path(setUp_ == TosserSetUp::HptLocalInbound ? "local" : "prot");
}

std::vector<std::string> Station::Directories() const {
  // For CrashmailInbound both entries are the same path, so a caller that walks the list sees that
  // directory twice.
  if (crashmail()) return {Inbound(), crashmail_->Path("inbound")};
  return {Inbound()};
}

std::vector<std::pair<const char*, std::string>> Station::Places() const {
  if (crashmail()) {
    return {{"area", crashmail_->Path("area")},
            {"netmail", crashmail_->Path("netmail")},
            {"bad", crashmail_->Path("bad")}};
  }
  return {{"area", hpt_->Path("msgb/area")},
          {"netmail", hpt_->Path("msgb/netmail")},
          {"bad", hpt_->Path("msgb/bad")},
          {"dupe", hpt_->Path("msgb/dupe")}};
}

std::vector<StoredMessage> Station::Stored(const char* place) const {
  for (const auto& [name, path] : Places()) {
    // Compares the characters, as == on two C strings would compare addresses. An unknown place,
    // such as "dupe" with crashmail, gives an empty list just as an empty area does.
    if (std::strcmp(name, place) == 0) return StoredMessages(path);
  }
  return {};
}

std::string Station::Toss(const std::string& name, const std::string& packet) {
  WriteFile(Inbound() + "/" + name, packet);
  return TossAgain();
}

std::string Station::TossAgain() {
  // The choice here must agree with Inbound(), or the tosser would run over a directory the packet
  // was not written to.
  if (!crashmail()) return hpt_->Run({"toss"});
  return setUp_ == TosserSetUp::CrashmailInbound ? crashmail_->TossInbound()
                                                 : crashmail_->Toss(own_.path());
}
