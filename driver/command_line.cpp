#include "driver/command_line.h"

#include <cstring>
#include <string_view>

#include "charset/charset_table.h"
#include "config/attribute_letters.h"
#include "config/settings.h"
#include "driver/option_table.h"
#include "support/visible_text.h"
#include "tossers/tosser_outcomes.h"

namespace {

enum class OptionId {
  Config,
  Option,
  Netmail,
  Crash,
  Hold,
  Direct,
  Immediate,
  Attach,
  Quiet,
  PrintPath,
  TestConfig,
  Help,
  Version,
};

// Every option, once: the parser, the help text and (through the help text)
// the bash completion read this table. restricted: for a netmail only.
constexpr OptionSpec kOptions[] = {
    {int(OptionId::Config), 'c', "config", "FILE", "read the configuration from FILE", false},
    {int(OptionId::Option), 'o', "option", "KEY=VALUE",
     "a configuration line for this post only, read after\nthe file's (repeatable): -o "
     "AddressFrom=2:250/100.7",
     false},
    {int(OptionId::Netmail), 'n', "netmail", "ADDRESS",
     "post a netmail to zone:net/node[.point][@domain]", false},
    {int(OptionId::Crash), '\0', "crash", nullptr, "with -n: the netmail's Crash attribute", true},
    {int(OptionId::Hold), '\0', "hold", nullptr, "with -n: the netmail's Hold attribute", true},
    {int(OptionId::Direct), '\0', "direct", nullptr, "with -n: a FLAGS line with DIR", true},
    {int(OptionId::Immediate), '\0', "immediate", nullptr, "with -n: a FLAGS line with IMM", true},
    {int(OptionId::Attach), '\0', "attach", nullptr,
     "with -n: send the file SUBJ names with the netmail", true},
    {int(OptionId::Quiet), 'q', "quiet", nullptr, "print nothing when the packet was written",
     false},
    {int(OptionId::PrintPath), 'p', "print-path", nullptr, "print the written packet's path last",
     false},
    {int(OptionId::TestConfig), 't', "test-config", nullptr,
     "check the configuration (and the words, when given)\nand say what a post would do; post "
     "nothing",
     false},
    {int(OptionId::Help), 'h', "help", nullptr, "print this help and exit", false},
    {int(OptionId::Version), 'V', "version", nullptr, "print the version and exit", false},
};

struct OptionState {
  RunRequest* request;
  const char* netmailText = nullptr;
  bool help = false;
  bool version = false;
  const char* netmailFlag = nullptr;  // the first netmail-only option given, for its mistake
};

void ApplyFlag(OptionState& state, const OptionSpec& option) {
  RunRequest& request = *state.request;
  NetmailFlags& flags = request.post.netmailFlags;
  switch (static_cast<OptionId>(option.id)) {
    case OptionId::Quiet:
      request.quiet = true;
      break;
    case OptionId::PrintPath:
      request.printPath = true;
      break;
    case OptionId::TestConfig:
      request.testConfig = true;
      break;
    case OptionId::Help:
      state.help = true;
      break;
    case OptionId::Version:
      state.version = true;
      break;
    case OptionId::Crash:
      flags.crash = true;
      break;
    case OptionId::Hold:
      flags.hold = true;
      break;
    case OptionId::Direct:
      flags.direct = true;
      break;
    case OptionId::Immediate:
      flags.immediate = true;
      break;
    case OptionId::Attach:
      request.post.attach = true;
      break;
    case OptionId::Config:
    case OptionId::Option:
    case OptionId::Netmail:
      break;
  }
  if (option.restricted && state.netmailFlag == nullptr) state.netmailFlag = option.name;
  if (option.restricted) request.netmailAsked = true;
}

// A mistake as it is named on standard error, the offending text made
// harmless.
[[gnu::cold]] std::string Mistake(const char* what, const std::string& option,
                                  const std::string& after) {
  return std::string(what) + " '" + VisibleCopy(option) + "'" + after;
}

// False, with the mistake noted, for an -o that is no KEY=VALUE, names a
// password, or holds what no configuration line can.
bool ApplySettingOption(OptionState& state, const char* value) {
  const char* equals = std::strchr(value, '=');
  if (equals == nullptr || equals == value) {
    // What it holds may be a password typed with a blank for "=".
    state.request->mistake =
        Mistake("option", "-o " + MaskConfigText(value), " is not KEY=VALUE (-o Charset=CP866)");
    return false;
  }
  const std::string key(value, static_cast<std::size_t>(equals - value));
  if (KeyNamesPassword(key)) {
    // Every local user reads the process list for as long as the post runs.
    state.request->mistake = Mistake("option", "-o " + key + "=********",
                                     " would show the password in the process list to every "
                                     "user: keep it in the configuration file (" +
                                         key + " SECRET), mode 640");
    return false;
  }
  // No configuration line can hold these: its reader drops every CR, a LF
  // ends the line and 0x1A the file. In an Origin they would add lines of
  // their own after the origin line.
  if (std::strpbrk(equals + 1, "\r\n\x1a") != nullptr) {
    state.request->mistake = Mistake("option", "-o " + MaskConfigText(value),
                                     " holds a carriage return, a line feed or 0x1A, which no "
                                     "configuration line can hold");
    return false;
  }
  state.request->settingOptions.push_back(value);
  return true;
}

bool ApplyValue(OptionState& state, const OptionSpec& option, const char* value) {
  switch (static_cast<OptionId>(option.id)) {
    case OptionId::Config:
      state.request->configPath = value;
      return true;
    case OptionId::Netmail:
      state.netmailText = value;
      state.request->netmailAsked = true;
      return true;
    default:
      return ApplySettingOption(state, value);
  }
}

// The option word at argv[*index]: false, with the mistake noted, when an
// option is unknown, lacks its value or has one it does not take.
bool ReadOption(int argc, char** argv, int* index, OptionState& state) {
  OptionProblem problem;
  const bool read = ReadOptionWord(
      kOptions, argc, argv, index,
      [&](const OptionSpec& option, const char* value) {
        if (value == nullptr) {
          ApplyFlag(state, option);
          return true;
        }
        return ApplyValue(state, option, value);
      },
      &problem);
  if (problem.option == "-n" || problem.option == "--netmail") state.request->netmailAsked = true;
  // One refused by its own rule noted why itself.
  if (problem.mistake != OptionMistake::Refused) {
    state.request->mistake = OptionProblemText(problem, VisibleCopy(problem.option));
  }
  return read;
}

// Words that a well-formed command line would not have: they change
// nothing, but a forgotten pair of quotes shows up here.
void NoteIgnoredWords(char** words, int count, int used, RunRequest* request) {
  if (const char* letters = request->post.attributeLetters) {
    std::string warning = AttributeWordWarning(letters, QuotedVisible(letters));
    if (!warning.empty()) request->warnings.push_back(std::move(warning));
  }
  if (count > used) {
    const int ignored = count - used;
    std::string warning = "ignored " + std::to_string(ignored) +
                          (ignored == 1 ? " word" : " words") + " after the attribute word:";
    for (int i = used; i < count; ++i) {
      warning += ' ';
      warning += QuotedVisible(words[i]);
    }
    warning += " (quote names that contain blanks)";
    request->warnings.push_back(warning);
  }
}

// The post's words, an echomail's or a netmail's; Usage, InvalidAddress or
// InvalidAreaTag when they cannot be posted.
CommandLineVerdict ReadWords(char** words, int count, bool optionsEnded, OptionState& state,
                             const char** problem) {
  RunRequest* request = state.request;
  PostRequest& post = request->post;
  // An option among the words was meant as one: taken as a word, it would
  // post into another set-up, or another kind of message, without a word.
  if (!optionsEnded) {
    for (int i = 0; i < count; ++i) {
      if (!IsSpelledAsOption(kOptions, words[i])) continue;
      request->mistake = Mistake("option", words[i],
                                 " stands among the words: options go before the area tag (or "
                                 "FromName with -n); after \"--\" it would be a word");
      return CommandLineVerdict::Usage;
    }
  }
  if (state.netmailText != nullptr) {
    // No area tag: FromName ToName Subj [attr].
    if (count < 3) return CommandLineVerdict::Usage;
    if (!ParseNetmailAddress(post.netmailTo, state.netmailText)) {
      *problem = state.netmailText;
      return CommandLineVerdict::InvalidAddress;
    }
    post.netmail = true;
    post.fromName = words[0];
    post.toName = words[1];
    post.subject = words[2];
    post.attributeLetters = count > 3 ? words[3] : nullptr;
    NoteIgnoredWords(words, count, 4, request);
    return CommandLineVerdict::Post;
  }
  if (state.netmailFlag != nullptr) {
    request->mistake =
        Mistake("option", std::string("--") + state.netmailFlag, " is for a netmail (-n ADDRESS)");
    return CommandLineVerdict::Usage;
  }
  if (count < 4) return CommandLineVerdict::Usage;
  post.areaTag = words[0];
  post.fromName = words[1];
  post.toName = words[2];
  post.subject = words[3];
  post.attributeLetters = count > 4 ? words[4] : nullptr;
  if (!IsValidAreaTag(post.areaTag)) {
    *problem = post.areaTag;
    return CommandLineVerdict::InvalidAreaTag;
  }
  NoteIgnoredWords(words, count, 5, request);
  return CommandLineVerdict::Post;
}

}  // namespace

