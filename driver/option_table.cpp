/*
 * Matches command line words against a table of options and hands each one found, with its value,
 * to the caller's apply function. ReadOptionWord picks the long or the short reader by the word's
 * second character; both move *index onto a value taken from the next word and report a mistake
 * through Refuse. The same table serves IsSpelledAsOption, which judges a word without applying
 * anything, and OptionHelpLines, which lays it out as text.
 */
#include "driver/option_table.h"

#include <cstring>

const OptionSpec* FindShortOption(OptionTable table, char letter) {
  for (const OptionSpec& option : table) {
    if (option.letter != '\0' && option.letter == letter) return &option;
  }
  return nullptr;
}

const OptionSpec* FindLongOption(OptionTable table, std::string_view name) {
  for (const OptionSpec& option : table) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// The word must begin with "--"; the result points into it and is valid only as long as the word
// is.
std::string_view LongOptionName(const char* word) {
  const char* name = word + 2;
  return std::string_view(name, std::strcspn(name, "="));
}

bool IsSpelledAsOption(OptionTable table, const char* word) {
  if (word[0] != '-' || word[1] == '\0') return false;
  if (word[1] == '-') {
    return word[2] != '\0' && FindLongOption(table, LongOptionName(word)) != nullptr;
  }
  for (const char* letter = word + 1; *letter != '\0'; ++letter) {
    const OptionSpec* option = FindShortOption(table, *letter);
    if (option == nullptr) return false;
    // In "-qcFILE" the q takes no value and the c takes one, so the answer is known before F is
    // looked up as a letter.
    if (option->value != nullptr) return true;
  }
  return true;
}

namespace {

bool Refuse(OptionProblem* problem, OptionMistake mistake, std::string option) {
  *problem = OptionProblem{mistake, std::move(option)};
  return false;
}

bool ReadLongForm(OptionTable table, int argc, char** argv, int* index, const ApplyOption& apply,
                  OptionProblem* problem) {
  const char* word = argv[*index];
  const OptionSpec* option = FindLongOption(table, LongOptionName(word));
  if (option == nullptr) return Refuse(problem, OptionMistake::Unknown, word);
  // The first "=" ends the name, so "--name=a=b" carries the value "a=b", and "--name=" carries an
  // empty value instead of taking the next word.
  const char* equals = std::strchr(word, '=');
  const std::string name = std::string("--") + option->name;
  if (option->value == nullptr) {
    if (equals != nullptr) return Refuse(problem, OptionMistake::TakesNoValue, name);
    return apply(*option, nullptr) || Refuse(problem, OptionMistake::Refused, name);
  }
  const char* value = equals != nullptr ? equals + 1 : nullptr;
  // The next word is taken as the value even when it begins with "-".
  if (value == nullptr && *index + 1 < argc) value = argv[++*index];
  if (value == nullptr) return Refuse(problem, OptionMistake::NeedsValue, name);
  return apply(*option, value) || Refuse(problem, OptionMistake::Refused, name);
}

bool ReadShortForms(OptionTable table, int argc, char** argv, int* index, const ApplyOption& apply,
                    OptionProblem* problem) {
  const char* word = argv[*index];
  // Letters are applied as they are read, so those before a refused or unknown one have already
  // taken effect.
  for (std::size_t at = 1; word[at] != '\0'; ++at) {
    const std::string name = std::string("-") + word[at];
    const OptionSpec* option = FindShortOption(table, word[at]);
    if (option == nullptr) return Refuse(problem, OptionMistake::Unknown, name);
    if (option->value == nullptr) {
      if (!apply(*option, nullptr)) return Refuse(problem, OptionMistake::Refused, name);
      continue;
    }
    const char* value = nullptr;
    if (word[at + 1] != '\0') {
      value = word + at + 1;
    } else if (*index + 1 < argc) {
      value = argv[++*index];
    }
    if (value == nullptr) return Refuse(problem, OptionMistake::NeedsValue, name);
    // The value took the rest of the word.
    return apply(*option, value) || Refuse(problem, OptionMistake::Refused, name);
  }
  return true;
}

}  // namespace

// The word must begin with "-" and have a character after it; a bare "--" would be looked up as an
// empty long name, so the caller has to deal with it first.
bool ReadOptionWord(OptionTable table, int argc, char** argv, int* index, const ApplyOption& apply,
                    OptionProblem* problem) {
  *problem = OptionProblem{};
  return argv[*index][1] == '-' ? ReadLongForm(table, argc, argv, index, apply, problem)
                                : ReadShortForms(table, argc, argv, index, apply, problem);
}

std::string OptionProblemText(const OptionProblem& problem, const std::string& shown) {
  switch (problem.mistake) {
    case OptionMistake::Unknown:
      return "unknown option '" + shown + "'";
    case OptionMistake::NeedsValue:
      return "option '" + shown + "' needs a value";
    case OptionMistake::TakesNoValue:
      return "option '" + shown + "' takes no value";
    case OptionMistake::Refused:
    case OptionMistake::None:
      break;
  }
  return "";
}

std::string OptionHelpLines(OptionTable table, std::size_t column) {
  std::string lines;
  const std::string indent(column, ' ');
  for (const OptionSpec& option : table) {
    std::string forms =
        option.letter != '\0' ? std::string("  -") + option.letter + ", " : "      ";
    forms += std::string("--") + option.name;
    if (option.value != nullptr) forms += std::string(" ") + option.value;
    std::string help = option.help;
    // The search resumes after the newline just handled; the inserted blanks hold none, so the
    // loop ends.
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
      help.insert(at + 1, indent);
    // A form exactly as wide as the column also gets its own line, or the help would follow it
    // without a blank.
    if (forms.size() >= column) {
      lines += forms + "\n" + indent + help + "\n";
    } else {
      forms.resize(column, ' ');
      lines += forms + help + "\n";
    }
  }
  return lines;
}
