/*
 * Builds FidoNet test packets, many of them odd or damaged in one chosen way, from a seed and an
 * index. GeneratePacket seeds one Rng, then either mutates a copy of a posted packet or lets a
 * family fill a Build, which Assemble turns into a header, encoded messages, an end and a last
 * change to the bytes. The same Rng passes through all these steps, so adding or moving a draw
 * changes what is drawn after it. Numbered marks in subjects and bodies let FindStartMark tell
 * which message some bytes came from. A family must settle the Build's sender before it makes
 * messages, because they copy that address into their text.
 */
#include "tests/tossers/families.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <utility>

namespace {

// A seeded source of choices.
struct Rng {
  std::mt19937_64 engine;
  // The remainder keeps the result within 0 to n - 1. For n of 1 or less it returns 0 without
  // drawing, so a choice with one outcome leaves the later choices as they were.
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(engine() % static_cast<unsigned>(n)); }
  // Both ends are included: Between(1, 8) is 1 + Below(8). If high is under low, Below gets 0 or
  // less and the result is low.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  // Below(100) gives 0 to 99, so Chance(15) holds for the fifteen values 0 to 14.
  bool Chance(int percent) { return Below(100) < percent; }
  // The options must not be empty, since element 0 would be read even then. The reference points
  // into the caller's vector; where that is a temporary, it dies at the end of the full
  // expression, so the value has to be copied within it.
  template <typename T>
  const T& Pick(const std::vector<T>& options) {
    return options[static_cast<std::size_t>(Below(static_cast<int>(options.size())))];
  }
};

struct Address {
  int zone, net, node, point;
};

// The tossers' node, its point and its boss (both links of the area).
constexpr Address kNode{2, 250, 100, 0};
constexpr Address kPoint{2, 250, 100, 7};
constexpr Address kBoss{2, 250, 1, 0};

