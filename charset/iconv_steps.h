// The converter's one door to iconv: opening a conversion (the tool's only
// iconv_open), the steps a conversion takes through it, and the locale its
// transliteration runs under. No other file calls iconv.
#pragma once

#include <cstddef>
#include <cstdint>

// Where converted bytes go.
struct ConversionSink {
  virtual char* Room(std::size_t* size) = 0;  // null: nothing more can go out
  virtual void Commit(std::size_t used) = 0;

 protected:
  ~ConversionSink() = default;
};

// Byte sequences of the input that its set does not define (each becomes
// "?"): how many, and where the first one stood in the whole input. A
// conversion notes them only while block names the block it converts.
struct InputRefusals {
  unsigned long long count = 0;
  unsigned long long firstAt = 0;
  const char* block = nullptr;     // the block being converted; null: not counted
  unsigned long long blockAt = 0;  // its offset in the whole input
  void Note(const char* at) {
    if (block == nullptr) return;
    if (count++ == 0) firstAt = blockAt + static_cast<unsigned long long>(at - block);
  }
};

// The sets' name for wide characters: decoders write them, encoders read them.
inline constexpr const char* WIDE_CHARACTERS = "WCHAR_T";

// An open iconv conversion, closed when it goes.
class IconvHandle {
 public:
  IconvHandle() = default;
  ~IconvHandle();
  IconvHandle(IconvHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  IconvHandle& operator=(IconvHandle&& other) noexcept;
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool IsOpen() const { return handle_ != nullptr; }
  void* get() const { return handle_; }
  void Close();

 private:
  friend int OpenIconv(IconvHandle& handle, const char* to, const char* from);
  void* handle_ = nullptr;
};

// Opens handle for a conversion from one set into another: 0 when open;
// EINVAL when iconv knows either set not; otherwise the system's reason
// (EIO, EMFILE). Running out of memory throws std::bad_alloc.
int OpenIconv(IconvHandle& handle, const char* to, const char* from);

// glibc transliterates by the tables of the calling thread's locale: "ł"
// becomes "l" under C.UTF-8 but "?" under C, the locale cron runs in. The
// tool sets no locale of its own, so while one of these lives conversions
// run under C.UTF-8's tables, and the same text always gives the same
// packet. Where C.UTF-8 is missing, they run under the caller's.
class TransliterationLocale {
 public:
  TransliterationLocale();  // throws std::bad_alloc when memory runs out
  ~TransliterationLocale();
  TransliterationLocale(const TransliterationLocale&) = delete;
  TransliterationLocale& operator=(const TransliterationLocale&) = delete;

 private:
  void* previous_ = nullptr;
};

enum class Step { Done, NeedRoom, CutShort };

// Decodes from *in into wide characters at *out until the input or the room
// runs out. Sequences that are not valid become "?"; so does a cut-off one
// when last, else it waits (CutShort). *refusedHere carries from one call to
// the next whether the last refusal was reported right where *in stands.
Step DecodeStep(IconvHandle& decoder, char** in, std::size_t* inLeft, char** out,
                std::size_t* outLeft, bool last, bool* refusedHere, InputRefusals& refusals);

// Writes what the conversion holds back (a base letter waiting for a
// combining mark) and returns it to its initial shift state.
Step FlushStep(IconvHandle& handle, char** out, std::size_t* outLeft);

// Returns a conversion to its initial state, writing nothing.
void ResetConversion(IconvHandle& handle);

// Wide characters into the encoder's set through sink; one that the set
// lacks and cannot be transliterated becomes "?". With finish, the encoder
// ends in its initial state. False once nothing more can go out.
bool Encode(IconvHandle& encoder, const char* wide, std::size_t size, ConversionSink& sink,
            bool finish);

// What every byte decodes to alone into wide characters, or -1 for a byte
// the set refuses; false when the set is not one of single, self-contained
// bytes (a byte leads a longer sequence, or is held back). Leaves the
// decoder in its initial state.
bool DecodeBytes(IconvHandle& decoder, std::int32_t (&codes)[256]);
