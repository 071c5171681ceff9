// The set-ups README.md and doc/tossers.md give for handing the packet to a
// tosser, cut out of them and tossed as they stand: only /var/spool/ftn moves into a scratch
// directory, and each tosser gets the few lines of its own it needs to run.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/driver/tossers.h"

namespace {

// Where the recipes stand: README.md the common ones, doc/tossers.md the
// others.
std::string Recipes() {
  return ReadFile(std::string(SKELDA_SOURCE_DIR) + "/README.md") + "\n" +
         ReadFile(std::string(SKELDA_SOURCE_DIR) + "/doc/tossers.md");
}

// The indented block that first follows the text after, its indent taken
// off; "" when there is none.
std::string BlockAfter(const std::string& after) {
  const std::string recipes = Recipes();
  const std::size_t at = recipes.find(after);
  if (at == std::string::npos) return "";
  std::istringstream lines(recipes.substr(at));
  std::string line, block;
  bool inBlock = false;
  while (std::getline(lines, line)) {
    const bool indented = line.rfind("    ", 0) == 0;
    if (indented) {
      inBlock = true;
      block += line.substr(4) + "\n";
    } else if (inBlock && !line.empty()) {
      break;
    } else if (inBlock) {
      block += "\n";
    }
  }
  while (block.size() > 1 && block[block.size() - 2] == '\n')
    block.pop_back();
  return block;
}

// The lines of block after the comment line heading, up to a blank line.
std::string Part(const std::string& block, const std::string& heading) {
  const std::size_t at = block.find(heading + "\n");
  if (at == std::string::npos) return "";
  const std::size_t start = at + heading.size() + 1;
  const std::size_t end = block.find("\n\n", start);
  return block.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// The recipe's spool moved to root.
std::string Relocated(const std::string& text, const std::string& root) {
  return ReplacedAll(text, "/var/spool/ftn", root);
}

// The spool a recipe names, in a scratch directory.
class Spool {
 public:
  Spool() {
    for (const char* sub : {"skelda", "inbound", "protinbound", "outbound", "tmp", "msg", "netmail",
                            "bad", "log", "dupes", "tmpin", "tmpout"})
      MakeDirectory(dir_ / sub);
  }
  std::string Path(const std::string& relative) const { return dir_ / relative; }
  std::string Root() const { return dir_.path(); }

  // crashmail's settings: its directories and AKA (unless the recipe names
  // one), the recipe, then its netmail and bad areas.
  std::string CrashmailPrefs(const std::string& recipe) const {
    std::string aka = "2:250/100.0";
    std::string prefs = "SYSOP \"Test Sysop\"\nLOGFILE \"" + Path("log/crashmail.log") +
                        "\"\nLOGLEVEL 3\nDUPEFILE \"" + Path("dupes/crashmail") +
                        "\" 1000\nDEFAULTZONE 2\n";
    prefs += "INBOUND \"" + Path("inbound") + "\"\nOUTBOUND \"" + Path("outbound") + "\"\n";
    prefs += "TEMPDIR \"" + Path("tmp") + "\"\nCREATEPKTDIR \"" + Path("tmp") + "\"\n";
    prefs += "PACKETDIR \"" + Path("outbound") + "\"\nSTATSFILE \"" + Path("stats") + "\"\n";
    // The recipe's own AKA, if it has one, goes first: DOMAIN names it.
    std::string rest = Relocated(recipe, Root());
    const std::size_t own = rest.rfind("AKA ", 0) == 0 ? 0 : rest.find("\nAKA ");
    if (own != std::string::npos) {
      const std::size_t start = own == 0 ? 0 : own + 1;
      const std::size_t end = rest.find('\n', start) + 1;
      aka = rest.substr(start + 4, end - start - 5);
      rest.erase(start, end - start);
    }
    prefs += "AKA " + aka + "\nDOMAIN \"FidoNet\"\n" + rest;
    prefs += "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + Path("netmail") + "\"\n";
    prefs += "AREA \"BAD\" " + aka + " MSG \"" + Path("bad") + "\"\n";
    WriteFile(Path("crashmail.prefs"), prefs);
    return Path("crashmail.prefs");
  }

  // hpt's configuration for the node 2:250/100: its directories and areas,
  // then the recipe.
  std::string HptConfig(const std::string& recipe) const {
    std::string config = "name test node\nsysop Test Sysop\naddress 2:250/100\n";
    config += "inbound " + Path("inbound") + "\noutbound " + Path("outbound") + "\n";
    config += "tempinbound " + Path("tmpin") + "\ntempoutbound " + Path("tmpout") + "\n";
    config += "logfiledir " + Path("log") + "\ndupehistorydir " + Path("dupes") + "\n";
    config += "msgbasedir " + Path("msg") + "\nlockfile " + Path("hpt.lck") + "\n";
    config += "loglevels 0-9A-Z\nscreenloglevels 0\n";
    config += "netmailarea NETMAIL " + Path("netmail") + " -b msg\n";
    config += "badarea BAD " + Path("bad") + " -b msg\n";
    config += "dupearea DUPE " + Path("msg/dupe") + " -b msg\n\n";
    config += Relocated(recipe, Root());
    WriteFile(Path("hpt.config"), config);
    return Path("hpt.config");
  }

  // Posts into the recipe's skelda directory, from the point 2:250/100.7
  // to the tosser at address, with the configuration lines given.
  ToolResult Post(const std::vector<std::string>& args, const std::string& lines = "",
                  const std::string& address = "2:250/100") const {
    sandbox_.WriteConfig("Address " + address + "\nAddressFrom 2:250/100.7\nPKTdir " +
                         Path("skelda") + "\nOrigin Point station (2:250/100.7)\n" + lines);
    return sandbox_.Post(args, "Hello from the recipe.\n");
  }

  // Moves what skelda wrote into the inbound, as a mailer would.
  void HandToInbound() const {
    for (const std::string& name : ListDirectory(Path("skelda")))
      std::rename(Path("skelda/" + name).c_str(), Path("inbound/" + name).c_str());
  }

  std::string Log(const std::string& name) const {
    return FileExists(Path("log/" + name)) ? ReadFile(Path("log/" + name)) : "";
  }

 private:
  ScratchDir dir_;
  mutable ToolSandbox sandbox_;
};

bool IsRegularFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether any file in directory (a message base) has piece in it.
bool AnyFileHolds(const std::string& directory, const std::string& piece) {
  for (const std::string& name : ListDirectory(directory)) {
    const std::string path = directory + "/" + name;
    if (IsRegularFile(path) && ReadFile(path).find(piece) != std::string::npos) return true;
  }
  return false;
}

// skelda's Password line against a link whose packet password is SECRET,
// and whether the tossers take the packet; both ignore the case.
struct PasswordCase {
  const char* what;
  const char* lines;
  bool tossed;
};
constexpr PasswordCase kPasswordCases[] = {
    {"the link's password", "Password SECRET\n", true},
    {"the password in other letters", "Password secret\n", true},
    {"a wrong password", "Password WRONG\n", false},
    {"no password", "", false},
};

// The message in a base under msg/, its packet gone from inbound; or
// nothing stored and the packet renamed with suffix.
void ExpectPasswordOutcome(const Spool& spool, const std::string& inbound, const PasswordCase& c,
                           const std::string& suffix, const std::string& log) {
  EXPECT_EQ(AnyFileHolds(spool.Path("msg"), "Hello from the recipe."), c.tossed) << c.what << "\n"
                                                                                 << log;
  const std::vector<std::string> left = ListDirectory(spool.Path(inbound));
  if (c.tossed) {
    EXPECT_TRUE(left.empty()) << c.what;
  } else {
    ASSERT_EQ(left.size(), 1u) << c.what;
    EXPECT_EQ(left[0].substr(left[0].size() - suffix.size()), suffix) << c.what;
  }
}

ToolResult RunCrashmail(const std::string& prefs, const std::vector<std::string>& words) {
  ToolRun run;
  run.args = {"SETTINGS", prefs};
  run.args.insert(run.args.end(), words.begin(), words.end());
  return RunProgram("crashmail", run);
}

// The words of a command line in a recipe after the program's name.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  if (!words.empty()) words.erase(words.begin());
  return words;
}

TEST(Recipes, CrashmailTossesADirectoryOfItsOwn) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  const std::string command = BlockAfter("**crashmail, tossing a directory of its own.**");
  ASSERT_EQ(command.rfind("crashmail TOSSDIR ", 0), 0u) << command;
  Spool spool;
  MakeDirectory(spool.Path("msg/local.chat"));
  const std::string prefs = spool.CrashmailPrefs("AREA \"LOCAL.CHAT\" 2:250/100.0 MSG \"" +
                                                 spool.Path("msg/local.chat") + "\"\n");
  ASSERT_EQ(spool.Post({"LOCAL.CHAT", "Joe Point", "All", "Own directory"}).status, 0);
  const ToolResult tossed = RunCrashmail(prefs, Words(Relocated(command, spool.Root())));
  EXPECT_EQ(tossed.status, 0) << tossed.out;
  EXPECT_EQ(StoredMessages(spool.Path("msg/local.chat")).size(), 1u) << tossed.out;
  EXPECT_TRUE(ListDirectory(spool.Path("skelda")).empty()) << tossed.out;
}

