// Showing a message's text as its writer meant it: decoded from the
// character set its CHRS line names (FTS-5003) into UTF-8 for the terminal.
// A byte the set does not define, and an 8-bit byte of a message without a
// CHRS line that is no part of valid UTF-8, is shown as "\xNN", never raw;
// so is every control, C1 and bidi character, whatever set it came from.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

struct TextDecoding {
  // Single-byte sets: what each byte from 0x80 on stands for, in UTF-8;
  // empty where the set defines nothing, or the character must not reach a
  // terminal. Otherwise the text is taken as UTF-8.
  bool table = false;
  std::string bytes[128];
};

// The decoding a set's text is shown through: a table for a set of single
// bytes that writes ASCII as ASCII and decodes no byte to a control
// character other than the byte's own C1 control; UTF-8 (as for a text
// without a CHRS line) for any other set, and for one the converter does
// not know. Throws std::bad_alloc when memory runs out.
TextDecoding DecodingForSet(const std::string& identifier);

// The decoding for each message text of a packet: from its CHRS line
// ("\x01CHRS: CP866 2"), or UTF-8 when it has none. Each set's decoding is
// made once, however the messages alternate between sets, and stays valid
// while the TextDecodings lives; past the 64th set named, a packet's further
// sets are made anew for each message that names them.
class TextDecodings {
 public:
  const TextDecoding& For(std::string_view text);
  // How many decodings were made so far.
  std::size_t made() const { return made_; }

 private:
  // A packet could name a new set in every message: only so many are kept.
  static constexpr std::size_t kMostKept = 64;
  std::map<std::string, TextDecoding> kept_;
  TextDecoding utf8_;
  TextDecoding beyond_;  // a set named after kMostKept others
  std::size_t made_ = 0;
};

// Appends text decoded and made visible: control bytes, C1 controls, bidi
// controls and "\" as "\xNN" (as the raw view shows them), undecodable
// bytes too.
void AppendDecoded(std::string& out, std::string_view text, const TextDecoding& decoding);
