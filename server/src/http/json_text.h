#pragma once
// Writing JSON text straight into a string, for the few answers that are megabytes long (a long
// conversation): building a document tree first and then serialising it costs several times more
// than the text itself, and JSON kept in columns would be parsed only to be written out again.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vesk {

// `s` as a JSON string literal. Bytes that are not valid UTF-8 become U+FFFD, as in the answers
// the server writes through the document tree, so the text is always valid JSON.
void append_json_string(std::string& out, std::string_view s);

// Any value from a database row or a document (numbers, null, booleans, strings...).
void append_json_value(std::string& out, const nlohmann::json& v);

// The select-list item that reads column `name` as its JSON text when it holds valid JSON text and as
// NULL otherwise, so a damaged column is replaced by its default instead of breaking the answer. SQLite
// checks megabytes of it far faster than parsing it here would.
std::string checked_json_column(std::string_view name);

}  // namespace vesk