bool IsValidAreaTag(const char* tag) {
  if (tag == nullptr || *tag == '\0') return false;
  for (const char* p = tag; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x21 || byte == 0x7F) return false;
  }
  // hpt would file the post in BAD (UTF-8's "à" ends in 0xA0).
  return !HptCutsFromTagEnd(static_cast<unsigned char>(tag[std::strlen(tag) - 1]));
}

bool ParseNetmailAddress(NodeAddress& address, const char* text) {
  // A 5D address's domain has no field in the packet: it is dropped.
  const char* at = std::strchr(text, '@');
  if (at == nullptr) return ParseStrictNodeAddress(address, text);
  const std::string_view domain(at + 1);
  if (domain.empty() || domain.find_first_of(" \t@") != std::string_view::npos) return false;
  for (const char c : domain) {
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return false;
  }
  return ParseStrictNodeAddress(address, std::string(text, at).c_str());
}

CommandLineVerdict ParseCommandLine(int argc, char** argv, RunRequest* request,
                                    const char** problem) {
  *request = RunRequest{};
  *problem = nullptr;
  OptionState state{request};

  int index = 1;
  bool optionsEnded = false;
  for (; index < argc; ++index) {
    const char* word = argv[index];
    if (word[0] != '-' || word[1] == '\0') break;  // the first word; "-" alone is one
    if (std::strcmp(word, "--") == 0) {
      ++index;
      optionsEnded = true;
      break;
    }
    if (!ReadOption(argc, argv, &index, state)) return CommandLineVerdict::Usage;
  }
  if (state.help) return CommandLineVerdict::Help;
  if (state.version) return CommandLineVerdict::Version;

  // Sent at once and held for pickup, or held and sent at once: no netmail
  // can be both.
  const NetmailFlags& flags = request->post.netmailFlags;
  if ((flags.crash && flags.hold) || (flags.hold && flags.immediate)) {
    request->mistake = std::string("options '--hold' and '") +
                       (flags.crash ? "--crash" : "--immediate") +
                       "' contradict each other: one waits for the node to call, the other "
                       "sends at once";
    return CommandLineVerdict::Usage;
  }

  char** words = argv + index;
  const int count = argc - index;
  if (request->testConfig && count == 0) {
    // The configuration alone; an -n address is judged all the same.
    if (state.netmailText != nullptr &&
        !ParseNetmailAddress(request->post.netmailTo, state.netmailText)) {
      *problem = state.netmailText;
      return CommandLineVerdict::InvalidAddress;
    }
    request->post.netmail = state.netmailText != nullptr;
    return CommandLineVerdict::TestConfig;
  }
  const CommandLineVerdict verdict = ReadWords(words, count, optionsEnded, state, problem);
  if (verdict != CommandLineVerdict::Post || !request->testConfig) return verdict;
  request->testedWords = true;
  return CommandLineVerdict::TestConfig;
}

