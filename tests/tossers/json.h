// A small reader of the one JSON document skelda-view --check --json
// prints: objects, arrays, strings (\u escapes made UTF-8), numbers, true,
// false and null. Enough for the tester, no more.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // The member of that name, or a null value where there is none.
  const JsonValue& operator[](const std::string& name) const;
  bool IsNull() const { return type == Type::Null; }
  int Int() const { return static_cast<int>(number); }
};

// The document, or false with where it went wrong in *problem.
bool ParseJson(const std::string& document, JsonValue* value, std::string* problem);

// A JSON string literal of bytes: controls and bytes that are not ASCII
// escaped (\u00XX for a byte, so the literal is always valid JSON).
std::string JsonQuoted(const std::string& bytes);
