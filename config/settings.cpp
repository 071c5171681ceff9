#include "config/settings.h"

#include <cerrno>
#include <cstring>

#include "support/ascii_case.h"
#include "support/messages.h"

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
};

struct KeyEntry {
  const char* text;  // trailing blank included: a key alone on its line matches nothing
  Key key;
  // The optional keys also match alone on their line, so that an empty value
  // is reported as their own invalid line.
  const char* invalidLine;
};

// Tried in this order; the first that matches decides.
constexpr KeyEntry kKeys[] = {
    {"Address ", Key::Address, nullptr},
    {"AddressFrom ", Key::AddressFrom, nullptr},
    {"PKTdir ", Key::PKTdir, nullptr},
    {"Origin ", Key::Origin, nullptr},
    {"Attr ", Key::Attr, nullptr},
    {"SerialFile ", Key::SerialFile, "Invalid SerialFile line in CFG file"},
    {"Password ", Key::Password, "Invalid Password line in CFG file"},
    {"Charset ", Key::Charset, "Invalid Charset line in CFG file"},
    {"InputCharset ", Key::InputCharset, "Invalid InputCharset line in CFG file"},
    {"TZUTC ", Key::TZUTC, "Invalid TZUTC line in CFG file"},
    {"LogFile ", Key::LogFile, "Invalid LogFile line in CFG file"},
};

// Whether the value of an optional key is one it takes. A password is never
// shown: its line is named, not quoted.
bool IsValidValue(Key key, const char* value) {
  switch (key) {
    case Key::Password:
      return std::strlen(value) <= PACKET_PASSWORD_LIMIT;
    case Key::Charset:
      // A set the converter lacks is reported when the post opens it.
      return FindCharset(value) != nullptr;
    case Key::InputCharset: {
      const int problem = InputCharsetProblem(value);
      // A converter that could not be loaded is the system's trouble, not a
      // bad line: say why.
      if (problem != 0 && problem != EINVAL) NoteConversionError(value, problem);
      return problem == 0;
    }
    case Key::TZUTC:
      return SameWordIgnoringCase(value, "yes") || SameWordIgnoringCase(value, "no");
    default:
      return true;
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
    if (StartsWithKey(line, entry.text, entry.invalidLine != nullptr)) {
      *keyLength = std::strlen(entry.text);
      const std::size_t lineLength = std::strlen(line);
      if (*keyLength > lineLength) *keyLength = lineLength;
      return &entry;
    }
  }
  return nullptr;
}

bool SetAddress(NodeAddress& address, bool& present, const char* value) {
  NodeAddress parsed;
  ParseNodeAddress(parsed, value);
  if (!IsConcreteAddress(parsed)) {
    PrintMessage("Invalid address %s\n", value);
    return false;
  }
  address = parsed;
  present = true;
  return true;
}

// Handles one trimmed, non-blank, non-comment line; false stops the load.
bool ApplyLine(StringSlot& line, PostSettings& settings) {
  std::size_t keyLength = 0;
  const KeyEntry* entry = MatchKey(SlotText(line), &keyLength);
  if (entry == nullptr) {
    PrintMessage("Invalid string in CFG-file: %s\n", SlotText(line));
    return false;
  }
  SlotTrimLeft(SlotDropFront(line, static_cast<long>(keyLength)));
  const char* value = SlotText(line);
  // Only an optional key can get here without a value.
  if (*value == '\0' || !IsValidValue(entry->key, value)) {
    PrintLine(entry->invalidLine);
    return false;
  }

  switch (entry->key) {
    case Key::Address:
      return SetAddress(settings.destination, settings.hasDestination, value);
    case Key::AddressFrom:
      return SetAddress(settings.origin, settings.hasOrigin, value);
    case Key::PKTdir:
      SlotAssign(settings.packetDirectory, value);
      TerminatePacketDirectory(settings.packetDirectory, kNativePathStyle);
      return true;
    case Key::Origin:
      SlotAssign(settings.originText, value);
      return true;
    case Key::Attr:
      ParseAttributeLetters(settings.attributes, value);
      return true;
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
      SlotAssign(settings.inputCharset, value);
      return true;
    case Key::TZUTC:
      settings.utcOffsetLine = SameWordIgnoringCase(value, "yes");
      return true;
    case Key::LogFile:
      SlotAssign(settings.logFile, value);
      return true;
  }
  return false;
}

// The first required line that is missing, in the order they are reported.
const char* MissingLine(const PostSettings& settings) {
  if (SlotText(settings.originText) == nullptr) return "Missing Origin line in CFG file";
  if (!settings.hasDestination) return "Missing Address line in CFG file";
  if (!settings.hasOrigin) return "Missing AddressFrom line in CFG file";
  if (SlotText(settings.packetDirectory) == nullptr) return "Missing PKTdir line in CFG file";
  return nullptr;
}

bool ReadAllLines(TextStream& file, const char* configPath, PostSettings& settings) {
  char piece[TEXT_PIECE_ROOM];
  std::size_t length = 0;
  for (;;) {
    const TextStatus status = ReadTextPiece(file, piece, &length);
    if (status == TextStatus::End) return true;
    if (status == TextStatus::Error) {
      NoteSystemError(configPath, file.error);
      PrintMessage("Error reading %s\n", configPath);
      return false;
    }
    StringSlot line;
    SlotInit(line, piece);
    if (SlotText(line) == nullptr) return false;
    for (char* p = line.text.get(); *p != '\0'; ++p) {
      if (*p == '\t') *p = ' ';
    }
    SlotTrimLeft(SlotTrimRight(line));
    const char first = SlotText(line)[0];
    if (first == '\0' || first == '#' || first == ';') continue;
    if (!ApplyLine(line, settings)) return false;
  }
}

}  // namespace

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

bool LoadSettings(TextStream& file, const char* configPath, PostSettings& settings) {
  const bool read = ReadAllLines(file, configPath, settings);
  CloseTextStream(file);
  if (!read) return false;
  if (const char* missing = MissingLine(settings)) {
    PrintLine(missing);
    return false;
  }
  return true;
}
