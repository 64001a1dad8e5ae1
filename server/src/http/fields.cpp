/*
 * Checks and reads JSON request bodies, turning each bad field into a validation error that
 * carries its name. json_depth_within works on the raw text, before a tree exists, while
 * BodyFields owns a parsed object and its readers look fields up in it. They share one pattern:
 * find the member, settle absence or null, check the type, then convert, so the conversions don't
 * meet a wrong type. Every failure ends in refuse, which throws and never returns.
 */
#include "http/fields.h"

#include <algorithm>

namespace vesk {

// Counts brackets without matching their kinds or judging whether the text is valid JSON. With
// max_depth 1, [{}] fails at the brace, where depth reaches 2, while ["{"] passes because the
// brace is inside a string.
bool json_depth_within(std::string_view text, size_t max_depth) {
  size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char ch : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (ch == '\\') escaped = true;
      else if (ch == '"') in_string = false;
    } else if (ch == '"') {
      in_string = true;
    } else if (ch == '[' || ch == '{') {
      if (++depth > max_depth) return false;
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

json echo_input(const json& value) {
  constexpr size_t kEchoLimit = 200;
  if (value.is_array() || value.is_object() || value.is_binary()) return nullptr;
  if (value.is_string() && value.get_ref<const std::string&>().size() > kEchoLimit) {
    std::string cut = value.get_ref<const std::string&>().substr(0, kEchoLimit);
    // Never end inside a UTF-8 sequence.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    // The loop above removed the continuation bytes, so a byte with its high bit set is now the
    // lead byte of that character and goes too. A cut ending in C3 A9 loses both bytes, even
    // though the character was complete; an ASCII ending is kept.
    if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0x80)) cut.pop_back();
    return cut + "…";
  }
  return value;
}

namespace {
// raw returns a reference, so its null for absent fields has to outlive the call.
const json kNull = nullptr;
}  // namespace

// Anything but an object is replaced by an empty one, so later lookups are valid and required
// fields are reported as missing.
BodyFields::BodyFields(json body, std::string prefix)
    : body_(body.is_object() ? std::move(body) : json::object()), prefix_(std::move(prefix)) {}

bool BodyFields::has(const std::string& name) const { return body_.contains(name); }

const json& BodyFields::raw(const std::string& name) const {
  auto it = body_.find(name);
  return it == body_.end() ? kNull : *it;
}

void BodyFields::refuse(const std::string& name, const std::string& msg, const json& input) const {
  throw HttpError::validation(loc(name), msg, input);
}

std::string BodyFields::checked_text(const std::string& name, const json& v, const TextRule& rule) const {
  if (!v.is_string()) refuse(name, "Input should be a valid string", v);
  const std::string& s = v.get_ref<const std::string&>();
  // Blank means only spaces, tabs, CR and LF, or no characters at all. Accepted text is returned
  // untrimmed.
  if (!rule.allow_blank && s.find_first_not_of(" \t\r\n") == std::string::npos)
    refuse(name, "Value error, must not be empty", v);
  if (rule.max_length > 0 && s.size() > rule.max_length)
    refuse(name, "Value error, at most " + std::to_string(rule.max_length) + " characters", v);
  return s;
}

std::string BodyFields::text(const std::string& name, TextRule rule) const {
  auto it = body_.find(name);
  // Null is treated as missing here. Since refuse doesn't return, the iterator is valid on the
  // next line.
  if (it == body_.end() || it->is_null()) refuse(name, "Field required", nullptr);
  return checked_text(name, *it, rule);
}

std::optional<std::string> BodyFields::optional_text(const std::string& name, TextRule rule) const {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return std::nullopt;
  return checked_text(name, *it, rule);
}

std::string BodyFields::choice(const std::string& name, const std::vector<std::string>& allowed,
                               std::optional<std::string> fallback) const {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) {
    if (fallback) return *fallback;
    refuse(name, "Field required", nullptr);
  }
  if (it->is_string())
    for (const auto& a : allowed)
      if (it->get_ref<const std::string&>() == a) return a;
  // Builds the list for the message: a, b and c become "a, b or c", and an empty choice is shown
  // as a pair of quotes.
  std::string list;
  for (size_t i = 0; i < allowed.size(); ++i)
    list += (i == 0 ? "" : i + 1 == allowed.size() ? " or " : ", ") + (allowed[i].empty() ? "\"\"" : allowed[i]);
  refuse(name, "Value error, one of " + list, *it);
}

bool BodyFields::flag(const std::string& name, bool fallback) const {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return fallback;
  // There is no coercion: 0, 1 and "true" are refused.
  if (!it->is_boolean()) refuse(name, "Input should be a valid boolean", *it);
  return it->get<bool>();
}

int64_t BodyFields::integer(const std::string& name, int64_t fallback, int64_t min, int64_t max) const {
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return fallback;
  if (!it->is_number_integer()) refuse(name, "Input should be a valid integer", *it);
  // Unsigned values above the signed range are out of range too.
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(max))
    refuse(name, "Value error, from " + std::to_string(min) + " to " + std::to_string(max), *it);
  // Converting sooner could hide an overflow: 18446744073709551615 would read as -1, which passes
  // when min is -5 and max is 10.
  int64_t v = it->get<int64_t>();
  if (v < min || v > max) refuse(name, "Value error, from " + std::to_string(min) + " to " + std::to_string(max), *it);
  return v;
}

std::vector<std::string> BodyFields::text_list(const std::string& name, size_t max_items) const {
  std::vector<std::string> out;
  auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return out;
  if (!it->is_array()) refuse(name, "Input should be a valid list", *it);
  // The refusal carries null in place of the oversized list.
  if (it->size() > max_items) refuse(name, "Value error, at most " + std::to_string(max_items) + " items", nullptr);
  for (const auto& v : *it) {
    // A null item is refused as well, and the error names the list, not the item's position.
    if (!v.is_string()) refuse(name, "Input should be a valid string", v);
    out.push_back(v.get<std::string>());
  }
  return out;
}

BodyFields BodyFields::object(const std::string& name) const {
  auto it = body_.find(name);
  if (it == body_.end()) return BodyFields(json::object(), loc(name));
  if (!it->is_object()) refuse(name, "Input should be an object", *it);
  // The nested reader gets its own copy and a longer prefix, so field "c" of object "b" inside "a"
  // is reported as "a.b.c".
  return BodyFields(*it, loc(name));
}

// Stops at the first unlisted member, and one whose value is null counts too.
void BodyFields::only(const std::vector<std::string>& allowed) const {
  for (const auto& [key, v] : body_.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      refuse(key, "Extra inputs are not permitted", v);
}

}  // namespace vesk