// Gives "2:250/100.7" for kPoint and "2:250/1" for kBoss, as a point of 0 is left out. With
// withPoint false the point is dropped even when set, which is the form the INTL line uses.
std::string AddressText(const Address& a, bool withPoint = true) {
  std::string text =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (withPoint && a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

// Overwrites two bytes, the low one first, so 0x0100 is stored as 00 01. The string must already
// reach at + 1, since nothing grows here, and bits above the low 16 are dropped.
void PutWord(std::string* bytes, std::size_t at, unsigned value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// TwoPlusFakeNet differs from TwoPlus just for a sender with a point, and TwoFilled differs from
// Two just in its last 20 bytes.
enum class HeaderType { TwoPlus, TwoPlusFakeNet, TwoTwoDomain, TwoTwoNoDomain, Two, TwoFilled };

// The name becomes the last part of a generated packet's family, as in "clean/type-2.2-domain".
const char* HeaderName(HeaderType type) {
  switch (type) {
    case HeaderType::TwoPlus:
      return "type-2+";
    case HeaderType::TwoPlusFakeNet:
      return "type-2+-fake-net";
    case HeaderType::TwoTwoDomain:
      return "type-2.2-domain";
    case HeaderType::TwoTwoNoDomain:
      return "type-2.2-no-domain";
    case HeaderType::Two:
      return "type-2";
    case HeaderType::TwoFilled:
      return "type-2-filled";
  }
  return "";
}

// A packet header of the type, 58 bytes, made on a date drawn at random.
std::string Header(HeaderType type, const Address& from, const Address& to, Rng& rng) {
  // Starting from zeros means that each field a type does not write reads as zero, including the
  // rest of a domain field.
  std::string h(58, '\0');
  PutWord(&h, 0, static_cast<unsigned>(from.node));
  PutWord(&h, 2, static_cast<unsigned>(to.node));
  PutWord(&h, 18, 2);
  PutWord(&h, 20, static_cast<unsigned>(from.net));
  PutWord(&h, 22, static_cast<unsigned>(to.net));
  h[24] = static_cast<char>(rng.Below(256));
  h[25] = static_cast<char>(rng.Below(10));
  PutWord(&h, 34, static_cast<unsigned>(from.zone));
  PutWord(&h, 36, static_cast<unsigned>(to.zone));
  if (type == HeaderType::TwoTwoDomain || type == HeaderType::TwoTwoNoDomain) {
    // FSC-0045: points at 4 and 6, sub-version 2 at 16, domains at 38 and 46.
    PutWord(&h, 4, static_cast<unsigned>(from.point));
    PutWord(&h, 6, static_cast<unsigned>(to.point));
    PutWord(&h, 16, 2);
    if (type == HeaderType::TwoTwoDomain) {
      // A node's header here names only the destination's domain, as some
      // programs write it; a point's names both.
      if (from.point != 0) std::memcpy(&h[38], "fidonet", 7);
      // The seven letters leave the last byte of the 8-byte field, 53, at zero, which ends the
      // name.
      std::memcpy(&h[46], "fidonet", 7);
    }
    // Returns before the date is written: offsets 4, 6 and 16 already hold the points and the
    // sub-version in this layout, and the date would overwrite the points.
    return h;
  }
  // The date takes the words from 4 to 14. Months count from 0, and days stop at 28 so that the
  // day exists in whatever month is drawn.
  PutWord(&h, 4, static_cast<unsigned>(rng.Between(1990, 2030)));
  PutWord(&h, 6, static_cast<unsigned>(rng.Below(12)));
  PutWord(&h, 8, static_cast<unsigned>(rng.Between(1, 28)));
  PutWord(&h, 10, static_cast<unsigned>(rng.Below(24)));
  PutWord(&h, 12, static_cast<unsigned>(rng.Below(60)));
  PutWord(&h, 14, static_cast<unsigned>(rng.Below(60)));
  if (type == HeaderType::Two) return h;
  if (type == HeaderType::TwoFilled) {
    // FTS-0001's fill, of bytes another program left there.
    for (std::size_t at = 38; at < 58; ++at)
      h[at] = static_cast<char>(rng.Below(256));
    return h;
  }
  // FSC-0039: the capability word 0x0001 and its byte-swapped copy, the
  // zones again, the points; FSC-0048: a point's net 0xFFFF, its real net in
  // the auxiliary net.
  PutWord(&h, 40, 0x0100);
  // As PutWord stores the low byte first, this word is 01 00 in the packet and its copy at 40 is
  // 00 01.
  PutWord(&h, 44, 0x0001);
  PutWord(&h, 46, static_cast<unsigned>(from.zone));
  PutWord(&h, 48, static_cast<unsigned>(to.zone));
  PutWord(&h, 50, static_cast<unsigned>(from.point));
  PutWord(&h, 52, static_cast<unsigned>(to.point));
  // A sender without a point keeps its real net, so its header is laid out as plain type-2+. For
  // kPoint, offset 20 becomes 0xFFFF and 250 moves to offset 38.
  if (type == HeaderType::TwoPlusFakeNet && from.point != 0) {
    PutWord(&h, 20, 0xFFFF);
    PutWord(&h, 38, static_cast<unsigned>(from.net));
  }
  return h;
}

// A packed message (FTS-0001) as its parts.
struct Message {
  unsigned type = 2;
  Address from = kPoint, to = kNode;
  unsigned attributes = 0;
  std::string date;  // the date field's bytes: padded to 20 with zeros unless rawDate
  bool rawDate = false;
  std::string toName = "All", fromName = "Test Point", subject;
  std::string text;
  bool textZero = true;
  // Not encoded into the packet. SomeEcho, SomeNet and end/cut read it to tell the two kinds of
  // message apart.
  bool netmail = false;
};

// The 14 fixed bytes carry nets and nodes but no zones or points, which travel in the text's
// control lines instead. Names, subject and text have no stored length: the zeros alone separate
// them, so an extra zero shifts every field after it. Nothing is checked, which lets a family
// encode values that break the format.
std::string Encode(const Message& m) {
  std::string bytes(14, '\0');
  PutWord(&bytes, 0, m.type);
  PutWord(&bytes, 2, static_cast<unsigned>(m.from.node));
  PutWord(&bytes, 4, static_cast<unsigned>(m.to.node));
  PutWord(&bytes, 6, static_cast<unsigned>(m.from.net));
  PutWord(&bytes, 8, static_cast<unsigned>(m.to.net));
  PutWord(&bytes, 10, m.attributes);
  std::string date = m.date;
  // A 19-character date gains one zero here, and a longer one would be cut to 20 bytes. With
  // rawDate set, the date goes out at its own length.
  if (!m.rawDate) date.resize(20, '\0');
  bytes += date;
  bytes += m.toName + '\0' + m.fromName + '\0' + m.subject + '\0' + m.text;
  if (m.textZero) bytes += '\0';
  return bytes;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// FTS-0001's date, "05 Mar 96  14:07:09", or SEAdog's "Tue  5 Mar 96 14:07".
std::string Date(Rng& rng) {
  char date[32];
  // Both forms come out at 19 characters, which leaves room for one zero in the 20-byte field. In
  // the second form the weekday is drawn apart from the date, so the two need not agree.
  if (rng.Chance(85)) {
    std::snprintf(date, sizeof date, "%02d %s %02d  %02d:%02d:%02d", rng.Between(1, 28),
                  kMonths[rng.Below(12)], rng.Below(100), rng.Below(24), rng.Below(60),
                  rng.Below(60));
  } else {
    const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::snprintf(date, sizeof date, "%s %2d %s %02d %02d:%02d", days[rng.Below(7)],
                  rng.Between(1, 28), kMonths[rng.Below(12)], rng.Below(100), rng.Below(24),
                  rng.Below(60));
  }
  return date;
}

const std::vector<std::string> kNames = {"All",   "Test Sysop", "Test Point",
                                         "Sysop", "A",          "Ivan Petrov"};
const std::vector<std::string> kWords = {"Hello", "World", "packet", "tosser", "node",
                                         "echo",  "point", "a",      "lines",  "zone"};

std::string MsgidText(const Address& from, Rng& rng) {
  char serial[16];
  // Keeping the low 32 bits makes the serial exactly eight hex digits, as in "2:250/100.7
  // 0000abcd".
  std::snprintf(serial, sizeof serial, "%08x", static_cast<unsigned>(rng.engine() & 0xFFFFFFFF));
  return AddressText(from) + " " + serial;
}

// The body: the start mark, some lines, the end mark.
std::string Body(int serial, Rng& rng) {
  // The start mark opens the first line and the end mark closes the last, so a body cut short
  // loses its end mark. Other families use this mark and the word "Bye" as places to edit.
  std::string body = StartMark(serial) + " " + rng.Pick(kWords) + "\r";
  for (int line = rng.Below(4); line > 0; --line) {
    // The count runs down to 1, so a space follows each word except the last on the line.
    for (int word = rng.Between(1, 8); word > 0; --word)
      body += rng.Pick(kWords) + (word > 1 ? " " : "");
    body += "\r";
  }
  if (rng.Chance(15)) body += "\r";  // an empty line
  return body + "Bye " + EndMark(serial) + "\r";
}

// Kludges of the documents, drawn at random: FTS-0009's REPLY, FSC-0035's
// REPLYTO and REPLYADDR, FSC-0054's CHRS, FTS-4008's TZUTC, a PID.
std::string Kludges(const Address& from, Rng& rng) {
  std::string lines;
  // The replied-to ID gets a fresh serial from the boss's address; it is not taken from another
  // message in the packet.
  if (rng.Chance(20)) lines += "\x01REPLY: " + MsgidText(kBoss, rng) + "\r";
  if (rng.Chance(10))
    lines += "\x01REPLYADDR user@example.org\r\x01REPLYTO " + AddressText(from) + " UUCP\r";
  if (rng.Chance(30)) {
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the C of CHRS is one. FMPT and FLAGS are split elsewhere for the same reason, while
    // MSGID and PATH need no split.
    lines +=
        "\x01"
        "CHRS: " +
        rng.Pick(std::vector<std::string>{"CP866 2", "LATIN-1 2", "UTF-8 4", "ASCII 1"}) + "\r";
  }
  if (rng.Chance(30))
    lines += "\x01TZUTC: " + rng.Pick(std::vector<std::string>{"0300", "-0500", "0000"}) + "\r";
  if (rng.Chance(20)) lines += "\x01PID: TestPID 1.0\r";
  return lines;
}

const char* const kArea = "SKELDA.TEST";

// An echomail (FTS-0004): AREA line, MSGID, kludges, body, tear and origin
// line, perhaps SEEN-BY and PATH lines a tosser on the way wrote.
Message Echomail(int serial, Rng& rng, const Address& from = kPoint) {
  Message m;
  // The message's own address loses its point here, while the MSGID and origin lines below still
  // show it, taken from the parameter.
  m.from = from.point != 0 ? Address{from.zone, from.net, from.node, 0} : from;
  m.from.point = 0;
  m.date = Date(rng);
  m.toName = rng.Pick(kNames);
  m.fromName = rng.Pick(kNames);
  m.subject = StartMark(serial) + " " + rng.Pick(kWords);
  // The AREA line comes first in the text and in exactly this form; text/area-line searches for
  // the same string to replace it.
  m.text = std::string("AREA:") + kArea + "\r";
  m.text += "\x01MSGID: " + MsgidText(from, rng) + "\r" + Kludges(from, rng);
  m.text += Body(serial, rng);
  m.text += rng.Chance(80) ? "--- test\r" : "---\r";
  m.text += " * Origin: Station (" + AddressText(from) + ")\r";
  // These lines name the sender's net and node without a point, 250/100 for mail from kPoint. They
  // come after the origin line, so the origin line need not be the last one.
  if (rng.Chance(25)) {
    m.text += "SEEN-BY: " + std::to_string(from.net) + "/" + std::to_string(from.node) + "\r";
    m.text += "\x01PATH: " + std::to_string(from.net) + "/" + std::to_string(from.node) + "\r";
  }
  return m;
}

// A netmail (FTS-4001's INTL, FMPT, TOPT) to the node.
Message Netmail(int serial, Rng& rng, const Address& from = kPoint) {
  Message m;
  m.netmail = true;
  m.from = Address{from.zone, from.net, from.node, 0};
  m.to = kNode;
  m.date = Date(rng);
  m.toName = "Test Sysop";
  m.fromName = rng.Pick(kNames);
  m.subject = StartMark(serial) + " " + rng.Pick(kWords);
  m.attributes = rng.Chance(50) ? 0x0001 : 0;  // private
  // The destination comes before the origin, both without points. Mail from kPoint gives
  // "2:250/100 2:250/100", and mail from kBoss gives "2:250/100 2:250/1".
  m.text = "\x01INTL " + AddressText(kNode, false) + " " + AddressText(from, false) + "\r";
  // INTL leaves the point out, so FMPT carries it. No TOPT is written, as the destination kNode
  // has point 0.
  if (from.point != 0)
    m.text +=
        "\x01"
        "FMPT " +
        std::to_string(from.point) + "\r";
  m.text += "\x01MSGID: " + MsgidText(from, rng) + "\r" + Kludges(from, rng);
  m.text += Body(serial, rng);
  return m;
}

// What a family builds: the header's type and sender, the messages, what
// follows them.
struct Build {
  // Filled in before the family runs, and a family may replace it; the packet's family label is
  // taken from it afterwards.
  HeaderType header = HeaderType::TwoPlus;
  Address from = kPoint, to = kNode;
  std::vector<Message> messages;
  // Two zero bytes close a packet, standing where the next message's type word would be.
  std::string end = std::string(2, '\0');
  // When left empty, the packet keeps its randomly drawn file name.
  std::string name;
  std::function<void(std::string*)> finish;  // a change to the finished bytes
};

// finish runs after the end has been added, so it sees the whole packet and can find header fields
// at their fixed offsets. The Build must still exist at that point, since a finish function may
// hold a pointer to it.
std::string Assemble(const Build& build, Rng& rng) {
  std::string bytes = Header(build.header, build.from, build.to, rng);
  for (const Message& m : build.messages)
    bytes += Encode(m);
  bytes += build.end;
  if (build.finish) build.finish(&bytes);
  return bytes;
}

// One to four messages from the packet's sender, echomail or netmail.
void Messages(Build* b, Rng& rng, int least = 1) {
  // In 70 of 100 draws the most is 2, otherwise 4. With least at 2 the first case gives exactly 2,
  // as Between(2, 2) has one outcome.
  const int count = rng.Between(least, rng.Chance(70) ? 2 : 4);
  // Serials start at 1 and follow the order in the packet, so message i carries mark i.
  for (int i = 1; i <= count; ++i)
    b->messages.push_back(rng.Chance(75) ? Echomail(i, rng, b->from) : Netmail(i, rng, b->from));
}

// There must be at least one message, so families call Messages first. The reference goes stale
// once messages are added to or cleared from the Build.
Message& Some(Build* b, Rng& rng) {
  return b->messages[static_cast<std::size_t>(rng.Below(static_cast<int>(b->messages.size())))];
}

// Replaces the first from in text with to, if it is there.
void Swap(std::string* text, const std::string& from, const std::string& to) {
  const std::size_t at = text->find(from);
  if (at != std::string::npos) text->replace(at, from.size(), to);
}
// The search goes on after the inserted text, so turning "\r" into "\r\n" does not find the same
// CR again and loop without end.
void SwapAll(std::string* text, const std::string& from, const std::string& to) {
  for (std::size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// If the draw lands on a netmail, a new echomail takes its place. The serial comes from the
// position, index 0 giving 1, so the marks stay in step. Edits must come after this call, since
// the replacement discards the old message whole.
Message& SomeEcho(Build* b, Rng& rng) {
  Message& m = Some(b, rng);
  if (m.netmail) m = Echomail(static_cast<int>(&m - &b->messages[0]) + 1, rng, b->from);
  return m;
}
Message& SomeNet(Build* b, Rng& rng) {
  Message& m = Some(b, rng);
  if (!m.netmail) m = Netmail(static_cast<int>(&m - &b->messages[0]) + 1, rng, b->from);
  return m;
}

// Whether a header of the type carries the sender's point: a plain Type 2
// one does not, so the tester's plain packets come from the boss, a node.
bool PointsShow(HeaderType type) {
  return type != HeaderType::Two && type != HeaderType::TwoFilled;
}

using Family = std::pair<const char*, std::function<void(Build*, Rng&)>>;

// The list is built on the first call and kept for the rest of the run, so references to its
// entries stay good. Each function gets a Build whose header and sender are already chosen, and
// does its damage to the parts or through finish.
const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      // Clean packets of every header type, from the point or the boss.
      {"clean",
       [](Build* b, Rng& rng) {
         // Replaces the header type chosen by GeneratePacket, so all six types come up equally
         // often here.
         b->header = rng.Pick(std::vector<HeaderType>{
             HeaderType::TwoPlus, HeaderType::TwoPlusFakeNet, HeaderType::TwoTwoDomain,
             HeaderType::TwoTwoNoDomain, HeaderType::Two, HeaderType::TwoFilled});
         if (!PointsShow(b->header) || rng.Chance(30)) b->from = kBoss;
         Messages(b, rng);
       }},
      {"header/empty",
       [](Build* b, Rng& rng) {
         // With no messages added, the packet is the 58-byte header and the two-byte end, 60 bytes
         // in all.
         b->header = rng.Chance(50) ? HeaderType::TwoPlus : HeaderType::TwoTwoDomain;
       }},
      {"header/packet-type",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         const unsigned type = static_cast<unsigned>(rng.Pick(std::vector<int>{0, 1, 3, 0x22}));
         // Values are captured by copy, because finish runs in Assemble after this function has
         // returned. Offset 18 is where Header wrote the packet type 2.
         b->finish = [type](std::string* bytes) { PutWord(bytes, 18, type); };
       }},
      {"header/capability",
       [](Build* b, Rng& rng) {
         if (rng.Chance(40)) b->from = kBoss;
         Messages(b, rng);
         const int what = rng.Below(4);
         // The words are written whatever the header type is; in a type-2.2 header these offsets
         // fall inside the sender's domain field. The last case keeps word and copy in agreement,
         // but with a value other than 1.
         b->finish = [what](std::string* bytes) {
           if (what == 0) PutWord(bytes, 40, 0);       // copy 0
           if (what == 1) PutWord(bytes, 44, 0);       // word 0, copy kept
           if (what == 2) PutWord(bytes, 40, 0x0001);  // copy not swapped
           if (what == 3) PutWord(bytes, 44, 0x0003), PutWord(bytes, 40, 0x0300);
         };
       }},
      {"header/zones",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         // A type-2+ header holds each zone twice, at 34 and 36 and again at 46 and 48. Changing
         // one of the four to something other than 2 makes the two copies disagree.
         const std::size_t at = rng.Pick(std::vector<std::size_t>{34, 36, 46, 48});
         const unsigned zone = static_cast<unsigned>(rng.Pick(std::vector<int>{0, 1, 3}));
         b->finish = [at, zone](std::string* bytes) { PutWord(bytes, at, zone); };
       }},
      {"header/destination-fake-net",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         b->finish = [](std::string* bytes) { PutWord(bytes, 22, 0xFFFF); };
       }},
      {"end/missing",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         // Leaves none or just one of the two zero bytes that close a packet.
         b->end = rng.Chance(50) ? "" : std::string(1, '\0');
       }},
      {"end/bytes-after",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         // The zero strings are built by count because a literal "\0" would turn into an empty
         // string.
         b->end += rng.Pick(
             std::vector<std::string>{"junk", std::string(1, '\0'), "\x1a", std::string(4, '\0')});
       }},
      {"end/early",
       [](Build* b, Rng& rng) {
         Messages(b, rng, 2);
         const std::size_t at =
             static_cast<std::size_t>(rng.Below(static_cast<int>(b->messages.size())));
         // Puts a packet end in front of message at, so the messages from there on follow an end.
         // If at is 1 and the first message encodes to 300 bytes, the zeros go in at 358; if at is
         // 0, they come straight after the header.
         b->finish = [b, at](std::string* bytes) {
           std::size_t offset = 58;
           for (std::size_t i = 0; i < at; ++i)
             offset += Encode(b->messages[i]).size();
           bytes->insert(offset, std::string(2, '\0'));
         };
       }},
      {"end/appended-packet",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Build second;
         second.header = rng.Chance(50) ? HeaderType::TwoPlus : HeaderType::TwoTwoDomain;
         const int first = static_cast<int>(b->messages.size());
         const int count = rng.Between(1, 2);
         // Serials go on from the first packet's, so no mark occurs twice in the joined file:
         // after three messages the second packet starts at 4.
         for (int i = 1; i <= count; ++i)
           second.messages.push_back(Echomail(first + i, rng));
         const std::string more = Assemble(second, rng);
         const bool cutFirst = rng.Chance(20);
         b->finish = [more, cutFirst](std::string* bytes) {
           // Drops the first packet's two-byte end, so the second header starts right where a
           // message type would be expected.
           if (cutFirst) bytes->resize(bytes->size() - 2);
           *bytes += more;
         };
       }},
      {"end/cut",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         const int percent = rng.Between(1, 99);
         if (rng.Chance(25) && !b->messages.back().netmail) {
           // Inside the last message's AREA line.
           const std::size_t into = static_cast<std::size_t>(rng.Between(1, 12));
           // Keeps the first into characters of the line: 3 leaves "ARE", 5 leaves "AREA:" and 12
           // leaves "AREA:SKELDA.". The search runs from the back to reach the last message.
           b->finish = [into](std::string* bytes) {
             const std::size_t area = bytes->rfind("AREA:");
             if (area != std::string::npos) bytes->resize(area + into);
           };
           return;
         }
         // The header stays whole and the percentage applies to what follows it: 558 bytes at 40
         // percent keep 58 + 200 = 258. At 99 percent the rounding down still takes off at least
         // one byte.
         b->finish = [percent](std::string* bytes) {
           const std::size_t keep =
               58 + (bytes->size() - 58) * static_cast<std::size_t>(percent) / 100;
           bytes->resize(keep);
         };
       }},
      {"message/type",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         // A type of 0 has the same two bytes as the packet's end, and 0x200 is 2 with its bytes
         // swapped.
         Some(b, rng).type = static_cast<unsigned>(rng.Pick(std::vector<int>{0, 1, 3, 0x200}));
       }},
      {"message/date-length",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = Some(b, rng);
         const int length = rng.Between(0, 26);
         // Ten extra characters make 29, enough for the longest length drawn, so the resize cuts
         // and does not pad.
         std::string date = m.date + "XXXXXXXXXX";
         date.resize(static_cast<std::size_t>(length));
         m.date = date;
         // Below 20, Encode pads the field with zeros. At exactly 20 the date fills it with no
         // zero left, and above 20 it runs over with a zero after it, so length 23 takes 24 bytes
         // and pushes the names along.
         if (length >= 20) {
           m.rawDate = true;
           if (length > 20) m.date += '\0';
         }
       }},
      {"message/names",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = Some(b, rng);
         const int field = rng.Below(3);
         const int limit = field == 2 ? 71 : 35;
         // The lengths lie at zero, one and around the limit. A subject gives its first six
         // characters to the start mark, so 71 is the mark and 65 letters, while a length of 1
         // comes out as the six-character mark alone.
         const std::string value(static_cast<std::size_t>(rng.Pick(std::vector<int>{
                                     0, 1, limit - 1, limit, limit + 1, limit + 5})),
                                 'N');
         if (field == 0) m.toName = value;
         if (field == 1) m.fromName = value;
         if (field == 2)
           m.subject = value.empty()
                           ? value
                           : StartMark(1) + value.substr(6 < value.size() ? 6 : value.size());
       }},
      {"message/zero-in-name",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = Some(b, rng);
         std::string& field = rng.Chance(50) ? m.toName : m.fromName;
         // A one-letter name has no inside position, so it is replaced before the zero goes in.
         // The zero then lands between two characters and splits the name into two fields.
         if (field.size() < 2) field = "Test Sysop";
         field.insert(static_cast<std::size_t>(rng.Between(1, static_cast<int>(field.size()) - 1)),
                      1, '\0');
       }},
      {"message/zero-in-text",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = Some(b, rng);
         // A reader that stops at the first zero takes the rest of this text for the start of the
         // next message.
         m.text.insert(
             static_cast<std::size_t>(rng.Between(1, static_cast<int>(m.text.size()) - 1)), 1,
             '\0');
       }},
      {"message/duplicate",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         // A copy by value is needed, because the list is added to or cleared below and a
         // reference into it would not survive.
         Message copy = Some(b, rng);
         const std::size_t msgid = copy.text.find("\x01MSGID: ");
         if (msgid != std::string::npos && rng.Chance(35)) {
           // A message of two MSGID lines, its own and the earlier one's,
           // the earlier one's first or last.
           const std::string earlier =
               copy.text.substr(msgid, copy.text.find('\r', msgid) - msgid + 1);
           const std::string own = "\x01MSGID: " + MsgidText(b->from, rng) + "\r";
           copy.text.replace(msgid, earlier.size(), rng.Chance(50) ? earlier + own : own + earlier);
           b->messages.push_back(copy);
           return;
         }
         if (rng.Chance(30)) {  // a copy without a MSGID
           const std::size_t at = copy.text.find("\x01MSGID: ");
           if (at != std::string::npos) copy.text.erase(at, copy.text.find('\r', at) - at + 1);
           // Leaves a packet of exactly two identical messages, neither with this MSGID line.
           b->messages.clear();
           b->messages.push_back(copy);
         }
         b->messages.push_back(copy);
       }},
      {"text/empty",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = Some(b, rng);
         m.text = rng.Chance(50) ? ""
                                 : "\x01INTL 2:250/100 2:250/100\r\x01"
                                   "FMPT 7\r";
         m.netmail = true;
       }},
      {"text/area-line",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = SomeEcho(b, rng);
         const std::string area = std::string("AREA:") + kArea + "\r";
         // Each variant stands in for the AREA line that Echomail wrote, CR included. The long one
         // makes an area name of 185 to 205 characters.
         const std::vector<std::string> lines = {
             std::string("\x01") + area,
             std::string("area:") + kArea + "\r",
             std::string("Area:") + kArea + "\r",
             " " + area,
             "AREA:\r",
             std::string("AREA:") + kArea + " \r",
             std::string("AREA:") + kArea + "\t\r",
             std::string("AREA:") + kArea + "\x8d\r",
             std::string("AREA:") + kArea + "\x7f\r",
             "AREA:SKELDA TEST\r",
             std::string("AREA:") + kArea,  // runs into the MSGID line
             std::string("AREA:") + kArea + "\n",
             std::string("AREA: ") + kArea + "\r",
             std::string("AREA:") + kArea + "\r\r",
             std::string("AREA:") + kArea + "\r\x01\r",
             std::string("AREA:") + kArea + "\r \r",
             std::string("AREA:LONG.") +
                 std::string(static_cast<std::size_t>(rng.Between(180, 200)), 'T') + "\r",
         };
         Swap(&m.text, area, rng.Pick(lines));
       }},
      {"text/area-only",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = SomeEcho(b, rng);
         // The body and its marks are gone, so the start mark in the subject is what still
         // identifies the message.
         m.text = std::string("AREA:") + kArea + (rng.Chance(50) ? "\r" : "");
       }},
      {"text/line-ends",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = Some(b, rng);
         switch (rng.Below(5)) {
           case 0:
             SwapAll(&m.text, "\r", "\n");
             break;
           case 1:
             SwapAll(&m.text, "\r", "\r\n");
             break;
           // Messages made by the two builders end in CR, so this removes exactly that byte.
           case 2:
             m.text.pop_back();
             break;  // the last line without its CR
           case 3:
             Swap(&m.text, "\r", "\r\n");
             Swap(&m.text, "Bye", "B\nye");
             break;
           case 4:
             Swap(&m.text, "Bye", "\nBye\n");
             break;
         }
       }},
      {"text/seen-by-path",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = SomeEcho(b, rng);
         const std::string keyword = rng.Chance(50) ? "SEEN-BY: " : "\x01PATH: ";
         const std::size_t length = static_cast<std::size_t>(rng.Between(150, 210));
         std::string line = keyword;
         // Adds node numbers until the line is long enough, then cuts it so that keyword, numbers
         // and CR together take exactly length bytes. The cut may fall inside the last number.
         for (int node = 1; line.size() + 1 < length; ++node)
           line += (node == 1 ? "250/" : " ") + std::to_string(node);
         m.text += line.substr(0, length - 1) + "\r";
       }},
      {"text/control-lines",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = Some(b, rng);
         switch (rng.Below(5)) {
           case 0:
             Swap(&m.text, "\r\x01MSGID", "\x01MSGID");
             break;  // runs into another
           // The first mark in the text opens the body, so the FLAGS line lands after the other
           // control lines. This changes message 1, whose text holds that mark.
           case 1:
             Swap(&m.text, StartMark(1),
                  std::string("\x01"
                              "FLAGS DIR\r") +
                      StartMark(1));
             break;
           case 2:
             Swap(&m.text, "\x01MSGID", "\x01\r\x01MSGID");
             break;  // a lone ^A line
           case 3:
             Swap(&m.text, "\x01MSGID",
                  std::string("\x01"
                              "FLAGS ") +
                      (rng.Chance(50) ? "CFM" : "IMM") + "\r\x01MSGID");
             break;
           case 4: {
             const std::size_t at = m.text.find("\x01MSGID");
             if (at != std::string::npos) m.text.erase(at, m.text.find('\r', at) - at + 1);
             break;
           }
         }
       }},
      {"text/intl",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = SomeNet(b, rng);
         // The line Netmail writes for mail from the point, where both addresses read the same
         // because points are left out. The empty variant takes the line away.
         const std::string intl = "\x01INTL 2:250/100 2:250/100\r";
         const std::vector<std::string> lines = {
             "\x01INTL 2:250/100\r",
             "\x01INTL  2:250/100 2:250/100\r",
             "\x01INTL 2:250/100\t2:250/100\r",
             "\x01INTL 2:250/100 2:250/100 \r",
             "\x01INTL2:250/100 2:250/100\r",
             "\x01INTL hello world\r",
             "\x01INTL 2:250/100 2:250/100\r\x01INTL 2:250/1 2:250/100\r",
             "\x01INTL 2:250/1 2:250/100\r\x01INTL 2:250/100 2:250/100\r",
             "",
             "\x01INTL 2:250/100 2:250/100\r\x01TOPT 3\r",
         };
         Swap(&m.text, intl, rng.Pick(lines));
       }},
      {"text/origin",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = SomeEcho(b, rng);
         const std::size_t at = m.text.find(" * Origin: ");
         const std::size_t end = m.text.find('\r', at);
         const std::vector<std::string> lines = {
             "",
             " * Origin: Station",
             " * Origin: Station (2:250/100.7) Moscow",
             " * Origin: Station (2:5020/1)",
             " * Origin: Station (250/100.7)",
             " * Origin: Station (2:250/100.7@fidonet)",
             " * Origin: (2:250/100.7)",
         };
         const std::string line = rng.Pick(lines);
         // The span includes the CR, so the empty choice removes the whole line and leaves no
         // blank one. Any SEEN-BY and PATH lines after it stay.
         m.text.replace(at, end - at + 1, line.empty() ? "" : line + "\r");
       }},
      {"text/eight-bit",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = Some(b, rng);
         const std::size_t chrs = m.text.find(
             "\x01"
             "CHRS");
         if (chrs != std::string::npos && rng.Chance(50))
           m.text.erase(chrs, m.text.find('\r', chrs) - chrs + 1);
         // The first form is not well-formed UTF-8 and the second is. The choice does not look at
         // a CHRS line that remains, so the two may disagree.
         Swap(&m.text, "Bye", rng.Chance(50) ? "\xe9t\xe9 Bye" : "\xd0\x9f\xd1\x80\xd0\xb8 Bye");
       }},
      {"text/fts-4009-via",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = SomeNet(b, rng);
         m.text += "\x01Via 2:250/100.7 @20260101.120000 TestTosser\r";
       }},
      {"text/file-attach",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         Message& m = SomeNet(b, rng);
         // Sets the file-attach bit and keeps the private bit if it was drawn. The subject now
         // holds a file name, so the start mark remains in the body alone.
         m.attributes |= 0x0010;
         m.subject = rng.Pick(std::vector<std::string>{"/tmp/files/report.txt", "REPORT.TXT",
                                                       "C:\\FILES\\REPORT.TXT"});
       }},
      {"name",
       [](Build* b, Rng& rng) {
         Messages(b, rng);
         // The packet itself is left alone; just its file name departs from the eight hex digits
         // and ".pkt" of PacketName.
         b->name = rng.Pick(std::vector<std::string>{
             "ABCDEF01.PKT", "0000abcd.PkT", "posted.pkt", "1234567.pkt", "123456789.pkt",
             "ghijklmn.pkt", "0000abcd.pk", "0000abcd", "0000abcd.pkt.tmp", "-000abcd.pkt",
             "0000 bcd.pkt", ".0000abcd.pkt"});
       }},
  };
  return families;
}

