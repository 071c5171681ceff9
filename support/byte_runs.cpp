#include "support/byte_runs.h"

#include <cstring>

std::size_t RemoveByte(char* data, std::size_t size, char byte) {
  char* out = static_cast<char*>(std::memchr(data, byte, size));
  if (out == nullptr) return size;
  const char* const end = data + size;
  const char* in = out + 1;
  while (in < end) {
    const char* stop = static_cast<const char*>(std::memchr(in, byte, end - in));
    if (stop == nullptr) stop = end;
    const std::size_t run = static_cast<std::size_t>(stop - in);
    std::memmove(out, in, run);
    out += run;
    in = stop + 1;
  }
  return static_cast<std::size_t>(out - data);
}

void ReplaceByte(char* data, std::size_t size, char from, char to) {
  // A select rather than a branch, so that the compiler vectorises the loop.
  for (std::size_t i = 0; i < size; ++i)
    data[i] = data[i] == from ? to : data[i];
}
