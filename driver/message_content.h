// What goes into the one message a post writes, assembled from the command
// line's words and the settings: its header, its texts and control lines,
// and the conversion into the packet's character set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "charset/converter.h"
#include "config/settings.h"
#include "driver/post_request.h"
#include "packet/packed_message.h"
#include "support/platform.h"

// The packet's character set, when the configuration names one: its CHRS
// line's text and the conversion into it.
struct PostCharset {
  std::string line;  // "CP866 2"
  TextConverter converter;
  // From UTF-8, when the input set is another: for the texts that are valid
  // UTF-8 (MessageContent::utf8Converter).
  TextConverter fromUtf8;
};

// A netmail's FLAGS line text, "DIR IMM", from --direct and --immediate;
// empty for none.
std::string NetmailFlagsLine(const NetmailFlags& flags);

// Opens the conversion the settings name (none without Charset). False,
// with the failure noted, when it cannot be opened.
bool OpenPostCharset(const PostSettings& settings, PostCharset& charset);

// The message header: a netmail's goes to its addressee, an echomail's to
// the configured node, as the packet does; a netmail's --crash and --hold
// set their attribute bits.
MessageHeader BuildPostMessageHeader(const PostRequest& request, const PostSettings& settings,
                                     const ClockReading& clock);

// The input set as the warnings name it: "UTF-8 (the default without
// InputCharset)", "CP1251 (InputCharset)".
std::string InputSetShown(const PostSettings& settings);

// What the post says of its words as the packet will hold them (the
// message's PacketFields): a field that cuts one, and bytes of one the
// input set does not define (each became "?").
std::vector<std::string> WordWarnings(const std::vector<FieldInPacket>& fields,
                                      const PostSettings& settings);

// Without a Charset the message goes out without a CHRS line: one warning
// when its words (fields, its PacketFields), its origin or (bodyEightBit)
// its body hold 8-bit bytes, saying where; empty otherwise.
std::string EightBitWithoutCharsetWarning(const MessageContent& content,
                                          const std::vector<FieldInPacket>& fields,
                                          bool bodyEightBit);

// What the message carries. It borrows from request, settings, charset and
// flagsLine (NetmailFlagsLine's).
MessageContent BuildMessageContent(const PostRequest& request, const PostSettings& settings,
                                   const ClockReading& clock, PostCharset& charset,
                                   const std::string& flagsLine, std::uint32_t serial);
