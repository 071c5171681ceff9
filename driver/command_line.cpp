#include "driver/command_line.h"

#include <cstring>

namespace {

// Takes the value of the option letter at word[at]: the rest of the word
// (-cFILE) or, when nothing follows the letter, the next word (-c FILE).
// Null when there is none.
const char* OptionValue(int argc, char** argv, int* index, const char* word, std::size_t at) {
  if (word[at + 1] != '\0') return word + at + 1;
  if (*index + 1 >= argc) return nullptr;
  return argv[++*index];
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
  const char* netmailText = nullptr;

  int index = 1;
  for (; index < argc; ++index) {
    const char* word = argv[index];
    if (word[0] != '-' || word[1] == '\0') break;  // the first word; "-" alone is one
    if (std::strcmp(word, "--") == 0) {
      ++index;
      break;
    }
    for (std::size_t at = 1; word[at] != '\0'; ++at) {
      const char letter = word[at];
      if (letter == 'q') {
        request->quiet = true;
        continue;
      }
      if (letter != 'c' && letter != 'n') return CommandLineVerdict::Usage;
      const char* value = OptionValue(argc, argv, &index, word, at);
      if (value == nullptr) return CommandLineVerdict::Usage;
      (letter == 'c' ? request->configPath : netmailText) = value;
      break;  // the value took the rest of the word
    }
  }

  char** words = argv + index;
  const int count = argc - index;
  PostRequest& post = request->post;
  if (netmailText != nullptr) {
    // No area tag: FromName ToName Subj [attr].
    if (count < 3) return CommandLineVerdict::Usage;
    if (!ParseStrictNodeAddress(post.netmailTo, netmailText)) {
      *problem = netmailText;
      return CommandLineVerdict::InvalidAddress;
    }
    post.netmail = true;
    post.fromName = words[0];
    post.toName = words[1];
    post.subject = words[2];
    post.attributeLetters = count > 3 ? words[3] : nullptr;
    return CommandLineVerdict::Post;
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
  return CommandLineVerdict::Post;
}
