#include "driver/command_line.h"

#include <cstring>
#include <string_view>

#include "charset/charset_table.h"
#include "config/attribute_letters.h"
#include "config/settings.h"
#include "support/visible_text.h"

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
// the bash completion read this table.
struct OptionSpec {
  OptionId id;
  char letter;        // its short form; '\0': a long form only
  const char* name;   // its long form, after "--"
  const char* value;  // what its value is called in the help; null: it takes none
  bool netmailOnly;
  const char* help;  // its line in the help ("\n" goes on a line of its own)
};

constexpr OptionSpec kOptions[] = {
    {OptionId::Config, 'c', "config", "FILE", false, "read the configuration from FILE"},
    {OptionId::Option, 'o', "option", "KEY=VALUE", false,
     "a configuration line for this post only, read after\nthe file's (repeatable): -o "
     "AddressFrom=2:250/100.7"},
    {OptionId::Netmail, 'n', "netmail", "ADDRESS", false,
     "post a netmail to zone:net/node[.point][@domain]"},
    {OptionId::Crash, '\0', "crash", nullptr, true, "with -n: the netmail's Crash attribute"},
    {OptionId::Hold, '\0', "hold", nullptr, true, "with -n: the netmail's Hold attribute"},
    {OptionId::Direct, '\0', "direct", nullptr, true, "with -n: a FLAGS line with DIR"},
    {OptionId::Immediate, '\0', "immediate", nullptr, true, "with -n: a FLAGS line with IMM"},
    {OptionId::Attach, '\0', "attach", nullptr, true,
     "with -n: send the file SUBJ names with the netmail"},
    {OptionId::Quiet, 'q', "quiet", nullptr, false, "print nothing when the packet was written"},
    {OptionId::PrintPath, 'p', "print-path", nullptr, false,
     "print the written packet's path last"},
    {OptionId::TestConfig, 't', "test-config", nullptr, false,
     "check the configuration (and the words, when given)\nand say what a post would do; post "
     "nothing"},
    {OptionId::Help, 'h', "help", nullptr, false, "print this help and exit"},
    {OptionId::Version, 'V', "version", nullptr, false, "print the version and exit"},
};

const OptionSpec* ShortOption(char letter) {
  for (const OptionSpec& option : kOptions) {
    if (option.letter != '\0' && option.letter == letter) return &option;
  }
  return nullptr;
}

const OptionSpec* LongOption(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// The long form's name in a word "--name" or "--name=value".
std::string_view LongName(const char* word) {
  const char* name = word + 2;
  return std::string_view(name, std::strcspn(name, "="));
}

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
  switch (option.id) {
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
  if (option.netmailOnly && state.netmailFlag == nullptr) state.netmailFlag = option.name;
}

// A mistake as it is named on standard error, the offending text made
// harmless.
std::string Mistake(const char* what, const std::string& option, const std::string& after) {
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
  switch (option.id) {
    case OptionId::Config:
      state.request->configPath = value;
      return true;
    case OptionId::Netmail:
      state.netmailText = value;
      return true;
    default:
      return ApplySettingOption(state, value);
  }
}

// A long option at argv[*index]: false, with the mistake noted, when it is
// unknown or lacks its value.
bool ReadLongOption(int argc, char** argv, int* index, OptionState& state) {
  const char* word = argv[*index];
  const OptionSpec* option = LongOption(LongName(word));
  if (option == nullptr) {
    state.request->mistake = Mistake("unknown option", word, "");
    return false;
  }
  const char* equals = std::strchr(word, '=');
  const std::string name = std::string("--") + option->name;
  if (option->value == nullptr) {
    if (equals != nullptr) {
      state.request->mistake = Mistake("option", name, " takes no value");
      return false;
    }
    ApplyFlag(state, *option);
    return true;
  }
  const char* value = equals != nullptr ? equals + 1 : nullptr;
  if (value == nullptr && *index + 1 < argc) value = argv[++*index];
  if (value == nullptr) {
    state.request->mistake = Mistake("option", name, " needs a value");
    return false;
  }
  return ApplyValue(state, *option, value);
}

// Short options combined in one word (-qc FILE, -qcFILE): false, with the
// mistake noted, when one is unknown or lacks its value.
bool ReadShortOptions(int argc, char** argv, int* index, OptionState& state) {
  const char* word = argv[*index];
  for (std::size_t at = 1; word[at] != '\0'; ++at) {
    const OptionSpec* option = ShortOption(word[at]);
    if (option == nullptr) {
      state.request->mistake = Mistake("unknown option", std::string("-") + word[at], "");
      return false;
    }
    if (option->value == nullptr) {
      ApplyFlag(state, *option);
      continue;
    }
    const char* value = nullptr;
    if (word[at + 1] != '\0') {
      value = word + at + 1;
    } else if (*index + 1 < argc) {
      value = argv[++*index];
    }
    if (value == nullptr) {
      state.request->mistake = Mistake("option", std::string("-") + word[at], " needs a value");
      return false;
    }
    return ApplyValue(state, *option, value);  // the value took the rest of the word
  }
  return true;
}

// Whether a word is spelled as one of the options: a long form (with or
// without "=VALUE"), or short forms that the table knows, combined as they
// may be (a letter that takes a value takes the rest of the word).
bool IsSpelledAsOption(const char* word) {
  if (word[0] != '-' || word[1] == '\0') return false;
  if (word[1] == '-') return word[2] != '\0' && LongOption(LongName(word)) != nullptr;
  for (const char* letter = word + 1; *letter != '\0'; ++letter) {
    const OptionSpec* option = ShortOption(*letter);
    if (option == nullptr) return false;
    if (option->value != nullptr) return true;
  }
  return true;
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
      if (!IsSpelledAsOption(words[i])) continue;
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
  return true;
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
    const bool read = word[1] == '-' ? ReadLongOption(argc, argv, &index, state)
                                     : ReadShortOptions(argc, argv, &index, state);
    if (!read) return CommandLineVerdict::Usage;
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

std::string HelpText(const char* sysconfdir) {
  std::string options;
  for (const OptionSpec& option : kOptions) {
    std::string forms =
        option.letter != '\0' ? std::string("  -") + option.letter + ", " : "      ";
    forms += std::string("--") + option.name;
    if (option.value != nullptr) forms += std::string(" ") + option.value;
    // The help's second column, on the option's line or below a long one.
    std::string help = option.help;
    std::string indent(26, ' ');
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
      help.insert(at + 1, indent);
    if (forms.size() >= indent.size()) {
      options += forms + "\n" + indent + help + "\n";
    } else {
      forms.resize(indent.size(), ' ');
      options += forms + help + "\n";
    }
  }
  return std::string(
             "Usage: skelda [OPTION]... EchoArea FromName ToName Subj [attr] < body\n"
             "       skelda [OPTION]... -n ADDRESS FromName ToName Subj [attr] < body\n"
             "       skelda [-c FILE] -t [WORDS]\n"
             "Posts one FidoNet message (an echomail, or with -n a netmail) as a packet\n"
             "in the configured packet directory; the body comes from standard input.\n"
             "Options go before the area tag (or FromName with -n).\n"
             "\n") +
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
         "\n"
         "Exit status: 0 posted, 1 command line, 2 configuration, 3 packet.\n"
         "See skelda(1).\n"
         "\n"
         "Configuration keys: " +
         ConfigurationKeys() +
         "\n"
         "Charset identifiers: " +
         CharsetIdentifiers(true) + "\n";
}
