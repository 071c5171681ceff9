#include "config/settings.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "charset/input_sets.h"
#include "support/ascii_case.h"
#include "support/edit_distance.h"
#include "support/failure.h"
#include "support/format_text.h"
#include "support/messages.h"
#include "support/visible_text.h"

namespace {

enum class Key {
  Address,
  AddressFrom,
  PKTdir,
  Origin,
  Attr,
  SerialFile,
  Password,
  Charset,
  InputCharset,
  TZUTC,
  LogFile,
  AttachDir,
};

struct KeyEntry {
  const char* text;  // trailing blank included: a key alone on its line matches nothing
  Key key;
  // The optional keys also match alone on their line, so that an empty value
  // is reported as their own invalid line ("Invalid <key> line in CFG file").
  bool optional;
};

// Tried in this order; the first that matches decides.
constexpr KeyEntry kKeys[] = {
    {"Address ", Key::Address, false},
    {"AddressFrom ", Key::AddressFrom, false},
    {"PKTdir ", Key::PKTdir, false},
    {"Origin ", Key::Origin, false},
    {"Attr ", Key::Attr, false},
    {"SerialFile ", Key::SerialFile, true},
    {"Password ", Key::Password, true},
    {"Charset ", Key::Charset, true},
    {"InputCharset ", Key::InputCharset, true},
    {"TZUTC ", Key::TZUTC, true},
    {"LogFile ", Key::LogFile, true},
    {"AttachDir ", Key::AttachDir, true},
};

// InputCharset takes a Charset identifier (LATIN-1) for the set iconv knows
// under another name (ISO-8859-1), and any iconv name as it is.
const char* InputIconvName(const char* value) {
  const CharsetEntry* entry = FindCharset(value);
  return entry != nullptr ? entry->iconvName : value;
}

// Why the value of an optional key is not one it takes, for the reason
// line; null when it is. A password is never shown: its line is named, not
// quoted.
const char* ValueProblem(Key key, const char* value) {
  switch (key) {
    case Key::Password:
      return std::strlen(value) <= PACKET_PASSWORD_LIMIT ? nullptr : "a Password is 1 to 8 bytes";
    case Key::Charset:
      // A set the converter lacks is reported when the post opens it.
      if (FindCharset(value) != nullptr) return nullptr;
      {
        static const std::string choices = "Charset takes " + CharsetIdentifiers();
        return choices.c_str();
      }
    case Key::InputCharset: {
      const int problem = InputCharsetProblem(InputIconvName(value));
      // A converter that could not be loaded is the system's trouble, not a
      // bad line: say why.
      if (problem != 0 && problem != EINVAL) {
        NoteConversionError(MaskConfigText(value).c_str(), problem);
      }
      return problem == 0 ? nullptr
                          : "InputCharset takes a Charset identifier, or an iconv name of a set "
                            "that writes ASCII as ASCII and decodes no other byte to a control "
                            "character";
    }
    case Key::TZUTC:
      return SameWordIgnoringCase(value, "yes") || SameWordIgnoringCase(value, "no")
                 ? nullptr
                 : "TZUTC takes yes or no";
    default:
      return nullptr;
  }
}

bool StartsWithKey(const char* line, const char* key, bool aloneToo) {
  for (; *key != '\0'; ++line, ++key) {
    if (aloneToo && *line == '\0' && key[0] == ' ' && key[1] == '\0') return true;
    if (FoldAscii(*line) != FoldAscii(*key)) return false;
  }
  return true;
}

const KeyEntry* MatchKey(const char* line, std::size_t* keyLength) {
  for (const KeyEntry& entry : kKeys) {
    if (StartsWithKey(line, entry.text, entry.optional)) {
      *keyLength = std::strlen(entry.text);
      const std::size_t lineLength = std::strlen(line);
      if (*keyLength > lineLength) *keyLength = lineLength;
      return &entry;
    }
  }
  return nullptr;
}

// "FILE:LINE", as messages name a line of the configuration.
std::string FileLine(const char* path, int number) {
  return std::string(path != nullptr ? path : "") + ':' + std::to_string(number);
}

// Where a line stands in the configuration, for the reason line.
struct LineContext {
  const char* configPath = nullptr;
  int number = 0;       // from 1
  bool secret = false;  // the line may hold a password: never echoed
  std::string option;   // for a line an -o gave: where it stands, "-o KEY=VALUE"
  std::string Location() const { return option.empty() ? FileLine(configPath, number) : option; }
};

void NoteLineProblem(const LineContext& context, const std::string& problem) {
  NoteFailureReason(context.Location().c_str(), problem.c_str());
}

// The name of a key as a user writes it: "AddressFrom".
std::string KeyName(const KeyEntry& entry) {
  return std::string(entry.text, std::strlen(entry.text) - 1);
}

bool SetAddress(NodeAddress& address, bool& present, const KeyEntry& entry, const char* value,
                const LineContext& context) {
  NodeAddress parsed;
  AddressReading reading;
  ParseNodeAddress(parsed, value, &reading);
  if (!IsConcreteAddress(parsed)) {
    NoteLineProblem(context, "an address is written zone:net/node[.point]");
    return Fail(Failure::InvalidAddress, MaskConfigText(value));
  }
  // Taken as it is read, but not in silence: such an address sends the
  // packet, or signs every MSGID, with a node nobody meant.
  if (reading.wrapped || reading.lacksNode) {
    const std::string written(value, std::strcspn(value, " "));
    std::string warning = VisibleCopy(context.Location()) + ": " + KeyName(entry) + " " +
                          QuotedVisible(written) + " is read as " + FormatNodeAddress(parsed).text +
                          " (";
    if (reading.wrapped) warning += "a number above 32767 wraps around";
    if (reading.wrapped && reading.lacksNode) warning += "; ";
    if (reading.lacksNode) warning += "it has no node number";
    PrintWarning((warning + ")").c_str());
  }
  address = parsed;
  present = true;
  return true;
}

// The line's first word: up to a blank, "=" or ":".
std::string FirstWord(const char* line) {
  return std::string(line, std::strcspn(line, " =:"));
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether a run of letters names a password, however the writer spelt or
// prefixed it: "Password", "PktPassword", "Pass", "passwd", "pw", "Pwd", or
// within two edits of "Password" ("Pasword").
bool NamesPassword(std::string_view word) {
  std::string folded(word);
  for (char& c : folded)
    c = FoldAscii(c);
  return folded.find("PASS") != std::string::npos || folded == "PW" || folded == "PWD" ||
         EditDistanceIgnoringCase(word, "Password") <= 2;
}

// Where the first run of letters in text that names a password ends; npos
// when none does.
std::size_t PasswordKeyEnd(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!IsAsciiLetter(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && IsAsciiLetter(text[end]))
      ++end;
    if (NamesPassword(text.substr(at, end - at))) return end;
    at = end;
  }
  return std::string_view::npos;
}

// How long the line end of any kind at text[at] is; 0 for none.
std::size_t LineEndLength(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  const std::string_view rest = text.substr(at);
  if (rest.substr(0, 2) == "\xC2\x85") return 2;  // NEL
  if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") return 3;
  return 0;
}

// A line that may hold a password: its value is never shown.
bool MayHoldPassword(const char* line) {
  return PasswordKeyEnd(line) != std::string_view::npos;
}

// Why a line matched no key: the key alone, glued to its value, or the
// nearest key within two edits. A first word that runs on past a password's
// key is cut there.
[[gnu::cold]] std::string UnknownKeyProblem(const char* line) {
  std::string word = FirstWord(line);
  const std::size_t keyEnd = PasswordKeyEnd(word);
  if (keyEnd != std::string_view::npos) word.resize(keyEnd);
  const KeyEntry* nearest = nullptr;
  std::size_t best = 3;
  for (const KeyEntry& entry : kKeys) {
    const std::size_t distance = EditDistanceIgnoringCase(word, KeyName(entry));
    if (distance < best) {
      best = distance;
      nearest = &entry;
    }
  }
  const std::string shown = QuotedVisible(word);
  if (nearest != nullptr && best == 0) {
    if (word.size() == std::strlen(line)) return shown + " needs a value";
    const char separator = line[word.size()];
    std::string problem = shown + " and its value are separated by blanks";
    if (separator > ' ' && separator < 0x7F) problem.append(", not \"").append(1, separator) += '"';
    return problem;
  }
  std::string problem = "unknown key " + shown;
  if (nearest != nullptr)
    problem.append(" (did you mean ").append(QuotedVisible(KeyName(*nearest))).append("?)");
  return problem;
}

}  // namespace

