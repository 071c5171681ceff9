#include "support/charset.h"

#include <iconv.h>

#include <cerrno>

#include "support/ascii_case.h"

namespace {

constexpr CharsetEntry kCharsets[] = {
    {"UTF-8", "UTF-8", 4, false},        {"CP437", "CP437", 2, true},
    {"CP850", "CP850", 2, true},         {"CP852", "CP852", 2, true},
    {"CP865", "CP865", 2, true},         {"CP866", "CP866", 2, true},
    {"CP1250", "CP1250", 2, true},       {"CP1251", "CP1251", 2, true},
    {"CP1252", "CP1252", 2, true},       {"LATIN-1", "ISO-8859-1", 2, true},
    {"LATIN-2", "ISO-8859-2", 2, true},  {"LATIN-5", "ISO-8859-9", 2, true},
    {"LATIN-9", "ISO-8859-15", 2, true},
};

iconv_t HandleOf(void* handle) {
  return static_cast<iconv_t>(handle);
}

enum class Step { Done, NeedRoom, CutShort };

// Converts from *in until the input or the room runs out. Sequences that are
// not valid become "?"; so does a cut-off one when last, else it waits.
Step ConvertStep(iconv_t handle, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft,
                 bool last) {
  while (*inLeft > 0) {
    if (iconv(handle, in, inLeft, out, outLeft) != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) return Step::NeedRoom;
    if (errno == EINVAL && !last) return Step::CutShort;
    // Not valid in the source set (EILSEQ), or cut off at the very end.
    if (*outLeft == 0) return Step::NeedRoom;
    *(*out)++ = '?';
    --*outLeft;
    ++*in;
    --*inLeft;
  }
  return Step::Done;
}

}  // namespace

const CharsetEntry* FindCharset(const char* identifier) {
  if (identifier == nullptr) return nullptr;
  for (const CharsetEntry& entry : kCharsets) {
    if (SameWordIgnoringCase(identifier, entry.identifier)) return &entry;
  }
  return nullptr;
}

bool IsUsableInputCharset(const char* iconvName) {
  TextConverter probe;
  if (!probe.Open("UTF-8", iconvName)) return false;
  char ascii[128];
  for (int c = 0; c < 128; ++c)
    ascii[c] = static_cast<char>(c);
  const std::string_view all(ascii, sizeof ascii);
  return probe.ConvertText(all) == all;
}

TextConverter::~TextConverter() {
  if (handle_ != nullptr) iconv_close(HandleOf(handle_));
}

bool TextConverter::Open(const char* toIconvName, const char* fromIconvName) {
  const std::string to = std::string(toIconvName) + "//TRANSLIT";
  const iconv_t handle = iconv_open(to.c_str(), fromIconvName);
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  if (handle_ != nullptr) iconv_close(HandleOf(handle_));
  handle_ = handle;
  return true;
}

std::string TextConverter::ConvertText(std::string_view text) {
  std::string converted;
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char room[256];
  for (;;) {
    char* out = room;
    std::size_t outLeft = sizeof room;
    const Step step = ConvertStep(HandleOf(handle_), &in, &inLeft, &out, &outLeft, true);
    converted.append(room, static_cast<std::size_t>(out - room));
    if (step != Step::NeedRoom) break;
  }
  // Back to the initial shift state, for sets that have one.
  char* out = room;
  std::size_t outLeft = sizeof room;
  iconv(HandleOf(handle_), nullptr, nullptr, &out, &outLeft);
  converted.append(room, static_cast<std::size_t>(out - room));
  return converted;
}

std::size_t TextConverter::ConvertInto(const char* in, std::size_t size, OutputFile& output,
                                       bool last) {
  char* next = const_cast<char*>(in);
  std::size_t left = size;
  for (;;) {
    std::size_t room = 0;
    char* space = OutputReserve(output, 64, &room);
    if (space == nullptr) return size;  // writing has failed: nothing more goes out
    char* out = space;
    std::size_t outLeft = room;
    const Step step = ConvertStep(HandleOf(handle_), &next, &left, &out, &outLeft, last);
    OutputCommit(output, static_cast<std::size_t>(out - space));
    if (step != Step::NeedRoom) break;
  }
  return size - left;
}
