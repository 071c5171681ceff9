/*
 * Sets up scratch files, child processes and terminals for the tests, and takes apart what the
 * tool leaves behind. A sandbox copies the binary into a scratch directory; a run goes through
 * StartProgram, which forks with the output sent to capture files, and WaitProgram, which reaps
 * the child and reads those files back. The two share a map from pid to capture paths, so the
 * process that starts a child must also wait for it. Packet helpers then cut the written bytes
 * into fields to compare.
 */
#include "support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "support/failure.h"

std::string Hex(const std::string& pairs) {
  std::string bytes;
  // Holds the first digit of a pair until the second comes; -1 means none is waiting. For "41" it
  // is 4, and then 4 * 16 + 1 gives 0x41.
  int high = -1;
  for (char c : pairs) {
    if (c == ' ' || c == '\n') continue;
    const int value =
        std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (value < 0 || value > 15) throw std::invalid_argument("not a hex digit");
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + value));
      high = -1;
    }
  }
  // A digit still waiting here has no partner and would otherwise be dropped unnoticed.
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  std::string text;
  // Two digits, a blank and the terminating zero fill the four bytes exactly.
  char pair[4];
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x ", b);
    text += pair;
  }
  return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // When from is absent, find gives npos and replace throws std::out_of_range, so a test cannot go
  // on with unchanged text.
  text.replace(text.find(from), from.size(), to);
  return text;
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a to that contains from is not replaced again:
  // "a" to "aa" turns "aba" into "aabaa". from must not be empty, as an empty string is found at
  // every position.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool MatchesShape(const std::string& text, const std::string& shape) {
  // The match covers the whole text: once the shape is used up, the text must be too.
  if (shape.empty()) return text.empty();
  const char c = shape[0];
  if (c == '*') {
    // Tries each length the star may cover, from nothing to the whole rest, so a final star also
    // matches an empty remainder. For "a*c" on "abbc" the star succeeds at skip 2.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (MatchesShape(text.substr(skip), shape.substr(1))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  const char t = text[0];
  // The last alternative applies to the special signs as well: a "#" or "~" in the shape also
  // matches that same character in the text.
  const bool one =
      c == '?' ||
      (c == '#' && (std::isdigit(static_cast<unsigned char>(t)) || (t >= 'A' && t <= 'F'))) ||
      (c == '~' && std::isdigit(static_cast<unsigned char>(t))) || c == t;
  return one && MatchesShape(text.substr(1), shape.substr(1));
}

