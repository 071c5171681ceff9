// Small packets written out by hand from the FTS-0001 layout, for the
// viewer's and the checker's tests.
#pragma once

#include <string>

#include "support/test_support.h"

// A Type 2+ packet from 2:250/100.7 to 2:250/100 made 5 March 1996 14:07:09.
inline const std::string kPacketHeader =
    Hex("64 00 64 00 cc 07 02 00 05 00 0e 00 07 00 09 00 00 00 02 00 fa 00 fa 00 00 00"
        "00 00 00 00 00 00 00 00 02 00 02 00 00 00 00 01 00 00 01 00 02 00 02 00 07 00 00 00"
        "59 41 42 21");
inline const std::string kMessageHeader =
    Hex("02 00 64 00 64 00 fa 00 fa 00 81 01 00 00") + "05 Mar 96  14:07:09" + '\0';
inline const std::string kFields = std::string("All") + '\0' + "Sysop" + '\0' + "Test" + '\0';
inline const std::string kText = std::string(
                                     "AREA:SKELDA.TEST\r\x01MSGID: 2:250/100.7 2f3a1b4c\r"
                                     "Hello\rWorld\r\r--- \r * Origin: Station (2:250/100.7)\r") +
                                 '\0';
inline const std::string kPacket = kPacketHeader + kMessageHeader + kFields + kText + Hex("00 00");