namespace {

// The keys -o takes: every key but those that name a password, which -o
// would show in the process list.
std::string SettingOptionKeys() {
  const std::string all = ConfigurationKeys();
  std::string keys;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find(' ', at);
    if (end == std::string::npos) end = all.size();
    const std::string_view key(all.data() + at, end - at);
    if (!KeyNamesPassword(key)) keys.append(keys.empty() ? "" : " ").append(key);
    at = end + 1;
  }
  return keys;
}

}  // namespace

std::string HelpText(const char* sysconfdir, const char* statedir) {
  const std::string options = OptionHelpLines(kOptions, 26);
  return std::string(
             "Usage: skelda [OPTION]... EchoArea FromName ToName Subj [attr] < body\n"
             "       ") +
         NETMAIL_FORM +
         "\n"
         "       skelda [-c FILE] -t [WORDS]\n"
         "Posts one FidoNet message (an echomail, or with -n a netmail) as a packet\n"
         "in the configured packet directory; the body comes from standard input.\n"
         "Options go before the area tag (or FromName with -n).\n"
         "\n" +
         options +
         "  --                      end the options\n"
         "\n"
         "attr: letters " +
         AttributeLetterList(true) +
         ".\n"
         "\n"
         "Without -c the configuration is $SKELDA_CONFIG when set, else the file\n"
         "beside the executable with the extension CFG, else\n  " +
         sysconfdir +
         "/skelda/skelda.CFG\n"
         "The MSGID serials come from one state file an address, shared by every\n"
         "post from it, in $SKELDA_STATE_DIR when set, else\n  " +
         statedir +
         "\n"
         "\n"
         "Exit status: 0 posted, 1 command line, 2 configuration, 3 packet.\n"
         "See skelda(1).\n"
         "\n"
         "Configuration keys: " +
         ConfigurationKeys() +
         "\n"
         "Keys -o takes: " +
         SettingOptionKeys() +
         "\n"
         "Charset identifiers: " +
         CharsetIdentifiers(true) + "\n";
}