std::string MaskConfigText(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const std::size_t keyEnd = PasswordKeyEnd(text);
    if (keyEnd == std::string_view::npos) {
      shown.append(text);
      break;
    }
    shown.append(text.substr(0, keyEnd));
    std::size_t at = keyEnd;
    while (at < text.size() && LineEndLength(text, at) == 0)
      ++at;
    if (at > keyEnd) shown += " ********";
    text.remove_prefix(at);
    if (!text.empty()) {
      const std::size_t length = LineEndLength(text, 0);
      shown.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return shown;
}

bool KeyNamesPassword(std::string_view key) {
  return PasswordKeyEnd(key) != std::string_view::npos;
}

namespace {

// Remembers where a key was given. A key of one value given twice in the
// file is said: the later line counts, and the earlier one may be the one
// its writer is looking at. (An -o is given to replace the file's.)
void NotePlace(PostSettings& settings, const KeyEntry& entry, const LineContext& context) {
  PostSettings::KeyGiven& place = settings.places[static_cast<std::size_t>(entry.key)];
  if (entry.key != Key::Attr && place.line != 0 && context.option.empty()) {
    PrintWarning((VisibleCopy(context.Location()) + ": " + KeyName(entry) +
                  " is given again (first on line " + std::to_string(place.line) +
                  "): this line counts")
                     .c_str());
  }
  place.path = context.configPath;
  place.line = context.option.empty() ? context.number : 0;
  place.option = context.option;
}

// Handles one trimmed, non-blank, non-comment line; false stops the load.
bool ApplyLine(StringSlot& line, PostSettings& settings, const LineContext& context) {
  std::size_t keyLength = 0;
  const KeyEntry* entry = MatchKey(SlotText(line), &keyLength);
  if (entry == nullptr) {
    NoteLineProblem(context, context.secret ? std::string("the rest of a Password line")
                                            : UnknownKeyProblem(SlotText(line)));
    return Fail(Failure::InvalidString,
                context.secret ? "********" : MaskConfigText(SlotText(line)));
  }
  SlotTrimLeft(SlotDropFront(line, static_cast<long>(keyLength)));
  const char* value = SlotText(line);
  // Only an optional key can get here without a value.
  const char* problem = *value == '\0' ? "" : ValueProblem(entry->key, value);
  if (problem != nullptr) {
    NoteLineProblem(context, *problem != '\0'
                                 ? std::string(problem)
                                 : QuotedVisible(KeyName(*entry)).append(" needs a value"));
    return Fail(Failure::InvalidKeyLine, KeyName(*entry));
  }

  NotePlace(settings, *entry, context);
  switch (entry->key) {
    case Key::Address:
      return SetAddress(settings.destination, settings.hasDestination, *entry, value, context);
    case Key::AddressFrom:
      return SetAddress(settings.origin, settings.hasOrigin, *entry, value, context);
    case Key::PKTdir:
      SlotAssign(settings.packetDirectory, value);
      TerminatePacketDirectory(settings.packetDirectory, kNativePathStyle);
      return true;
    case Key::Origin:
      SlotAssign(settings.originText, value);
      return true;
    case Key::Attr: {
      // Every letter counts, a remark's too: "Attr PL  # private local"
      // makes the message in transit as well. Said, not refused.
      const std::string warning = AttributeWordWarning(value, QuotedVisible(MaskConfigText(value)));
      if (!warning.empty())
        PrintWarning((VisibleCopy(context.Location()) + ": " + warning).c_str());
      ParseAttributeLetters(settings.attributes, value);
      return true;
    }
    case Key::SerialFile:
      SlotAssign(settings.serialFile, value);
      return true;
    case Key::Password:
      SlotAssign(settings.password, value);
      return true;
    case Key::Charset:
      settings.charset = FindCharset(value);
      return true;
    case Key::InputCharset:
      SlotAssign(settings.inputCharset, InputIconvName(value));
      return true;
    case Key::TZUTC:
      settings.utcOffsetLine = SameWordIgnoringCase(value, "yes");
      return true;
    case Key::LogFile:
      SlotAssign(settings.logFile, value);
      return true;
    case Key::AttachDir:
      SlotAssign(settings.attachDirectory, value);
      TerminatePacketDirectory(settings.attachDirectory, kNativePathStyle);
      return true;
  }
  return false;
}

// The key of the first required line that is missing, in the order they
// are reported.
const char* MissingKey(const PostSettings& settings) {
  if (SlotText(settings.originText) == nullptr) return "Origin";
  if (!settings.hasDestination) return "Address";
  if (!settings.hasOrigin) return "AddressFrom";
  if (SlotText(settings.packetDirectory) == nullptr) return "PKTdir";
  return nullptr;
}

// Tabs as blanks, and blanks and line ends off either end.
void TidyLine(StringSlot& line) {
  for (char* p = line.text.get(); *p != '\0'; ++p) {
    if (*p == '\t') *p = ' ';
  }
  SlotTrimLeft(SlotTrimRight(line));
}

// An -o KEY=VALUE, read as the line "KEY VALUE" after the file's; messages
// name it as the option (a password's value never).
bool ApplyOption(const char* option, PostSettings& settings) {
  const char* equals = std::strchr(option, '=');
  const std::string key(
      option, equals != nullptr ? static_cast<std::size_t>(equals - option) : std::strlen(option));
  const char* value = equals != nullptr ? equals + 1 : "";
  LineContext context;
  context.option =
      "-o " + (MayHoldPassword(key.c_str()) ? key + "=********" : MaskConfigText(option));
  StringSlot line;
  SlotInit(line, (key + " " + value).c_str());
  TidyLine(line);
  return ApplyLine(line, settings, context);
}

bool ReadAllLines(TextStream& file, const char* configPath, PostSettings& settings) {
  char piece[TEXT_PIECE_ROOM];
  std::size_t length = 0;
  LineContext context;
  context.configPath = configPath;
  context.number = 1;
  bool first = true;
  bool continues = false;  // the piece goes on the line the last one began
  bool warned = false;
  for (;;) {
    const TextStatus status = ReadTextPiece(file, piece, &length);
    if (status == TextStatus::End) return true;
    if (status == TextStatus::Error) {
      NoteSystemError(configPath, file.error);
      return Fail(Failure::ErrorReading, configPath);
    }
    const char* text = piece;
    // A byte-order mark that an editor put before the first line.
    if (first && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    first = false;
    if (continues && !warned && std::strcmp(text, "\n") != 0) {
      PrintWarning((VisibleCopy(context.Location()) + ": line longer than " +
                    std::to_string(TEXT_PIECE_ROOM - 1) + " bytes, read as several lines")
                       .c_str());
      warned = true;
    }
    const bool endsLine = length > 0 && piece[length - 1] == '\n';
    if (!continues) context.secret = false;

    StringSlot line;
    SlotInit(line, text);
    TidyLine(line);
    const char linefirst = SlotText(line)[0];
    const bool skip = linefirst == '\0' || linefirst == '#' || linefirst == ';';
    // What follows a line that may hold a password, when it is cut into
    // pieces, is never shown either.
    const bool passwordLike = !skip && !continues && !endsLine && MayHoldPassword(SlotText(line));
    if (!skip && !ApplyLine(line, settings, context)) return false;
    if (passwordLike) context.secret = true;
    continues = !endsLine;
    if (endsLine) {
      ++context.number;
      warned = false;
    }
  }
}

}  // namespace

static_assert(sizeof kKeys / sizeof kKeys[0] == CONFIGURATION_KEY_COUNT);

std::string KeyPlace(const PostSettings& settings, std::string_view key) {
  for (const KeyEntry& entry : kKeys) {
    if (KeyName(entry) != key) continue;
    const PostSettings::KeyGiven& place = settings.places[static_cast<std::size_t>(entry.key)];
    if (!place.option.empty()) return place.option;
    return place.line != 0 ? FileLine(place.path, place.line) : std::string();
  }
  return std::string();
}

std::string ConfigurationKeys() {
  std::string keys;
  for (const KeyEntry& entry : kKeys) {
    if (!keys.empty()) keys += ' ';
    keys += KeyName(entry);
  }
  return keys;
}

void TerminatePacketDirectory(StringSlot& directory, PathStyle style) {
  const char* text = SlotText(directory);
  if (text == nullptr) return;
  const std::size_t length = std::strlen(text);
  const char last = length > 0 ? text[length - 1] : '\0';
  const char separator = PreferredSeparator(style);
  if (last == separator || (style == PathStyle::Dos && last == ':')) return;
  const char tail[] = {separator, '\0'};
  SlotAppend(directory, tail);
}

bool LoadSettings(TextStream& file, const char* configPath, PostSettings& settings,
                  std::span<const char* const> options) {
  const bool read = ReadAllLines(file, configPath, settings);
  CloseTextStream(file);
  if (!read) return false;
  for (const char* option : options) {
    if (!ApplyOption(option, settings)) return false;
  }
  if (const char* missing = MissingKey(settings)) return Fail(Failure::MissingLine, missing);
  return true;
}
