/*
 * Reads a JSON document into a tree of JsonValue by recursive descent, and writes byte strings as
 * JSON literals. ParseJson runs one Reader over the whole text; Value looks at the next byte to
 * choose a case and calls itself for members and items. Every step shares one cursor, and a false
 * return passes straight up to ParseJson, which hands out the recorded problem.
 */
#include "tests/tossers/json.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Reader {
  const std::string& in;
  // Stays at or below in.size(), which in.compare(at, ...) relies on, since it throws for a start
  // past the end.
  std::size_t at = 0;
  std::string problem;

  void Blanks() {
    while (at < in.size() && (in[at] == ' ' || in[at] == '\n' || in[at] == '\r' || in[at] == '\t'))
      ++at;
  }
  // Keeps the first problem recorded and returns false, so callers can fail and return in one
  // statement.
  bool Fail(const char* what) {
    if (problem.empty()) problem = std::string(what) + " at byte " + std::to_string(at);
    return false;
  }
  bool Word(const char* word) {
    const std::string w = word;
    if (in.compare(at, w.size(), w) != 0) return Fail("an unknown word");
    at += w.size();
    return true;
  }
  // Packs code into one to four bytes, six bits per continuation byte: 0xE9 gives 0xC0 | 3 and
  // 0x80 | 0x29, that is C3 A9.
  static void PutUtf8(unsigned code, std::string* out) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (code >> 18));
      *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool Hex4(unsigned* code) {
    if (at + 4 > in.size()) return Fail("a short \\u escape");
    char digits[5] = {in[at], in[at + 1], in[at + 2], in[at + 3], 0};
    char* end = nullptr;
    *code = static_cast<unsigned>(std::strtoul(digits, &end, 16));
    // strtoul stops at the first character it can't use, so end short of the fourth digit means a
    // bad escape.
    if (end != digits + 4) return Fail("a bad \\u escape");
    at += 4;
    return true;
  }
  bool String(std::string* out) {
    ++at;  // the opening quote
    while (at < in.size() && in[at] != '"') {
      const char c = in[at++];
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused as control bytes.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control byte inside a string");
      if (c != '\\') {
        *out += c;
        continue;
      }
      // Leaves the loop, not a switch, so a document ending in a backslash is reported as an
      // unended string.
      if (at >= in.size()) break;
      const char e = in[at++];
      switch (e) {
        case '"':
          *out += '"';
          break;
        case '\\':
          *out += '\\';
          break;
        case '/':
          *out += '/';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          unsigned code = 0;
          if (!Hex4(&code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && in.compare(at, 2, "\\u") == 0) {
            at += 2;
            unsigned low = 0;
            if (!Hex4(&low)) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          PutUtf8(code, out);
          break;
        }
        default:
          return Fail("an unknown escape");
      }
    }
    if (at >= in.size()) return Fail("an unended string");
    ++at;
    return true;
  }
  bool Value(JsonValue* value, int depth) {
    // Bounds the recursion, and so the stack; the outermost value has depth 0.
    if (depth > 64) return Fail("nesting too deep");
    Blanks();
    if (at >= in.size()) return Fail("the end of the document");
    const char c = in[at];
    if (c == '{') {
      value->type = JsonValue::Type::Object;
      ++at;
      Blanks();
      // The empty object is settled here because the loop demands a name on each pass, which also
      // makes a comma before '}' an error.
      if (at < in.size() && in[at] == '}') return ++at, true;
      for (;;) {
        Blanks();
        if (at >= in.size() || in[at] != '"') return Fail("a member without a name");
        std::string name;
        if (!String(&name)) return false;
        Blanks();
        if (at >= in.size() || in[at] != ':') return Fail("a member without ':'");
        ++at;
        if (!Value(&value->members[name], depth + 1)) return false;
        Blanks();
        if (at < in.size() && in[at] == ',') {
          ++at;
          continue;
        }
        if (at < in.size() && in[at] == '}') return ++at, true;
        return Fail("an object not closed");
      }
    }
    if (c == '[') {
      value->type = JsonValue::Type::Array;
      ++at;
      Blanks();
      if (at < in.size() && in[at] == ']') return ++at, true;
      for (;;) {
        // The item is added first and parsed in place, so a failure leaves a partly filled one
        // behind.
        value->items.emplace_back();
        if (!Value(&value->items.back(), depth + 1)) return false;
        Blanks();
        if (at < in.size() && in[at] == ',') {
          ++at;
          continue;
        }
        if (at < in.size() && in[at] == ']') return ++at, true;
        return Fail("an array not closed");
      }
    }
    if (c == '"') {
      value->type = JsonValue::Type::String;
      return String(&value->text);
    }
    if (c == 't' || c == 'f') {
      value->type = JsonValue::Type::Bool;
      value->boolean = c == 't';
      return Word(c == 't' ? "true" : "false");
    }
    // Leaves value as it was constructed.
    if (c == 'n') return Word("null");
    const char* start = in.c_str() + at;
    char* end = nullptr;
    // strtod needs the terminating zero that c_str() supplies, and end tells how far the number
    // reached.
    value->number = std::strtod(start, &end);
    if (end == start) return Fail("an unexpected byte");
    value->type = JsonValue::Type::Number;
    at += static_cast<std::size_t>(end - start);
    return true;
  }
};

}  // namespace

// A missing name yields a shared default value, so lookups can be chained without inserting
// anything.
const JsonValue& JsonValue::operator[](const std::string& name) const {
  static const JsonValue none;
  const auto found = members.find(name);
  return found == members.end() ? none : found->second;
}

// Clears value first; on failure it may hold what was parsed so far. problem is written only on
// failure.
bool ParseJson(const std::string& document, JsonValue* value, std::string* problem) {
  Reader reader{document, 0, ""};
  *value = JsonValue{};
  bool good = reader.Value(value, 0);
  reader.Blanks();
  if (good && reader.at != document.size()) good = reader.Fail("bytes after the document");
  if (!good) *problem = reader.problem;
  return good;
}

std::string JsonQuoted(const std::string& bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    // A negative char would print as eight hex digits and be cut short by the buffer.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