TEST(Recipes, CrashmailWithSecurityTakesOnlyTheLinksPassword) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  const std::string recipe = BlockAfter("**crashmail, security on (its inbound).**");
  ASSERT_NE(recipe.find("NODE 2:250/100.7 \"\" \"SECRET\""), std::string::npos) << recipe;
  for (const PasswordCase& c : kPasswordCases) {
    Spool spool;
    const std::string prefs = spool.CrashmailPrefs(recipe);
    ASSERT_EQ(spool.Post({"LOCAL.CHAT", "Joe Point", "All", "Secure"}, c.lines).status, 0);
    spool.HandToInbound();
    const ToolResult tossed = RunCrashmail(prefs, {"TOSS"});
    EXPECT_EQ(tossed.status, 0) << tossed.out;
    // A JAM area: the text is in its data file.
    ExpectPasswordOutcome(spool, "inbound", c, ".bad", tossed.out);
    if (!c.tossed) {
      EXPECT_NE(spool.Log("crashmail.log").find("Wrong password"), std::string::npos) << c.what;
    }
  }

  // Without the NODE and EXPORT lines the sender is nobody crashmail knows.
  std::string unknown;
  std::istringstream lines(recipe);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("NODE ", 0) != 0 && line.rfind("EXPORT ", 0) != 0) unknown += line + "\n";
  }
  Spool spool;
  const std::string prefs = spool.CrashmailPrefs(unknown);
  ASSERT_EQ(spool.Post({"LOCAL.CHAT", "Joe Point", "All", "Unknown"}).status, 0);
  spool.HandToInbound();
  const ToolResult tossed = RunCrashmail(prefs, {"TOSS"});
  EXPECT_EQ(StoredMessages(spool.Path("bad")).size(), 1u) << tossed.out;
}

