#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_types.h"

namespace vesk {

// Deepest nesting of arrays and objects a request body may have. Client bodies are at most a few levels
// deep; the limit keeps hostile bodies from exhausting the stack of any code that walks the tree.
constexpr size_t kMaxJsonDepth = 64;

// Whether the arrays and objects in a JSON text nest at most `max_depth` levels. Looks only at brackets
// outside strings, so it runs before (and without) parsing.
bool json_depth_within(std::string_view text, size_t max_depth = kMaxJsonDepth);

// A request body's value as a 422 answer may echo it: scalars as they are, long strings cut short,
// arrays and objects never (they may be arbitrarily large).
json echo_input(const json& value);

struct TextRule {
  bool allow_blank = false;  // a text of only blanks is accepted
  size_t max_length = 0;     // in bytes; 0: no limit
};

// Reads the fields of a JSON request body. Every refusal is a 422 whose `loc` names the field, so a
// wrong type is never a server error and every route checks its body the same way.
class BodyFields {
 public:
  // `body` must be a JSON object (Ctx::json_body guarantees it); `prefix` names the enclosing field
  // of a nested object in refusals.
  explicit BodyFields(json body, std::string prefix = "");

  // Present, null included.
  bool has(const std::string& name) const;
  // The raw value, or null when absent.
  const json& raw(const std::string& name) const;

  // A string that must be present.
  std::string text(const std::string& name, TextRule rule = {}) const;
  // A string, or nothing when absent or null.
  std::optional<std::string> optional_text(const std::string& name, TextRule rule = {}) const;
  // One of `allowed`; `fallback` when absent or null (required when there is none).
  std::string choice(const std::string& name, const std::vector<std::string>& allowed,
                     std::optional<std::string> fallback = std::nullopt) const;
  // A JSON boolean; `fallback` when absent or null.
  bool flag(const std::string& name, bool fallback) const;
  // A whole number within [min, max]; `fallback` when absent or null.
  int64_t integer(const std::string& name, int64_t fallback, int64_t min, int64_t max) const;
  // A list of strings (empty when absent or null), at most `max_items` long.
  std::vector<std::string> text_list(const std::string& name, size_t max_items) const;
  // A nested object, read with the same rules; an empty one when absent (null is refused).
  BodyFields object(const std::string& name) const;
  // Refuses any member not named here.
  void only(const std::vector<std::string>& allowed) const;

  const json& value() const { return body_; }
  [[noreturn]] void refuse(const std::string& name, const std::string& msg, const json& input) const;

 private:
  std::string loc(const std::string& name) const { return prefix_.empty() ? name : prefix_ + "." + name; }
  std::string checked_text(const std::string& name, const json& v, const TextRule& rule) const;
  json body_;
  std::string prefix_;
};

}  // namespace vesk
