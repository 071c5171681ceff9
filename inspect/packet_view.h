// Reading a packet back for people: every field of the packet header and of
// each packed message, in words, so that a post can be checked without a hex
// dump. Strict: anything that does not follow the packet layout stops the
// view with the offset where it goes wrong.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "inspect/packet_source.h"

struct ViewError {
  std::size_t offset = 0;
  std::string reason;
};

struct ViewOptions {
  bool showPassword = false;  // the packet password itself, not only that there is one
  bool raw = false;           // text bytes as they are, not decoded through the CHRS line
};

// Describes the packet source holds on out, read once as it streams: memory
// does not grow with the packet. A message text of up to a MiB is held
// before it is shown, so that its CHRS line decodes the names before it and
// its size is said first; a longer one is decoded by the CHRS line in its
// first MiB and its size said after its lines.
bool ViewPacket(PacketSource& source, std::FILE* out, ViewError* error,
                const ViewOptions& options = ViewOptions{});
// Describes the size bytes at data on out. False, with error filled in, when
// the packet is truncated or malformed; what came before is still described.
bool ViewPacket(const unsigned char* data, std::size_t size, std::FILE* out, ViewError* error,
                const ViewOptions& options = ViewOptions{});

// text with control characters made visible: 0x01 as "^A", other bytes below
// 0x20, 0x7F, "\" and the C1 controls (raw or in UTF-8) as "\xNN"; other
// bytes from 0x80 up as they are.
std::string VisibleText(const unsigned char* text, std::size_t length);
