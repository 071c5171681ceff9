// Showing a message's text as its writer meant it: decoded from the
// character set its CHRS line names (FTS-5003) into UTF-8 for the terminal.
// A byte the set does not define, and an 8-bit byte of a message without a
// CHRS line that is no part of valid UTF-8, is shown as "\xNN", never raw.
#pragma once

#include <string>
#include <string_view>

struct TextDecoding {
  // Single-byte sets: what each byte from 0x80 on stands for, in UTF-8;
  // empty where the set defines nothing. Otherwise the text is taken as
  // UTF-8.
  bool table = false;
  std::string bytes[128];
};

// The decoding for each message text of a packet: from its CHRS line
// ("\x01CHRS: CP866 2"), or UTF-8 when it has none or names a set the
// converter does not know. A packet's messages nearly always name one set:
// each set's decoding is made once.
class TextDecodings {
 public:
  const TextDecoding& For(std::string_view text);

 private:
  bool made_ = false;
  std::string identifier_;
  TextDecoding decoding_;
};

// Appends text decoded and made visible: control bytes, C1 controls and
// "\" as "\xNN" (as the raw view shows them), undecodable bytes too.
void AppendDecoded(std::string& out, std::string_view text, const TextDecoding& decoding);
