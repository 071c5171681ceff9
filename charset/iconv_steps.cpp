#include "charset/iconv_steps.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// The room a "?" needs and then some: after one, the same place is tried
// again, and that try must not fail for want of room alone.
constexpr std::size_t kReplacementRoom = 16;

iconv_t HandleOf(const IconvHandle& handle) {
  return static_cast<iconv_t>(handle.get());
}

void PutReplacement(char** out, std::size_t* outLeft) {
  *(*out)++ = '?';
  --*outLeft;
}

// The decoders write wide characters: "?" as one of them.
constexpr wchar_t kWideReplacement = L'?';

void PutWideReplacement(char** out, std::size_t* outLeft) {
  std::memcpy(*out, &kWideReplacement, sizeof kWideReplacement);
  *out += sizeof kWideReplacement;
  *outLeft -= sizeof kWideReplacement;
}

locale_t TransliterationTables() {
  static locale_t wanted{};
  static bool looked = false;
  if (!looked) {
    errno = 0;
    wanted = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (wanted == locale_t{} && errno == ENOMEM) throw std::bad_alloc();
    looked = true;
  }
  return wanted;
}

// On EILSEQ iconv is documented to leave *in at the refused sequence, but
// some of glibc's decoders (CP949's, for one) step over it first. So the "?"
// is written for the refusal, and the same place tried once more: only when
// it is refused there again does the sequence really start there, and its
// first byte is skipped; where the text is cut into blocks changes nothing.
Step DecodeFrom(iconv_t handle, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft,
                bool last, const char** refused, InputRefusals& refusals) {
  const char*& refusedAt = *refused;
  while (*inLeft > 0) {
    // The decoder never gets the last kReplacementRoom bytes of the room, so
    // that a refusal always finds room for its "?": a decoder that stepped
    // over the refused sequence cannot have the "?" wait for the next room.
    if (*outLeft <= kReplacementRoom) return Step::NeedRoom;
    std::size_t room = *outLeft - kReplacementRoom;
    const std::size_t result = iconv(handle, in, inLeft, out, &room);
    *outLeft = room + kReplacementRoom;
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) return Step::NeedRoom;
    if (errno == EINVAL && !last) return Step::CutShort;
    if (*in == refusedAt) {
      ++*in;
      --*inLeft;
      refusedAt = nullptr;
      continue;
    }
    PutWideReplacement(out, outLeft);
    refusals.Note(*in);
    refusedAt = *in;
  }
  return Step::Done;
}

// The one wide character a byte decodes to alone, with nothing held back:
// 1 when so (in *code), 0 for a byte the set refuses, -1 when the set is
// not one of single, self-contained bytes (a lead byte, a held letter).
int DecodeOneByte(iconv_t decoder, unsigned char byte, std::uint32_t* code) {
  iconv(decoder, nullptr, nullptr, nullptr, nullptr);
  char in = static_cast<char>(byte);
  char* inPointer = &in;
  std::size_t inLeft = 1;
  wchar_t wide[4];
  char* out = reinterpret_cast<char*>(wide);
  std::size_t outLeft = sizeof wide;
  const std::size_t result = iconv(decoder, &inPointer, &inLeft, &out, &outLeft);
  if (result == static_cast<std::size_t>(-1)) {
    const int error = errno;
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    return error == EILSEQ && inLeft == 1 ? 0 : -1;
  }
  const std::size_t produced = sizeof wide - outLeft;
  // Whatever a flush still writes was held back: not self-contained.
  std::size_t flushLeft = outLeft;
  iconv(decoder, nullptr, nullptr, &out, &flushLeft);
  if (produced != sizeof(wchar_t) || flushLeft != outLeft) return -1;
  *code = static_cast<std::uint32_t>(wide[0]);
  return 1;
}

}  // namespace

IconvHandle::~IconvHandle() {
  Close();
}

IconvHandle& IconvHandle::operator=(IconvHandle&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

void IconvHandle::Close() {
  if (handle_ != nullptr) iconv_close(static_cast<iconv_t>(handle_));
  handle_ = nullptr;
}

int OpenIconv(IconvHandle& handle, const char* to, const char* from) {
  handle.Close();
  // glibc reports a conversion module that could not be loaded for want of
  // memory as an unknown set (EINVAL), so an unknown set is asked for once
  // more before it is taken as one.
  errno = 0;
  iconv_t opened = iconv_open(to, from);
  if (opened == reinterpret_cast<iconv_t>(-1) && errno == EINVAL) {
    errno = 0;
    opened = iconv_open(to, from);
  }
  if (opened == reinterpret_cast<iconv_t>(-1)) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return errno != 0 ? errno : EINVAL;
  }
  handle.handle_ = opened;
  return 0;
}

TransliterationLocale::TransliterationLocale() {
  if (const locale_t wanted = TransliterationTables()) previous_ = uselocale(wanted);
}

TransliterationLocale::~TransliterationLocale() {
  if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

Step DecodeStep(IconvHandle& decoder, char** in, std::size_t* inLeft, char** out,
                std::size_t* outLeft, bool last, bool* refusedHere, InputRefusals& refusals) {
  const char* refusedAt = *refusedHere ? *in : nullptr;
  const Step step =
      DecodeFrom(HandleOf(decoder), in, inLeft, out, outLeft, last, &refusedAt, refusals);
  *refusedHere = refusedAt != nullptr && refusedAt == *in;
  return step;
}

Step FlushStep(IconvHandle& handle, char** out, std::size_t* outLeft) {
  if (iconv(HandleOf(handle), nullptr, nullptr, out, outLeft) == static_cast<std::size_t>(-1) &&
      errno == E2BIG) {
    return Step::NeedRoom;
  }
  return Step::Done;
}

void ResetConversion(IconvHandle& handle) {
  iconv(HandleOf(handle), nullptr, nullptr, nullptr, nullptr);
}

bool Encode(IconvHandle& encoder, const char* wide, std::size_t size, ConversionSink& sink,
            bool finish) {
  char* next = const_cast<char*>(wide);
  std::size_t left = size;
  for (;;) {
    std::size_t room = 0;
    char* space = sink.Room(&room);
    if (space == nullptr) return false;
    char* out = space;
    std::size_t outLeft = room;
    Step step = Step::Done;
    while (left > 0) {
      if (iconv(HandleOf(encoder), &next, &left, &out, &outLeft) != static_cast<std::size_t>(-1)) {
        continue;
      }
      if (errno == E2BIG || outLeft == 0) {
        step = Step::NeedRoom;
        break;
      }
      // Every wide character is valid: this one has no place in the set.
      PutReplacement(&out, &outLeft);
      next += sizeof(wchar_t);
      left -= sizeof(wchar_t);
    }
    if (step == Step::Done && finish) step = FlushStep(encoder, &out, &outLeft);
    sink.Commit(static_cast<std::size_t>(out - space));
    if (step != Step::NeedRoom) return true;
  }
}

bool DecodeBytes(IconvHandle& decoder, std::int32_t (&codes)[256]) {
  bool single = true;
  for (int byte = 0; byte <= 0xFF && single; ++byte) {
    std::uint32_t code = 0;
    const int decoded = DecodeOneByte(HandleOf(decoder), static_cast<unsigned char>(byte), &code);
    single = decoded >= 0;
    codes[byte] = decoded == 1 ? static_cast<std::int32_t>(code) : -1;
  }
  ResetConversion(decoder);
  return single;
}
