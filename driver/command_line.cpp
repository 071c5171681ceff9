#include "driver/command_line.h"

#include <cstring>
#include <string_view>

#include "charset/charset_table.h"
#include "config/attribute_letters.h"
#include "config/settings.h"
#include "support/visible_text.h"

namespace {

struct LongOption {
  const char* name;  // after "--"
  char letter;       // the short form it stands for
  bool takesValue;
};

// The netmail flags have long forms only; their letters here are no short
// options.
constexpr char kCrash = 'C', kHold = 'H', kDirect = 'D', kImmediate = 'I';

constexpr LongOption kLongOptions[] = {
    {"quiet", 'q', false},       {"print-path", 'p', false}, {"config", 'c', true},
    {"netmail", 'n', true},      {"help", 'h', false},       {"version", 'V', false},
    {"test-config", 't', false}, {"option", 'o', true},      {"crash", kCrash, false},
    {"hold", kHold, false},      {"direct", kDirect, false}, {"immediate", kImmediate, false},
};

bool TakesValue(char letter) {
  return letter == 'c' || letter == 'n' || letter == 'o';
}

bool IsNetmailFlag(char letter) {
  return letter == kCrash || letter == kHold || letter == kDirect || letter == kImmediate;
}

bool IsFlag(char letter) {
  return letter == 'q' || letter == 'p' || letter == 'h' || letter == 'V' || letter == 't';
}

struct OptionState {
  RunRequest* request;
  const char* netmailText = nullptr;
  bool help = false;
  bool version = false;
  const char* netmailFlag = nullptr;  // the first netmail flag given, for its mistake
};

void ApplyFlag(OptionState& state, char letter) {
  NetmailFlags& flags = state.request->post.netmailFlags;
  if (letter == 'q') state.request->quiet = true;
  if (letter == 'p') state.request->printPath = true;
  if (letter == 't') state.request->testConfig = true;
  if (letter == 'h') state.help = true;
  if (letter == 'V') state.version = true;
  if (letter == kCrash) flags.crash = true;
  if (letter == kHold) flags.hold = true;
  if (letter == kDirect) flags.direct = true;
  if (letter == kImmediate) flags.immediate = true;
}

// A mistake as it is named on standard error, the offending text made
// harmless.
std::string Mistake(const char* what, const std::string& option, const char* after) {
  return std::string(what) + " '" + VisibleCopy(option) + "'" + after;
}

// False, with the mistake noted, for an -o that is no KEY=VALUE.
bool ApplyValue(OptionState& state, char letter, const char* value) {
  if (letter == 'c') {
    state.request->configPath = value;
  } else if (letter == 'n') {
    state.netmailText = value;
  } else {
    const char* equals = std::strchr(value, '=');
    if (equals == nullptr || equals == value) {
      // What it holds may be a password typed with a blank for "=".
      state.request->mistake =
          Mistake("option", "-o " + MaskConfigText(value), " is not KEY=VALUE (-o Charset=CP866)");
      return false;
    }
    const std::string_view key(value, static_cast<std::size_t>(equals - value));
    if (KeyNamesPassword(key)) {
      // Every local user reads the process list for as long as the post runs.
      const std::string keep =
          " would show the password in the process list to every user: "
          "keep it in the configuration file (" +
          std::string(key) + " SECRET), mode 640";
      state.request->mistake =
          Mistake("option", "-o " + std::string(key) + "=********", keep.c_str());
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
  }
  return true;
}

// A long option at argv[*index]: false, with the mistake noted, when it is
// unknown or lacks its value.
bool ReadLongOption(int argc, char** argv, int* index, OptionState& state) {
  const char* word = argv[*index] + 2;
  const char* equals = std::strchr(word, '=');
  const std::size_t length =
      equals != nullptr ? static_cast<std::size_t>(equals - word) : std::strlen(word);
  for (const LongOption& option : kLongOptions) {
    if (std::strlen(option.name) != length || std::strncmp(word, option.name, length) != 0) {
      continue;
    }
    if (!option.takesValue) {
      if (equals != nullptr) {
        state.request->mistake =
            Mistake("option", std::string("--") + option.name, " takes no value");
        return false;
      }
      ApplyFlag(state, option.letter);
      if (IsNetmailFlag(option.letter) && state.netmailFlag == nullptr) {
        state.netmailFlag = option.name;
      }
      return true;
    }
    const char* value = equals != nullptr ? equals + 1 : nullptr;
    if (value == nullptr && *index + 1 < argc) value = argv[++*index];
    if (value == nullptr) {
      state.request->mistake = Mistake("option", std::string("--") + option.name, " needs a value");
      return false;
    }
    return ApplyValue(state, option.letter, value);
  }
  state.request->mistake = Mistake("unknown option", argv[*index], "");
  return false;
}

// Short options combined in one word (-qc FILE, -qcFILE): false, with the
// mistake noted, when one is unknown or lacks its value.
bool ReadShortOptions(int argc, char** argv, int* index, OptionState& state) {
  const char* word = argv[*index];
  for (std::size_t at = 1; word[at] != '\0'; ++at) {
    const char letter = word[at];
    if (IsFlag(letter)) {
      ApplyFlag(state, letter);
      continue;
    }
    if (!TakesValue(letter)) {
      state.request->mistake = Mistake("unknown option", std::string("-") + letter, "");
      return false;
    }
    const char* value = nullptr;
    if (word[at + 1] != '\0') {
      value = word + at + 1;
    } else if (*index + 1 < argc) {
      value = argv[++*index];
    }
    if (value == nullptr) {
      state.request->mistake = Mistake("option", std::string("-") + letter, " needs a value");
      return false;
    }
    return ApplyValue(state, letter, value);  // the value took the rest of the word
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

}  // namespace

bool IsValidAreaTag(const char* tag) {
  if (tag == nullptr || *tag == '\0') return false;
  for (const char* p = tag; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x21 || byte == 0x7F) return false;
  }
  return true;
}

CommandLineVerdict ParseCommandLine(int argc, char** argv, RunRequest* request,
                                    const char** problem) {
  *request = RunRequest{};
  *problem = nullptr;
  OptionState state{request};

  int index = 1;
  for (; index < argc; ++index) {
    const char* word = argv[index];
    if (word[0] != '-' || word[1] == '\0') break;  // the first word; "-" alone is one
    if (std::strcmp(word, "--") == 0) {
      ++index;
      break;
    }
    const bool read = word[1] == '-' ? ReadLongOption(argc, argv, &index, state)
                                     : ReadShortOptions(argc, argv, &index, state);
    if (!read) return CommandLineVerdict::Usage;
  }
  if (state.help) return CommandLineVerdict::Help;
  if (state.version) return CommandLineVerdict::Version;
  if (request->testConfig) {
    // What the words would post is not checked; an -n address is.
    if (state.netmailText != nullptr &&
        !ParseStrictNodeAddress(request->post.netmailTo, state.netmailText)) {
      *problem = state.netmailText;
      return CommandLineVerdict::InvalidAddress;
    }
    request->post.netmail = state.netmailText != nullptr;
    return CommandLineVerdict::TestConfig;
  }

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
  PostRequest& post = request->post;
  if (state.netmailText != nullptr) {
    // No area tag: FromName ToName Subj [attr].
    if (count < 3) return CommandLineVerdict::Usage;
    if (!ParseStrictNodeAddress(post.netmailTo, state.netmailText)) {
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

std::string HelpText(const char* sysconfdir) {
  return std::string(
             "Usage: skelda [OPTION]... EchoArea FromName ToName Subj [attr] < body\n"
             "       skelda [OPTION]... -n ADDRESS FromName ToName Subj [attr] < body\n"
             "       skelda [-c FILE] -t\n"
             "Posts one FidoNet message (an echomail, or with -n a netmail) as a packet\n"
             "in the configured packet directory; the body comes from standard input.\n"
             "\n"
             "  -c, --config FILE       read the configuration from FILE\n"
             "  -o, --option KEY=VALUE  a configuration line for this post only, read after\n"
             "                          the file's (repeatable): -o AddressFrom=2:250/100.7\n"
             "  -n, --netmail ADDRESS   post a netmail to zone:net/node[.point]\n"
             "      --crash, --hold     with -n: the netmail's Crash or Hold attribute\n"
             "      --direct, --immediate\n"
             "                          with -n: a FLAGS line with DIR, IMM or both\n"
             "  -q, --quiet             print nothing when the packet was written\n"
             "  -p, --print-path        print the written packet's path last\n"
             "  -t, --test-config       check the configuration and say what a post would\n"
             "                          use; post nothing\n"
             "  -h, --help              print this help and exit\n"
             "  -V, --version           print the version and exit\n"
             "  --                      end the options\n"
             "\n"
             "attr: letters ") +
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