// A mutation of a posted packet: bytes changed, put in, taken out, cut, or
// packets joined.
void Mutate(std::string* bytes, const std::vector<std::string>& posted, Rng& rng,
            std::string* family) {
  const int times = rng.Between(1, 3);
  // Each step needs more than 60 bytes, a header and an end. That keeps the draw of at and the
  // header words written below in range, and a packet cut shorter ends the loop early.
  for (int i = 0; i < times && bytes->size() > 60; ++i) {
    const std::size_t size = bytes->size();
    // In 85 of 100 draws the place lies after the 58-byte header; otherwise it may be anywhere.
    const std::size_t at =
        static_cast<std::size_t>(rng.Between(rng.Chance(85) ? 58 : 0, static_cast<int>(size) - 1));
    static const char* const kinds[] = {"flip",  "zero", "insert", "delete",    "cut",
                                        "cr-lf", "join", "append", "duplicate", "word"};
    // The number picks both the label and the case, so kinds must stay in the order of the cases.
    // Several steps give a label such as "flip+cut".
    const int kind = rng.Below(10);
    *family += std::string(i == 0 ? "" : "+") + kinds[kind];
    switch (kind) {
      case 0:
        (*bytes)[at] = static_cast<char>((*bytes)[at] ^ (1 << rng.Below(8)));
        break;
      case 1:
        (*bytes)[at] = '\0';
        break;
      case 2:
        bytes->insert(at, 1,
                      rng.Pick(std::vector<char>{'\0', '\r', '\n', '\x01', ' ', '\x8d', 'A'}));
        break;
      case 3:
        bytes->erase(at, static_cast<std::size_t>(rng.Between(1, 8)));
        break;
      case 4:
        bytes->resize(at);
        break;
      case 5: {
        const std::size_t cr = bytes->find('\r', at);
        if (cr != std::string::npos) (*bytes)[cr] = '\n';
        break;
      }
      case 6: {  // another posted packet's message put after this one's
        const std::string& other = rng.Pick(posted);
        // Takes off this packet's end and adds the other's bytes from 58 on, so the other's
        // messages and end follow under one header.
        if (other.size() > 60 && size >= 60) {
          bytes->resize(size - 2);
          *bytes += other.substr(58);
        }
        break;
      }
      case 7:
        *bytes += rng.Pick(posted);
        break;
      case 8: {
        const std::size_t length = static_cast<std::size_t>(rng.Between(1, 40));
        // substr makes its own copy, so inserting into the same string is sound; near the end of
        // the packet the piece is shorter than length.
        bytes->insert(at, bytes->substr(at, length));
        break;
      }
      case 9: {
        // These are offsets of words in the header, among them the packet type at 18 and the
        // sender's net at 20. One in four gets 0xFFFF, the rest 0 to 3.
        const std::size_t word = rng.Pick(std::vector<std::size_t>{18, 20, 34, 40, 44, 46, 50});
        PutWord(bytes, word, static_cast<unsigned>(rng.Below(4) == 0 ? 0xFFFF : rng.Below(4)));
        break;
      }
    }
  }
}

