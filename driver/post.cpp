#include "driver/post.h"

#include "config/settings.h"
#include "packet/msgid_serial.h"
#include "packet/packed_message.h"
#include "packet/packet_file.h"
#include "packet/packet_header.h"
#include "support/messages.h"
#include "support/platform.h"

int RunPost(TextStream& config, const PostRequest& request, const StringSlot& configPath) {
  PostSettings settings;
  if (!LoadSettings(config, SlotText(configPath), settings)) return EXIT_CONFIGURATION;

  // The command line's letters replace the configured word, they do not add to it.
  if (request.attributeLetters != nullptr) {
    settings.attributes = 0;
    ParseAttributeLetters(settings.attributes, request.attributeLetters);
  }

  const ClockReading clock = PlatformReadClock();
  const PacketHeader packetHeader = BuildPacketHeader(settings, clock);
  const MessageHeader messageHeader = BuildMessageHeader(settings, clock);

  const char* directory = SlotText(settings.packetDirectory);
  PendingPacket packet;
  if (!CreatePacketFile(packet, directory, PlatformCalendarTime())) return EXIT_PACKET;

  std::uint32_t serial = 0;
  if (!IssueMsgidSerial(directory, &serial)) {
    PrintMessage("Error creating %s\n", packet.name.get());
    DiscardPacketFile(packet);
    return EXIT_PACKET;
  }

  WritePacketHeader(packet.out, packetHeader);
  TextStream body;
  AttachTextStream(body, PlatformStandardInput());
  const TextStatus copied =
      WritePackedMessage(packet.out, messageHeader, request, settings, body, serial);
  if (copied == TextStatus::Error) {
    PrintLine("Error reading standard input");
    DiscardPacketFile(packet);
    return EXIT_PACKET;
  }
  WritePacketEnd(packet.out);

  if (!PublishPacketFile(packet)) return EXIT_PACKET;
  return EXIT_WRITTEN;
}