namespace {

void RemoveTree(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link is unlinked itself and what it points to
  // stays.
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    // A test may have taken away the directory's permissions, and without them its entries can be
    // neither listed nor removed.
    chmod(path.c_str(), 0700);
    for (const std::string& name : ListDirectory(path))
      RemoveTree(path + "/" + name);
    // rmdir takes only an empty directory, so the entries have to go first.
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/skelda-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern is the real path only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  RemoveTree(path_);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

namespace {

// The first word in lower case, so "PKTdir a" and "pktdir b" share a key. A line without blanks is
// its own key, and one that starts with a blank has an empty key.
std::string FoldedKey(const std::string& line) {
  std::string key = line.substr(0, line.find_first_of(" \t"));
  for (char& c : key)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  // A final line feed adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", "" and
  // "b".
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace

std::string ConfigWithLines(const std::string& base, const std::string& extra) {
  std::vector<std::string> given;
  for (const std::string& line : Lines(extra)) {
    const std::string key = FoldedKey(line);
    // An attr line in extra does not displace those of base, so both stay. Comment signs are kept
    // out too, or a comment in extra would mark base's comments as repeated.
    if (!key.empty() && key != "attr" && key[0] != '#' && key[0] != ';') given.push_back(key);
  }
  std::string text;
  for (const std::string& line : Lines(base)) {
    const bool repeated = std::find(given.begin(), given.end(), FoldedKey(line)) != given.end();
    text += (repeated ? "# (given again below) " + line : line) + "\n";
  }
  return text + extra;
}

TextFixture::TextFixture(const std::string& bytes) {
  // The file must be complete before the stream opens it. dir_ is declared after stream and so is
  // destroyed first, which removes the file by name while the stream object still exists.
  WriteFile(dir_ / "text", bytes);
  opened_ = OpenTextFile(stream, (dir_ / "text").c_str());
}

std::string ReadFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot read " + path);
  std::string bytes;
  char block[65536];
  std::size_t count;
  // Appending by count keeps zero bytes, which end the fields of a packet.
  while ((count = std::fread(block, 1, sizeof block, file)) > 0)
    bytes.append(block, count);
  std::fclose(file);
  return bytes;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // With lstat a symbolic link counts as existing even when its target is gone.
  return lstat(path.c_str(), &info) == 0;
}

void MakeDirectory(const std::string& path) {
  struct stat info {};
  if (mkdir(path.c_str(), 0755) == 0) return;
  // A sandbox's state directory is there from the start.
  if (errno == EEXIST && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
  throw std::runtime_error("cannot make " + path);
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  // A directory that cannot be opened looks like an empty one to the caller.
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TakeNotedMessage() {
  const NotedFailure& noted = RunFailure();
  // The text is made before the reset, because noted may refer to the very record that the reset
  // clears.
  const std::string message = noted.failure == Failure::None ? "" : FailureMessage(noted) + "\n";
  ResetRunFailure();
  return message;
}

namespace {

// A test that feeds a program that has died must see EPIPE and report it,
// not die itself.
const bool kIgnoringBrokenPipes = [] {
  ::signal(SIGPIPE, SIG_IGN);
  // The value carries nothing; initialising the constant is what runs the signal call.
  return true;
}();

// Where started programs' output is captured, a pair of files per child.
// The directory is shared with every process forked after it was made (the
// differential tester's workers), and a pid comes round again within a long
// campaign, so a capture is named by the process that starts the child,
// created exclusively before the fork, and found by this process's own
// record of its children, never by the child's pid alone.
const ScratchDir& CaptureDir() {
  static const ScratchDir dir;
  return dir;
}

struct Capture {
  std::string out;
  std::string err;
};

std::map<pid_t, Capture>& Captures() {
  static std::map<pid_t, Capture> captures;
  return captures;
}

// A new capture file of its own, open for writing (close-on-exec, so that
// the children started after this one do not hold it); -1 when it fails.
int NewCaptureFile(const char* stream, std::string* path) {
  std::string pattern = CaptureDir() / (std::string(stream) + ".XXXXXX");
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  // The path is handed over only on success, after mkostemp has filled in the X's.
  if (fd >= 0) *path = pattern;
  return fd;
}

}  // namespace

ToolRun RunWithArgs(std::vector<std::string> args) {
  ToolRun run;
  run.args = std::move(args);
  return run;
}

// Argument and environment strings are built before the fork, so the child only has to point at
// them. Failures in the parent throw; in the child they show as exit status 126 for the set-up and
// 127 for a failed exec.
int StartProgram(const std::string& program, const ToolRun& run) {
  // With a wrapper, argv[0] is the wrapper's own word and program becomes one of its arguments;
  // execvp looks up a name without a slash in PATH.
  std::vector<std::string> words = run.wrapper;
  words.push_back(program);
  words.insert(words.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  // These pointers lead into words, which must not change from here until the exec.
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  CaptureDir();

  std::vector<std::string> environment = run.environment;
  // A sandbox's binary keeps the serial states posts share in the sandbox,
  // not in the installation's directory, unless the run names another.
  const std::string sandboxed = "/bin/skelda";
  const bool named = std::any_of(environment.begin(), environment.end(), [](const std::string& e) {
    return e.rfind("SKELDA_STATE_DIR=", 0) == 0;
  });
  // The path must have something in front of the suffix: "/tmp/x/bin/skelda" is cut to "/tmp/x"
  // and gives "/tmp/x/state".
  if (!named && program.size() > sandboxed.size() &&
      program.compare(program.size() - sandboxed.size(), sandboxed.size(), sandboxed) == 0) {
    environment.push_back(
        "SKELDA_STATE_DIR=" + program.substr(0, program.size() - sandboxed.size()) + "/state");
  }
  if (!run.fault.empty()) {
    // The whole fault text is passed on, prefix included. The preload is set for whatever is
    // executed first, so a wrapper gets it too.
    const bool allocation = run.fault.rfind("alloc:", 0) == 0;
    environment.push_back(std::string("LD_PRELOAD=") +
                          (allocation ? kAllocFaultsLibrary : kFaultsLibrary));
    environment.push_back("SKELDA_TEST_FAULT=" + run.fault);
    // The sanitizers' runtime wants to come first; the fault library may not.
    environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }

  Capture capture;
  const int captureOut = NewCaptureFile("stdout", &capture.out);
  const int captureErr = NewCaptureFile("stderr", &capture.err);
  if (captureOut < 0 || captureErr < 0) throw std::runtime_error("cannot make capture files");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = run.stdinFd >= 0 ? run.stdinFd : open(run.stdinPath.c_str(), O_RDONLY);
    int out = captureOut;
    const int err = captureErr;
    // _exit skips the static destructors copied from the parent; running them would delete the
    // capture directory the parent still uses.
    if (in < 0) _exit(126);
    if (run.stdoutClosed) {
      int pipe_ends[2];
      if (pipe(pipe_ends) != 0) _exit(126);
      // The child alone holds this pipe, so once the read end is closed, writing to standard
      // output finds no reader. The capture file for it then stays empty.
      close(pipe_ends[0]);
      out = pipe_ends[1];
    }
    // Copies made by dup2 lack the close-on-exec flag, so the program keeps its three streams
    // while the original capture descriptors close at the exec.
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // This comes after stdinPath was opened, so a relative stdinPath counts from the test's
    // directory, but a relative program path from the new one.
    if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(126);
    // What the test process itself holds back or ignores is not the program's.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
      ::signal(signal, SIG_DFL);
    // Set after the defaults, so that a signal in both lists ends up ignored. Ignoring outlasts an
    // exec, unlike a handler.
    for (int signal : run.ignoredSignals)
      ::signal(signal, SIG_IGN);
    // putenv keeps the pointer instead of copying, so environment must live until the exec. A
    // later entry replaces an earlier one of the same name.
    for (std::string& setting : environment)
      putenv(setting.data());
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent needs only the paths, as WaitProgram opens the files again by name.
  close(captureOut);
  close(captureErr);
  Captures()[child] = capture;
  return child;
}

ToolResult WaitProgram(int pid) {
  int status = 0;
  // Interrupted waits are waited again; no such child (ECHILD) ends it.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = 0x7F00;  // as an exit status of 127
      break;
    }
  }
  ToolResult result;
  // A program ended by SIGTERM, signal 15, gives 143, as a shell would report it.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const auto found = Captures().find(pid);
  // A pid with no record, such as one already waited for, gives a status with empty output.
  if (found == Captures().end()) return result;
  // The pairs hold pointers, so the loop fills result itself. The paths belong to the map entry,
  // which may be erased only afterwards.
  for (auto [path, text] :
       {std::pair{&found->second.out, &result.out}, std::pair{&found->second.err, &result.err}}) {
    *text = ReadFile(*path);
    unlink(path->c_str());
  }
  Captures().erase(found);
  return result;
}

std::vector<ToolResult> RunPrograms(const std::string& program, const std::vector<ToolRun>& runs) {
  std::vector<int> children;
  // All runs start before the first wait, and results keep the order of runs. As output goes to
  // files, a later child does not block on a full pipe while an earlier one is awaited.
  for (const ToolRun& run : runs)
    children.push_back(StartProgram(program, run));
  std::vector<ToolResult> results;
  for (int child : children)
    results.push_back(WaitProgram(child));
  return results;
}

ToolResult RunProgram(const std::string& program, const ToolRun& run) {
  return RunPrograms(program, {run}).front();
}

ToolSandbox::ToolSandbox() {
  MakeDirectory(dir_ / "bin");
  MakeDirectory(OutDir());
  // The state directory as an installation has it, with the standard
  // address's counter begun (no serial issued yet): a post makes no state
  // directory, and says when it begins a counter.
  MakeDirectory(dir_ / "state");
  WriteFile(StatePath(), "");
  // The umask trims the mode given to mkdir but not that given to chmod. The set-group-ID bit
  // makes new files in the directory take its group.
  chmod((dir_ / "state").c_str(), 02770);
  chmod(StatePath().c_str(), 0660);
  WriteFile(Binary(), ReadFile(kBuiltBinary));
  chmod(Binary().c_str(), 0755);
}

void ToolSandbox::WriteConfig(const std::string& text) {
  WriteFile(ConfigPath(), text);
}

void ToolSandbox::WriteStandardConfig(const std::string& extraLines) {
  WriteConfig(
      ConfigWithLines("Address 2:250/100\n"
                      "AddressFrom 2:250/100.7\n"
                      "PKTdir " +
                          OutDir() +
                          "\n"
                          "Origin Skelda test station (2:250/100.7)\n",
                      extraLines));
}

ToolRun ToolSandbox::PostRun(const std::vector<std::string>& args, const std::string& body) {
  // Numbered names keep the bodies apart, so runs prepared together can start together without
  // overwriting each other's input.
  const std::string bodyPath = dir_ / ("body." + std::to_string(bodies_++));
  WriteFile(bodyPath, body);
  ToolRun run;
  run.args = args;
  run.stdinPath = bodyPath;
  return run;
}

ToolResult ToolSandbox::Post(const std::vector<std::string>& args, const std::string& body) {
  return RunProgram(Binary(), PostRun(args, body));
}

std::vector<std::string> ToolSandbox::Packets() const {
  std::vector<std::string> packets;
  for (const std::string& name : ListDirectory(OutDir())) {
    // The ending must be in upper case and have a name in front of it.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".PKT") packets.push_back(name);
  }
  return packets;
}

std::uint32_t Now() {
  return static_cast<std::uint32_t>(std::time(nullptr));
}

namespace {

// Moves at past the zero, so that successive calls read successive fields: from 0 in "ab\0c\0" it
// returns "ab" and leaves at at 3.
std::string TakeZeroTerminated(const std::string& bytes, std::size_t& at) {
  const std::size_t zero = bytes.find('\0', at);
  if (zero == std::string::npos) throw std::runtime_error("no terminating zero");
  std::string field = bytes.substr(at, zero - at);
  at = zero + 1;
  return field;
}

}  // namespace

Packet ParsePacket(const std::string& bytes) {
  Packet packet;
  packet.header = bytes.substr(0, 58);
  packet.messageHeader = bytes.substr(58, 34);
  // The two headers take 58 + 34 = 92 bytes. The four fields follow in this order, each starting
  // where the one before ended, so the calls cannot be rearranged. Input shorter than 58 bytes
  // makes substr throw.
  std::size_t at = 92;
  packet.to = TakeZeroTerminated(bytes, at);
  packet.from = TakeZeroTerminated(bytes, at);
  packet.subject = TakeZeroTerminated(bytes, at);
  packet.text = TakeZeroTerminated(bytes, at);
  packet.end = bytes.substr(at);
  return packet;
}

unsigned Word(const std::string& bytes, std::size_t offset) {
  // The casts keep bytes from 0x80 up from turning negative and setting the high bits. The bytes
  // 34 12 give 0x1234; offset + 1 must lie within the string.
  return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1])
                                                         << 8;
}

std::string PacketName(std::uint32_t time) {
  char name[16];
  std::snprintf(name, sizeof name, "%08X.PKT", time);
  return name;
}

std::string SerialStateText(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x\n", serial);
  return text;
}

std::uint32_t MsgidSerial(const std::string& text, const std::string& origin) {
  const std::string line = "\x01MSGID: " + origin + " ";
  const std::size_t at = text.find(line);
  if (at == std::string::npos) throw std::runtime_error("no MSGID line");
  // Eight digits and the carriage return that ends the line. The first character that is not a
  // lower-case hex digit must stand at index 8, so short and upper-case serials are refused.
  const std::string serial = text.substr(at + line.size(), 9);
  if (serial.size() != 9 || serial[8] != '\r' ||
      serial.find_first_not_of("0123456789abcdef") != 8) {
    throw std::runtime_error("not a serial: " + serial);
  }
  return static_cast<std::uint32_t>(std::stoul(serial.substr(0, 8), nullptr, 16));
}

std::vector<std::string> Leftovers(const ToolSandbox& sandbox) {
  std::vector<std::string> left;
  for (const std::string& name : ListDirectory(sandbox.OutDir())) {
    if (name != ".skelda-msgid") left.push_back(name);
  }
  return left;
}

std::vector<std::string> IconvNames() {
  std::vector<std::string> names;
  FILE* list = popen("iconv -l 2>/dev/null", "r");
  if (list == nullptr) return names;
  std::string word;
  for (int c = std::fgetc(list);; c = std::fgetc(list)) {
    // The end of the list is handled like a separator, so that the last word is still stored
    // before the loop ends.
    if (c == EOF || c == ',' || c == ' ' || c == '\n') {
      // Names may be listed with slashes behind them, as in "UTF-8//", which becomes "UTF-8".
      while (word.size() > 2 && word.compare(word.size() - 2, 2, "//") == 0)
        word.resize(word.size() - 2);
      if (!word.empty()) names.push_back(word);
      word.clear();
      if (c == EOF) break;
    } else {
      word.push_back(static_cast<char>(c));
    }
  }
  pclose(list);
  return names;
}

PipedPost StartPipedPost(const ToolSandbox& sandbox, const std::vector<std::string>& args,
                         bool nonBlocking) {
  int body[2];
  // Without close-on-exec the program would inherit the write end as well, and would see no end of
  // input after the test closes its own.
  if (pipe2(body, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The flag belongs to the open pipe end rather than the descriptor, so the program's copy made
  // by dup2 has it too.
  if (nonBlocking) fcntl(body[0], F_SETFL, fcntl(body[0], F_GETFL) | O_NONBLOCK);
  ToolRun run;
  run.args = args;
  run.stdinFd = body[0];
  PipedPost post;
  post.child = StartProgram(sandbox.Binary(), run);
  post.bodyWriter = body[1];
  close(body[0]);
  // Polls every 10 ms for about five seconds, then returns even if nothing has appeared.
  for (int wait = 0; wait < 500 && Leftovers(sandbox).empty(); ++wait)
    usleep(10000);
  return post;
}

std::string FailureErr(const ToolResult& result, const std::string& reasons) {
  std::string out = result.out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  // Keeps only the last line of the output, without its indent: "Posting\n  Error: x\n" gives
  // "skelda: Error: x\n" before the reasons.
  std::string message = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
  message.erase(0, message.find_first_not_of(' '));
  return "skelda: " + message + "\n" + reasons;
}

Terminal::Terminal(const std::string& directory, const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment) {
  std::vector<std::string> words = argv;
  std::vector<std::string> settings = environment;
  std::fflush(nullptr);
  pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
  // The parent leaves here, also when forkpty failed; pid_ is then -1 and started() tells the
  // test.
  if (pid_ != 0) return;
  if (chdir(directory.c_str()) != 0) _exit(126);
  setenv("TERM", "dumb", 1);
  setenv("PS1", "$ ", 1);
  setenv("INPUTRC", "/dev/null", 1);
  // These come last, so that a test can override the three settings above.
  for (std::string& setting : settings)
    putenv(setting.data());
  std::vector<char*> pointers;
  for (std::string& word : words)
    pointers.push_back(word.data());
  pointers.push_back(nullptr);
  execvp(pointers[0], pointers.data());
  _exit(127);
}

Terminal::~Terminal() {
  // Finish sets pid_ to -1, so a child already reaped is not signalled. Otherwise the kill must
  // precede the wait, which a shell idle at its prompt would hold up.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
}

void Terminal::Send(const std::string& keys) {
  if (write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type on the terminal");
  }
}

std::string Terminal::Type(const std::string& keys, const std::string& marker) {
  // Takes the prompt out of pending_, so the text returned starts after it.
  Read("$ ");
  Send(keys);
  return Read(marker);
}

// Returns the text through marker and leaves the rest in pending_ for the next call: "one two"
// with marker "one" leaves " two". If time runs out or the terminal closes, it returns all that
// has come. An empty marker asks for just that.
std::string Terminal::Read(const std::string& marker) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((marker.empty() || pending_.find(marker) == std::string::npos) &&
         std::chrono::steady_clock::now() < until) {
    struct pollfd ready {
      terminal_, POLLIN, 0
    };
    // Short waits bring the loop back to its deadline even when the terminal stays silent.
    if (poll(&ready, 1, 100) <= 0) continue;
    char block[4096];
    const ssize_t count = read(terminal_, block, sizeof block);
    if (count <= 0) break;  // the program and the terminal's other end are gone
    pending_.append(block, static_cast<std::size_t>(count));
  }
  const std::size_t at = marker.empty() ? std::string::npos : pending_.find(marker);
  const std::size_t end = at == std::string::npos ? pending_.size() : at + marker.size();
  std::string shown = pending_.substr(0, end);
  pending_.erase(0, end);
  return shown;
}

int Terminal::Finish(std::string* shown) {
  *shown = Read("");
  int status = 0;
  const pid_t pid = pid_;
  // Cleared before the wait, so that the destructor does not kill or wait for this pid again.
  pid_ = -1;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
