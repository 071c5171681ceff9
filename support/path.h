// Path algebra: splitting a path into drive, directory, name and extension,
// and joining the parts back. Pure functions over views; the style decides
// which characters separate directories and whether drives exist.
#pragma once

#include <string_view>

#include "support/heap_text.h"

// Dos is the syntax the tool's paths were first written in; on Linux it is
// reached only through the tests and the slot operations of the portability
// boundary (string_slot.h), kept for a port to such a system.
enum class PathStyle {
  Dos,    // "C:\NET\IN\", with "\" or "/" between directories and a drive letter
  Posix,  // "/var/spool/ftn/in/", "/" only, no drives
};

#if defined(_WIN32) || defined(__OS2__)
inline constexpr PathStyle kNativePathStyle = PathStyle::Dos;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

struct PathParts {
  std::string_view drive;      // "C:" or empty
  std::string_view directory;  // up to and including the last separator
  std::string_view name;
  std::string_view extension;  // from the last dot of the last component, or empty
};

bool IsPathSeparator(char c, PathStyle style);

// The separator a directory text gets when one has to be added.
char PreferredSeparator(PathStyle style);

// The parts of path. They are views into path.
PathParts SplitPath(std::string_view path, PathStyle style);

// The parts joined into a new heap text.
// A directory without a closing separator gets the preferred one, and an
// extension without its dot gets one.
HeapText JoinPath(const PathParts& parts, PathStyle style);