TEST(Recipes, APointsCrashmailSendsEchomailAndNetmailToItsBoss) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  const std::string block = BlockAfter("**A point sending to its boss over binkd.**");
  const std::string recipe = Part(block, "# the point's crashmail");
  ASSERT_NE(recipe.find("ROUTE "), std::string::npos) << block;
  // The command line that ends the recipe, up to binkd.
  const std::size_t command = block.find("crashmail TOSSDIR ");
  ASSERT_NE(command, std::string::npos) << block;
  const std::string toss = block.substr(command, block.find(" &&", command) - command);
  for (const bool routed : {true, false}) {
    Spool spool;
    MakeDirectory(spool.Path("msg/local.chat"));
    std::string lines = recipe;
    if (!routed)
      lines.erase(lines.find("ROUTE "),
                  lines.find('\n', lines.find("ROUTE ")) + 1 - lines.find("ROUTE "));
    const std::string prefs = spool.CrashmailPrefs(lines);
    // To the point's own tosser.
    const std::string own = "2:250/100.7";
    ASSERT_EQ(spool.Post({"LOCAL.CHAT", "Joe Point", "All", "Echo"}, "", own).status, 0);
    ASSERT_EQ(spool.Post({"-n", "2:5020/1", "Joe Point", "Joe", "Netmail"}, "", own).status, 0);
    ASSERT_EQ(spool.Post({"-n", "2:250/100", "Joe Point", "AreaFix", "Secret"}, "", own).status, 0);
    const ToolResult tossed = RunCrashmail(prefs, Words(Relocated(toss, spool.Root())));
    EXPECT_EQ(tossed.status, 0) << tossed.out;
    // What the outbound holds for the boss: packets and flow files.
    std::string packets;
    for (const std::string& name : ListDirectory(spool.Path("outbound")))
      packets += ReadFile(spool.Path("outbound/" + name));
    if (routed) {
      EXPECT_TRUE(StoredMessages(spool.Path("bad")).empty()) << tossed.out;
      EXPECT_NE(packets.find("AREA:LOCAL.CHAT\r"), std::string::npos) << tossed.out;
      EXPECT_NE(packets.find("Netmail"), std::string::npos) << tossed.out;
      EXPECT_NE(packets.find("Secret"), std::string::npos) << tossed.out;
    } else {
      EXPECT_EQ(StoredMessages(spool.Path("bad")).size(), 2u) << tossed.out;
      EXPECT_NE(tossed.out.find("No routing configured"), std::string::npos) << tossed.out;
    }
  }
}

