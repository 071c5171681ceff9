// Arbitrary bytes as the configuration file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file("skelda.CFG");
  static TextStream stream;
  file.Fill(data, size);
  AttachTextStream(stream, file.Open());
  PostSettings settings;
  if (LoadSettings(stream, "skelda.CFG", settings)) {
    // What a loaded configuration promises the rest of the run.
    const char* directory = SlotText(settings.packetDirectory);
    if (directory == nullptr || SlotText(settings.originText) == nullptr) std::abort();
    if (directory[std::strlen(directory) - 1] != '/') std::abort();
    if (!IsConcreteAddress(settings.origin) || !IsConcreteAddress(settings.destination)) {
      std::abort();
    }
    // The optional keys hold only what they take.
    const char* password = SlotText(settings.password);
    if (password != nullptr && (*password == '\0' || std::strlen(password) > 8)) std::abort();
    if (settings.charset != nullptr && FindCharset(settings.charset->identifier) == nullptr) {
      std::abort();
    }
    const char* serial = SlotText(settings.serialFile);
    if (serial != nullptr && *serial == '\0') std::abort();
  }
  if (stream.file.IsOpen()) std::abort();  // closed on every way out
  return 0;
}
