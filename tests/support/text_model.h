// The text rules one byte at a time, from a plain reading of them: what the
// block rewrite and the text streams must agree with.
#pragma once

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