class HptRecipe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (HptPath() == nullptr) {
      GTEST_SKIP() << "no hpt: SKELDA_HPT names none (scripts/test and .ci/run build it from "
                      "third_party/husky)";
    }
    recipe_ = BlockAfter("**hpt.**");
    ASSERT_NE(recipe_.find("LocalInbound "), std::string::npos) << recipe_;
  }
  static std::string Toss(const std::string& config) {
    ToolRun run;
    run.args = {"-c", config, "toss"};
    const ToolResult result = RunProgram(HptPath(), run);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return result.out;
  }
  std::string recipe_;
};

TEST_F(HptRecipe, LocalInboundTakesTheLinksEchomail) {
  Spool spool;
  const std::string config = spool.HptConfig(recipe_);
  ASSERT_EQ(spool.Post({"LOCAL.CHAT", "Joe Point", "All", "Local"}).status, 0);
  Toss(config);
  // A Squish area: the text is in its data file.
  EXPECT_TRUE(FileExists(spool.Path("msg/local.chat.sqd"))) << spool.Log("hpt.log");
  EXPECT_TRUE(AnyFileHolds(spool.Path("msg"), "Hello from the recipe.")) << spool.Log("hpt.log");
  EXPECT_TRUE(StoredMessages(spool.Path("bad")).empty()) << spool.Log("hpt.log");
  EXPECT_TRUE(ListDirectory(spool.Path("skelda")).empty()) << spool.Log("hpt.log");
}

TEST_F(HptRecipe, LocalInboundFilesAnUnlinkedSendersEchomailInBad) {
  Spool spool;
  std::string unlinked = recipe_;
  unlinked.replace(unlinked.find(" 2:250/100.7\n", unlinked.find("EchoArea ")), 13, "\n");
  const std::string config = spool.HptConfig(unlinked);
  ASSERT_EQ(spool.Post({"LOCAL.CHAT", "Joe Point", "All", "Local"}).status, 0);
  Toss(config);
  EXPECT_EQ(StoredMessages(spool.Path("bad")).size(), 1u) << spool.Log("hpt.log");
  EXPECT_NE(spool.Log("hpt.log").find("Sender not active for this area"), std::string::npos)
      << spool.Log("hpt.log");
}

