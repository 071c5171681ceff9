// A post built from the input, through the tool's own code: a configuration
// with any of the optional keys, the command line's words and a body, put
// together as the posting sequence puts them (driver/message_content.h). The
// packet it writes must read back whole through the strict walk, and the
// check must find no error in it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "charset/charset_table.h"
#include "config/settings.h"
#include "driver/command_line.h"
#include "driver/message_content.h"
#include "fuzz/fuzz_support.h"
#include "inspect/packet_check.h"
#include "inspect/packet_view.h"
#include "packet/packed_message.h"
#include "packet/packet_header.h"

namespace {

// An InputCharset line takes one of these, picked by the bits of keys from 12 up, modulo the
// list's length.
constexpr const char* kInputs[] = {"UTF-8", "CP1251", "LATIN-1", "KOI8-R", "CP949", "CP1258"};

// A configuration value: one line, no byte the text rules or the trims
// would take away, never empty.
std::string Value(FuzzedDataProvider& data, std::size_t most, const char* otherwise) {
  // Control bytes, 0x7F and blanks before the first kept byte are dropped, while bytes from 0x80
  // up stay: " a", a tab, then "b " comes out as "ab". A line feed therefore cannot end the value
  // early and start a configuration line of its own.
  std::string value;
  for (const char c : data.ConsumeRandomLengthString(most)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte != 0x7F && c != '\x1a')
      value.push_back(c);
    else if (c == ' ' && !value.empty())
      value.push_back(c);
  }
  // Blanks inside the value stay; only those at its end go.
  while (!value.empty() && value.back() == ' ')
    value.pop_back();
  return value.empty() ? otherwise : value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  // Bits 0 to 4 each switch on one optional line, bit 5 chooses netmail, and bits 16 to 19 are the
  // netmail flags. The two charset picks shift by 8 and 12 and use all the bits above, so they
  // overlap each other and the flags.
  const unsigned keys = data.ConsumeIntegral<unsigned>();
  // to_string widens the unsigned char to int, so the node and point are written as decimal
  // numbers from 0 to 255, such as 2:250/17.3.
  std::string config = "Address 2:250/100\nAddressFrom 2:250/" +
                       std::to_string(data.ConsumeIntegral<unsigned char>()) + "." +
                       std::to_string(data.ConsumeIntegral<unsigned char>()) +
                       "\nPKTdir /tmp/\nOrigin " + Value(data, 80, "Station") + "\n";
  if (keys & 1) config += "Password " + Value(data, 8, "SECRET").substr(0, 8) + "\n";
  if (keys & 2)
    config += std::string("Charset ") +
              PacketCharsets()[(keys >> 8) % PacketCharsets().size()].identifier + "\n";
  if (keys & 4)
    config += std::string("InputCharset ") + kInputs[(keys >> 12) % std::size(kInputs)] + "\n";
  if (keys & 8) config += "TZUTC yes\n";
  if (keys & 16) config += "Attr " + Value(data, 8, "PL") + "\n";
  const bool netmail = (keys & 32) != 0;
  // An invalid tag is replaced instead of ending the run, so the rest of the input still gets
  // tested.
  std::string area = Value(data, 40, "SKELDA.TEST");
  if (!IsValidAreaTag(area.c_str())) area = "SKELDA.TEST";
  // These three skip Value and may hold control bytes, line ends or zeros; as C strings they end
  // at their first zero byte.
  const std::string from = data.ConsumeRandomLengthString(60);
  const std::string to = data.ConsumeRandomLengthString(60);
  const std::string subject = data.ConsumeRandomLengthString(100);
  // This takes all that is left, so anything consumed after it would come out empty.
  const std::string body = data.ConsumeRemainingBytesAsString();

  static MemoryFile configFile("skelda.CFG");
  configFile.Fill(reinterpret_cast<const std::uint8_t*>(config.data()), config.size());
  TextStream configStream;
  AttachTextStream(configStream, configFile.Open());
  PostSettings settings;
  // A configuration or a charset pair that is refused is no failure: the input just ends here.
  if (!LoadSettings(configStream, "skelda.CFG", settings)) return 0;

  PostCharset charset;
  if (!OpenPostCharset(settings, charset)) return 0;
  // A constant clock keeps a failing input repeatable whatever the time of the run.
  const ClockReading clock{2026, 12, 24, 1, 2, 3, 60};
  // The request holds pointers into the strings above, which must stay alive and unchanged while
  // it is in use.
  PostRequest request{};
  request.areaTag = area.c_str();
  request.fromName = from.c_str();
  request.toName = to.c_str();
  request.subject = subject.c_str();
  request.netmail = netmail;
  ParseStrictNodeAddress(request.netmailTo, "2:5020/1.3");
  request.netmailFlags = NetmailFlags{((keys >> 16) & 1) != 0, ((keys >> 17) & 1) != 0,
                                      ((keys >> 18) & 1) != 0, ((keys >> 19) & 1) != 0};
  const std::string flagsLine = NetmailFlagsLine(request.netmailFlags);
  const MessageContent content =
      BuildMessageContent(request, settings, clock, charset, flagsLine, 0x2f3a1b4c);

  static MemoryFile packetFile("packet");
  static MemoryFile bodyFile("body");
  packetFile.Fill(nullptr, 0);
  bodyFile.Fill(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  OutputFile out;
  AttachOutputFile(out, packetFile.Open());
  TextStream bodyStream;
  AttachTextStream(bodyStream, bodyFile.Open());
  // Header, message and end mark go out in the packet's own order, and the flush must come before
  // Contents, which sees only what has reached the file.
  WritePacketHeader(out, BuildPacketHeader(settings, clock));
  const MessageHeader header = BuildPostMessageHeader(request, settings, clock);
  if (WritePackedMessage(out, header, content, bodyStream).outcome != BodyOutcome::Copied) {
    std::abort();
  }
  WritePacketEnd(out);
  if (!OutputFlush(out)) std::abort();

  // start points into this string, so it has to outlive both readings.
  const std::string packet = packetFile.Contents();
  const auto* start = reinterpret_cast<const unsigned char*>(packet.data());
  static std::FILE* sink = std::fopen("/dev/null", "w");
  ViewError error;
  if (!ViewPacket(start, packet.size(), sink, &error)) std::abort();
  // Findings below the error level are let through.
  for (const PacketFinding& finding : CheckPacket(start, packet.size())) {
    if (finding.level == FindingLevel::Error) {
      // The reason goes to standard error because standard output is silenced.
      std::fprintf(stderr, "error at %zu: %s\n", finding.offset, finding.reason.c_str());
      std::abort();
    }
  }
  return 0;
}
