// The text rules one byte at a time, from a plain reading of them: what the
// block rewrite and the text streams must agree with.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

#include "support/byte_runs.h"

struct ModelText {
  std::string text;
  bool ended = false;        // a byte 0x1A ended it
  std::size_t consumed = 0;  // input bytes used up, the 0x1A included
};

// text rewritten by rule, as a whole stream: carriage returns at its very end
// are line ends (with carriageReturnEndsLine).
inline ModelText ModelRewrite(const std::string& in, const TextRewrite& rule) {
  ModelText out;
  std::size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    if (c == '\x1a') {
      out.ended = true;
      out.consumed = i + 1;
      return out;
    }
    if (c == '\r' && rule.carriageReturnEndsLine) {
      std::size_t end = i;
      while (end < in.size() && in[end] == '\r')
        ++end;
      if (end == in.size() || in[end] != '\n') out.text.append(end - i, rule.lineFeedAs);
      i = end;
      continue;
    }
    ++i;
    if (c == '\r' || (rule.dropZeroBytes && c == '\0')) continue;
    out.text.push_back(c == '\n' ? rule.lineFeedAs : c);
  }
  out.consumed = in.size();
  return out;
}

// A body rewritten as message text, with the ^A of every line that names one
// of the post's own control lines or PATH (the name in any case, then no
// letter, digit, '-' or '_', or the text's end) shown as '@', and a blank
// before every line that begins with "SEEN-BY:" in any case.
inline std::string ModelGuard(std::string text) {
  static const char* const kNames[] = {"MSGID", "PID",  "CHRS",  "TZUTC", "INTL",
                                       "FMPT",  "TOPT", "FLAGS", "PATH"};
  const auto upper = [](std::string part) {
    for (char& c : part)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return part;
  };
  std::string guarded;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\r', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    if (line[0] == '\x01') {
      for (const char* name : kNames) {
        const std::string wanted = name;
        const std::size_t after = 1 + wanted.size();
        const bool ends =
            after >= line.size() || !(std::isalnum(static_cast<unsigned char>(line[after])) ||
                                      line[after] == '-' || line[after] == '_');
        if (upper(line.substr(1, wanted.size())) == wanted && ends) line[0] = '@';
      }
    }
    if (upper(line.substr(0, 8)) == "SEEN-BY:") guarded += ' ';
    guarded += line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return guarded;
}