std::string PacketName(Rng& rng) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x.pkt", static_cast<unsigned>(rng.engine() & 0xFFFFFFFF));
  return name;
}

}  // namespace

// Six characters for serials 0 to 9999, as in "#0012#". From 10000 on the mark grows wider and
// FindStartMark no longer recognises it.
std::string StartMark(int serial) {
  char mark[16];
  std::snprintf(mark, sizeof mark, "#%04d#", serial);
  return mark;
}

// Uses a different sign from the start mark, so FindStartMark does not take an end for a start.
std::string EndMark(int serial) {
  char mark[16];
  std::snprintf(mark, sizeof mark, "$%04d$", serial);
  return mark;
}

// Returns the serial of the first "#dddd#", or -1 if there is none. A '#' that opens no mark is
// skipped and the search resumes at the next byte, so "##0012#" still gives 12. In an encoded
// message the subject's mark comes before the body's.
int FindStartMark(const std::string& bytes) {
  for (std::size_t at = bytes.find('#'); at != std::string::npos; at = bytes.find('#', at + 1)) {
    if (at + 5 < bytes.size() && bytes[at + 5] == '#') {
      int serial = 0;
      bool digits = true;
      for (std::size_t i = at + 1; i < at + 5; ++i) {
        digits = digits && bytes[i] >= '0' && bytes[i] <= '9';
        // Runs for non-digits too, but digits is then false and the sum is thrown away.
        serial = serial * 10 + (bytes[i] - '0');
      }
      if (digits) return serial;
    }
  }
  return -1;
}

