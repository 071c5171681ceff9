// The form both programs' options take: one table a program, from which its
// parser, its --help lines and (through --help) its bash completion are
// made. Short forms combine as getopt allows (-qc FILE, -qcFILE); long forms
// take their value after a blank or "=".
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

struct OptionSpec {
  int id;             // the program's own name for it
  char letter;        // its short form; '\0': a long form only
  const char* name;   // its long form, after "--"
  const char* value;  // what its value is called in the help; null: it takes none
  const char* help;   // its line in the help ("\n" goes on a line of its own)
  bool restricted;    // only for one kind of run (skelda: a netmail)
};

using OptionTable = std::span<const OptionSpec>;

const OptionSpec* FindShortOption(OptionTable table, char letter);
const OptionSpec* FindLongOption(OptionTable table, std::string_view name);

// The long form's name in a word "--name" or "--name=value".
std::string_view LongOptionName(const char* word);

// Whether a word is spelled as one of the table's options: a long form (with
// or without "=VALUE"), or short forms the table knows, combined as they may
// be (a letter that takes a value takes the rest of the word).
bool IsSpelledAsOption(OptionTable table, const char* word);

// What went wrong with an option word; the text names the option as given.
enum class OptionMistake { None, Unknown, NeedsValue, TakesNoValue, Refused };
struct OptionProblem {
  OptionMistake mistake = OptionMistake::None;
  std::string option;  // "-x", "--name"
};

// Called for each option of a word with its value (null for one that takes
// none); false refuses it, the caller having noted why.
using ApplyOption = std::function<bool(const OptionSpec&, const char*)>;

// Reads the option word at argv[*index], a long form or combined short
// forms, and the next word when it is a value; *index then stands on the
// last word read. False, with *problem set, for an unknown option, a
// missing or unwanted value, or one that apply refused.
bool ReadOptionWord(OptionTable table, int argc, char** argv, int* index, const ApplyOption& apply,
                    OptionProblem* problem);

// The mistake in words, the option as shown: "unknown option '-x'",
// "option '--name' needs a value"; empty for one refused by its own rule
// (which said why) or for none.
[[gnu::cold]] std::string OptionProblemText(const OptionProblem& problem, const std::string& shown);

// The help's lines for every option: its forms, then its help text from the
// given column on (below a form too long for it).
[[gnu::cold]] std::string OptionHelpLines(OptionTable table, std::size_t column);
