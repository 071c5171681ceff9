// Packets no one wrote by hand, for the differential tester: families
// built from the FidoNet documents (FTS-0001's Type 2 header and packed
// message, FSC-0039/FSC-0048's Type 2+, FSC-0045's Type 2.2, the kludges of
// FTS-0009, FSC-0035, FSC-0054, FTS-4001 and FTS-4008, the echomail lines of
// FTS-0004), each drawn at random from a seed, and seeded mutations of
// packets skelda posted. Every message carries a mark of its own in its
// subject and at the start and end of its body, so that a stored copy can
// be told apart and a cut one seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GeneratedPacket {
  std::string family;  // "header/type-2.2-domain", "mutation/insert-zero", ...
  std::string name;    // the file name it is tossed under
  std::string bytes;
};

// The mark of message number serial: "#0042#" at its start (and in its
// subject), "$0042$" at its end.
std::string StartMark(int serial);
std::string EndMark(int serial);
// The serial of the first start mark in bytes, or -1.
int FindStartMark(const std::string& bytes);

// Packets skelda posted, mutations start from; made once, by the caller
// (the tester runs skelda for them), marked as the families are.
struct PostedSeeds {
  std::vector<std::string> packets;
};

// Packet number index of the campaign seeded seed: the same seed and index
// give the same packet whatever runs it.
GeneratedPacket GeneratePacket(std::uint64_t seed, std::uint64_t index, const PostedSeeds& posted);

// The family names, for the campaign's figures.
std::vector<std::string> FamilyNames();