GeneratedPacket GeneratePacket(std::uint64_t seed, std::uint64_t index, const PostedSeeds& posted) {
  // The engine's start depends on seed and index alone, so one packet can be made again without
  // making those before it. The arithmetic is unsigned and wraps on overflow.
  Rng rng{std::mt19937_64(seed * 0x9E3779B97F4A7C15ULL + index)};
  GeneratedPacket packet;
  packet.name = PacketName(rng);
  // A fifth from skelda's own packets, mutated; the rest from the families.
  if (!posted.packets.empty() && rng.Chance(20)) {
    packet.bytes = rng.Pick(posted.packets);
    packet.family = "mutation/";
    Mutate(&packet.bytes, posted.packets, rng, &packet.family);
    return packet;
  }
  const Family& family = rng.Pick(Families());
  Build build;
  // The other 85 in 100 keep the type-2+ default from Build.
  if (rng.Chance(15)) {
    build.header =
        rng.Pick(std::vector<HeaderType>{HeaderType::TwoPlusFakeNet, HeaderType::TwoTwoDomain,
                                         HeaderType::TwoTwoNoDomain, HeaderType::Two});
  }
  // Must come before the family runs, because Messages writes this sender into each message.
  if (!PointsShow(build.header)) build.from = kBoss;
  family.second(&build, rng);
  // Read after the family has run, since it may have changed the header type.
  packet.family = std::string(family.first) + "/" + HeaderName(build.header);
  packet.bytes = Assemble(build, rng);
  if (!build.name.empty()) packet.name = build.name;
  return packet;
}

// A generated packet's family starts with one of these names and a slash. The names can hold
// slashes themselves, so the label cannot be split at the first one.
std::vector<std::string> FamilyNames() {
  std::vector<std::string> names;
  for (const Family& family : Families())
    names.push_back(family.first);
  names.push_back("mutation");
  return names;
}
