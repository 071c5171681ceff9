// How far apart two words are, for "did you mean" hints: insertions,
// deletions, substitutions and swaps of two neighbours each count one;
// ASCII letters compare without regard to case.
#pragma once

#include <string_view>

std::size_t EditDistanceIgnoringCase(std::string_view a, std::string_view b);
