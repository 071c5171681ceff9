// The packet layout (FTS-0001, with the Type 2+ header of FSC-0039 and
// FSC-0048): where each word of the packet and message headers stands, and
// the sizes of the fields. The writer and the reader both take them from
// here, and from nowhere else.
#pragma once

#include <cstddef>

// The packet header, 58 bytes of little-endian words.
namespace packet_offset {
inline constexpr std::size_t ORIGIN_NODE = 0;
inline constexpr std::size_t DESTINATION_NODE = 2;
inline constexpr std::size_t YEAR = 4;
inline constexpr std::size_t MONTH = 6;  // 0 is January
inline constexpr std::size_t DAY = 8;
inline constexpr std::size_t HOUR = 10;
inline constexpr std::size_t MINUTE = 12;
inline constexpr std::size_t SECOND = 14;
inline constexpr std::size_t BAUD = 16;
inline constexpr std::size_t PACKET_TYPE = 18;
inline constexpr std::size_t ORIGIN_NET = 20;
inline constexpr std::size_t DESTINATION_NET = 22;
inline constexpr std::size_t PRODUCT_CODE_LOW = 24;
inline constexpr std::size_t REVISION_MAJOR = 25;
inline constexpr std::size_t PASSWORD = 26;  // eight bytes, zero-padded
inline constexpr std::size_t ORIGIN_ZONE = 34;
inline constexpr std::size_t DESTINATION_ZONE = 36;
inline constexpr std::size_t AUX_NET = 38;
inline constexpr std::size_t CAPABILITY_COPY = 40;  // byte-swapped validation copy
inline constexpr std::size_t PRODUCT_CODE_HIGH = 42;
inline constexpr std::size_t REVISION_MINOR = 43;
inline constexpr std::size_t CAPABILITY_WORD = 44;
inline constexpr std::size_t ORIGIN_ZONE_2PLUS = 46;
inline constexpr std::size_t DESTINATION_ZONE_2PLUS = 48;
inline constexpr std::size_t ORIGIN_POINT = 50;
inline constexpr std::size_t DESTINATION_POINT = 52;
inline constexpr std::size_t PRODUCT_DATA = 54;  // four bytes
}  // namespace packet_offset

// The packed message header, 34 bytes, after which come the to name, the
// from name and the subject, each zero-terminated, and the text.
namespace message_offset {
inline constexpr std::size_t MESSAGE_TYPE = 0;
inline constexpr std::size_t ORIGIN_NODE = 2;
inline constexpr std::size_t DESTINATION_NODE = 4;
inline constexpr std::size_t ORIGIN_NET = 6;
inline constexpr std::size_t DESTINATION_NET = 8;
inline constexpr std::size_t ATTRIBUTES = 10;
inline constexpr std::size_t COST = 12;
inline constexpr std::size_t DATE = 14;  // 19 characters and a zero
}  // namespace message_offset

inline constexpr std::size_t PACKET_HEADER_SIZE = 58;
inline constexpr std::size_t MESSAGE_HEADER_SIZE = 34;
inline constexpr std::size_t PACKET_PASSWORD_SIZE = 8;

// Field sizes with their terminating zero; the longest texts they hold are
// one less. Tossers refuse longer ones.
inline constexpr std::size_t DATE_FIELD_SIZE = 20;
inline constexpr std::size_t NAME_FIELD_SIZE = 36;
inline constexpr std::size_t SUBJECT_FIELD_SIZE = 72;
inline constexpr std::size_t NAME_FIELD_LIMIT = NAME_FIELD_SIZE - 1;
inline constexpr std::size_t SUBJECT_FIELD_LIMIT = SUBJECT_FIELD_SIZE - 1;
