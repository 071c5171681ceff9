// Shared helpers for the tests: byte strings written out by hand, scratch
// directories, and running the real binary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/text_input.h"

// Bytes from hex pairs, blanks ignored: Hex("41 0d 0a") is "A\r\n".
std::string Hex(const std::string& pairs);

// The bytes as hex pairs, for readable failure messages.
std::string ToHex(const std::string& bytes);

// Whether text has the shape: "*" stands for any run of characters, "?" for
// any one, "#" for an upper-case hex digit, "~" for a decimal digit; every
// other character for itself.
bool MatchesShape(const std::string& text, const std::string& shape);

// text with its first from replaced by to (from must be there).
std::string Replaced(std::string text, const std::string& from, const std::string& to);
// text with every from replaced by to.
std::string ReplacedAll(std::string text, const std::string& from, const std::string& to);

// A scratch directory, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);

// A configuration of base's lines and then extra's, where a line of base
// whose key an extra line gives again becomes a comment: the line numbers
// stay, and no key is given twice (which a post warns about).
std::string ConfigWithLines(const std::string& base, const std::string& extra);

// A text stream over the given bytes, read from a scratch file.
class TextFixture {
 public:
  explicit TextFixture(const std::string& bytes);
  bool opened() const { return opened_; }
  TextStream stream;

 private:
  ScratchDir dir_;
  bool opened_ = false;
};
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Makes a directory, or finds it there already.
void MakeDirectory(const std::string& path);
// Names in directory, sorted, "." and ".." left out.
std::vector<std::string> ListDirectory(const std::string& path);

// The message the driver would print for the failure the code under test
// noted, with its line end ("" for none); forgets it, for the next case.
std::string TakeNotedMessage();

struct ToolResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct ToolRun {
  std::vector<std::string> args;  // after the program's own word
  std::string stdinPath = "/dev/null";
  int stdinFd = -1;                      // used instead of stdinPath when set
  std::string directory;                 // working directory; the current one when empty
  std::vector<std::string> wrapper;      // e.g. {"prlimit", "--fsize=100", "--"}
  std::vector<int> ignoredSignals;       // ignored when the program starts, as by nohup
  bool stdoutClosed = false;             // standard output a pipe nobody reads, as in "| true"
  std::vector<std::string> environment;  // "NAME=value" added to the program's
  std::string fault;  // a fault the preloaded fault library injects (fault_shim.cpp)
};

// A run with these arguments and nothing else changed.
ToolRun RunWithArgs(std::vector<std::string> args);

// Runs program (with argv[0] set to program) and waits for it.
ToolResult RunProgram(const std::string& program, const ToolRun& run);
// Starts program and returns at once; WaitProgram collects its result.
int StartProgram(const std::string& program, const ToolRun& run);
ToolResult WaitProgram(int pid);

// Starts every run at once, then waits for them all.
std::vector<ToolResult> RunPrograms(const std::string& program, const std::vector<ToolRun>& runs);

// A directory with a copy of the freshly built binary, so that its
// configuration can be written beside it: <dir>/bin/skelda and
// <dir>/bin/skelda.CFG, and a packet directory <dir>/out/. Runs of its
// binary keep their shared MSGID states in <dir>/state/ (SKELDA_STATE_DIR)
// unless the run's environment names another; it holds the standard
// AddressFrom's state, empty (no serial issued yet), so that a post begins
// no new counter.
class ToolSandbox {
 public:
  ToolSandbox();
  std::string Binary() const { return dir_ / "bin/skelda"; }
  std::string ConfigPath() const { return dir_ / "bin/skelda.CFG"; }
  std::string OutDir() const { return dir_ / "out"; }
  std::string Path(const std::string& relative) const { return dir_ / relative; }
  // The shared MSGID state of the standard configuration's AddressFrom.
  std::string StatePath() const { return dir_ / "state/2_250_100_7.msgid"; }
  // A complete configuration with the given extra lines and PKTdir out/.
  void WriteConfig(const std::string& text);
  void WriteStandardConfig(const std::string& extraLines = "");
  // Writes body to a file and runs the binary with it as standard input.
  ToolResult Post(const std::vector<std::string>& args, const std::string& body = "");
  // The same post, to be run later (e.g. several at once).
  ToolRun PostRun(const std::vector<std::string>& args, const std::string& body = "");
  // The .PKT files in out/.
  std::vector<std::string> Packets() const;

 private:
  ScratchDir dir_;
  int bodies_ = 0;
};

// What packets the tests read back look like.
std::uint32_t Now();

// A packet file of one message taken apart along its documented layout.
struct Packet {
  std::string header;         // 58 bytes
  std::string messageHeader;  // 34 bytes
  std::string to, from, subject, text;
  std::string end;  // what follows the text's zero byte
};
Packet ParsePacket(const std::string& bytes);

// The little-endian word at offset.
unsigned Word(const std::string& bytes, std::size_t offset);

// "%08X.PKT": the packet name for a calendar time.
std::string PacketName(std::uint32_t time);

// A MSGID serial state as the tool writes it: eight hex digits, a line feed.
std::string SerialStateText(std::uint32_t serial);

// The MSGID serial of a message text from origin: eight lower-case hex digits.
std::uint32_t MsgidSerial(const std::string& text, const std::string& origin = "2:250/100.7");

inline const char* kBuiltBinary = SKELDA_BINARY;
inline const char* kBuiltViewer = SKELDA_VIEW_BINARY;
inline const char* kFaultsLibrary = SKELDA_FAULTS_LIBRARY;
inline const char* kAllocFaultsLibrary = SKELDA_ALLOC_FAULTS_LIBRARY;

// Every character set name `iconv -l` lists; empty where it lists none.
std::vector<std::string> IconvNames();

// A post whose body comes through a pipe the test holds, started and
// waited for until its temporary packet stands: it is then reading the body.
struct PipedPost {
  int child = -1;
  int bodyWriter = -1;  // the pipe's end the test writes the body into and closes
};
PipedPost StartPipedPost(const ToolSandbox& sandbox, const std::vector<std::string>& args,
                         bool nonBlocking = false);

// A program on a terminal of its own, as at a user's keyboard: standard
// input, output and error are the terminal, and what is typed goes through
// its line discipline (and readline, for a shell).
class Terminal {
 public:
  // Starts argv[0] (found in PATH) in directory, with TERM=dumb and PS1="$ ".
  Terminal(const std::string& directory, const std::vector<std::string>& argv,
           const std::vector<std::string>& environment = {});
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  bool started() const { return pid_ > 0; }

  // For a shell: waits for its prompt, so that readline (not the terminal's
  // own line editing) takes the keys; types them; then reads what the
  // terminal shows up to and including marker (at most ten seconds each).
  std::string Type(const std::string& keys, const std::string& marker);
  // Types keys as they are.
  void Send(const std::string& keys);
  // Reads what the terminal shows until the program ends; its exit status.
  int Finish(std::string* shown);

 private:
  std::string Read(const std::string& marker);
  std::string pending_;
  int terminal_ = -1;
  int pid_ = -1;
};

// What standard error holds after a failed run: the message standard
// output ends with, after "skelda: ", then the reason lines given.
std::string FailureErr(const ToolResult& result, const std::string& reasons = "");

// What is in the sandbox's packet directory but the MSGID state file.
std::vector<std::string> Leftovers(const ToolSandbox& sandbox);
