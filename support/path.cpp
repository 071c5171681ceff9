/*
 * SplitPath cuts a path into views without allocating, so the path must outlive its parts.
 * JoinPath copies parts into one new heap text, adding a separator or dot where one is missing.
 * Both take their length limits from LimitsOf, by style.
 */
#include "support/path.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// The DOS-family limits: only so much of a path is looked at, a part holds
// so much, and a joined path is cut to fit a MAX_PATH buffer. POSIX paths are
// never cut: a shortened path would name another file.
struct PathLimits {
  std::size_t split;
  std::size_t part;
  std::size_t joined;
};

// The largest size_t: substr then keeps the whole text, and no joined length exceeds it.
constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

PathLimits LimitsOf(PathStyle style) {
  if (style == PathStyle::Dos) return {260, 255, 259};
  return {kUnlimited, kUnlimited, kUnlimited};
}

std::string_view Cut(std::string_view text, std::size_t limit) {
  return text.substr(0, limit);
}

}  // namespace

bool IsPathSeparator(char c, PathStyle style) {
  if (style == PathStyle::Dos) return c == '\\' || c == '/';
  return c == '/';
}

char PreferredSeparator(PathStyle style) {
  return style == PathStyle::Dos ? '\\' : '/';
}

PathParts SplitPath(std::string_view path, PathStyle style) {
  const PathLimits limits = LimitsOf(style);
  std::string_view rest = Cut(path, limits.split);
  PathParts parts;

  if (style == PathStyle::Dos && rest.size() >= 2 && rest[1] == ':') {
    parts.drive = rest.substr(0, 2);
    rest.remove_prefix(2);
  }

  std::size_t last = rest.size();
  // Stops just past the last separator, or at 0 without one: "/in/a.b" gives "/in/" and "a.b".
  while (last > 0 && !IsPathSeparator(rest[last - 1], style))
    --last;
  std::string_view directory = rest.substr(0, last);
  std::string_view component = rest.substr(last);

  if (component == "." || component == "..") {
    // "." and ".." name directories, not files with an extension.
    directory = rest;
    component = {};
  }

  // Only the last dot counts: "a.tar.gz" gives "a.tar" and ".gz", and ".profile" an empty name
  // with extension ".profile".
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = component;
  } else {
    parts.name = component.substr(0, dot);
    parts.extension = component.substr(dot);
  }
  parts.directory = directory;

  parts.directory = Cut(parts.directory, limits.part);
  parts.name = Cut(parts.name, limits.part);
  parts.extension = Cut(parts.extension, limits.part);
  return parts;
}

HeapText JoinPath(const PathParts& parts, PathStyle style) {
  const bool drive = !parts.drive.empty();
  // An empty directory gets no separator, which would turn a relative path into one from the root.
  const bool closeDirectory =
      !parts.directory.empty() && !IsPathSeparator(parts.directory.back(), style);
  const bool extensionDot = !parts.extension.empty() && parts.extension.front() != '.';

  // Must count exactly what is written below, under the same conditions, or the copies overrun the
  // allocation. A drive counts 2 because only its first character is taken and the colon is added.
  std::size_t length = (drive ? 2 : 0) + parts.directory.size() + (closeDirectory ? 1 : 0) +
                       parts.name.size() + (extensionDot ? 1 : 0) + parts.extension.size();
  HeapText joined(new char[length + 1]);

  char* out = joined.get();
  auto put = [&out](std::string_view piece) {
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  };
  if (drive) {
    *out++ = parts.drive.front();
    *out++ = ':';
  }
  put(parts.directory);
  if (closeDirectory) *out++ = PreferredSeparator(style);
  put(parts.name);
  if (extensionDot) *out++ = '.';
  put(parts.extension);

  length = static_cast<std::size_t>(out - joined.get());
  // The cut only moves the closing zero: a Dos path of 270 characters ends at 259, inside the
  // larger allocation.
  if (length > LimitsOf(style).joined) length = LimitsOf(style).joined;
  joined[length] = '\0';
  return joined;
}