TEST_F(HptRecipe, ProtInboundTakesOnlyTheLinksPassword) {
  // The protected inbound of the same set-up, the password in the Link block.
  std::string protectedRecipe = recipe_;
  protectedRecipe = Replaced(protectedRecipe, "LocalInbound ", "ProtInbound ");
  const std::size_t aka = protectedRecipe.find('\n', protectedRecipe.find("Aka "));
  protectedRecipe.insert(aka + 1, "Password SECRET\n");
  for (const PasswordCase& c : kPasswordCases) {
    Spool spool;
    const std::string config = spool.HptConfig(protectedRecipe);
    ASSERT_EQ(spool.Post({"LOCAL.CHAT", "Joe Point", "All", "Protected"}, c.lines).status, 0);
    Toss(config);
    ExpectPasswordOutcome(spool, "skelda", c, ".sec", spool.Log("hpt.log"));
  }
}

// The recipe's lines but those that start with one of keys, which the
// scratch set-up gives itself.
std::string Without(const std::string& lines, const std::vector<std::string>& keys) {
  std::string kept;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    bool dropped = false;
    for (const std::string& key : keys)
      dropped = dropped || line.rfind(key, 0) == 0;
    if (!dropped) kept += line + "\n";
  }
  return kept;
}

// "Sending a file": each tosser's lines and skelda's, and the file listed in
// the uplink's flow file where it holds the file's bytes.
TEST(Recipes, AnAttachedFileIsListedForTheUplink) {
  const std::string crashmailBlock = BlockAfter("**crashmail** routes the netmail, moves the file");
  const std::string hptBlock = BlockAfter("**hpt** stores the netmail when it tosses");
  ASSERT_NE(crashmailBlock.find("FILEATTACH \"2:250/1\""), std::string::npos) << crashmailBlock;
  ASSERT_NE(hptBlock.find("routeFile normal 2:250/1 *"), std::string::npos) << hptBlock;
  for (const bool hpt : {false, true}) {
    if (hpt && HptPath() == nullptr) continue;
    if (!hpt && !HaveCrashmail()) continue;
    const std::string& block = hpt ? hptBlock : crashmailBlock;
    const std::size_t skeldaAt = block.find("# skelda");
    const std::string skeldaLines =
        Without(Relocated(block.substr(block.find('\n', skeldaAt) + 1), "/S"), {"PKTdir "});
    Spool spool;
    const std::string tosserLines =
        Without(Part(block, hpt ? "# hpt" : "# crashmail"), {"INBOUND ", "Inbound "});
    WriteFile(spool.Path("weekly.zip"), std::string("PK\x03\x04\x00\rweek", 10));
    const ToolResult posted = spool.Post(
        {"-n", "2:250/1", "--attach", "Joe Point", "Uplink Sysop", spool.Path("weekly.zip")},
        ReplacedAll(skeldaLines, "/S", spool.Root()), "2:250/100");
    ASSERT_EQ(posted.status, 0) << posted.out << posted.err;
    std::string log;
    if (hpt) {
      const std::string config = spool.HptConfig(tosserLines);
      for (const char* word : {"toss", "pack"}) {
        ToolRun run;
        run.args = {"-c", config, word};
        EXPECT_EQ(RunProgram(HptPath(), run).status, 0);
      }
      log = spool.Log("hpt.log");
    } else {
      const std::string prefs = spool.CrashmailPrefs(tosserLines);
      const std::size_t command = crashmailBlock.find("tossed with ");
      const std::string toss =
          crashmailBlock.substr(command + 12, crashmailBlock.find('\n', command) - command - 12);
      const ToolResult tossed = RunCrashmail(prefs, Words(Relocated(toss, spool.Root())));
      EXPECT_EQ(tossed.status, 0);
      log = tossed.out;
    }
    std::string listed;
    for (const std::string& name : ListDirectory(spool.Path("outbound"))) {
      if (name.size() == 12 && name.substr(0, 9) == "00fa0001." && name.substr(10) == "lo") {
        listed = ReadFile(spool.Path("outbound/" + name));
      }
    }
    ASSERT_EQ(listed.rfind('^', 0), 0u) << (hpt ? "hpt" : "crashmail") << ": no flow file\n" << log;
    EXPECT_EQ(ReadFile(listed.substr(1, listed.size() - 2)),
              std::string("PK\x03\x04\x00\rweek", 10))
        << listed;
  }
}

}  // namespace
