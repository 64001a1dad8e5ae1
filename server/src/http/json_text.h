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
// With `ascii`, every character beyond ASCII is written as a \u escape (a pair of them above U+FFFF).
void append_json_string(std::string& out, std::string_view s, bool ascii = false);

// JSON text as stored (valid JSON, as checked_json_column passes it) with every character beyond ASCII
// written as a \u escape: in valid JSON such bytes are inside strings, where the escape means the same.
// Bytes that are not valid UTF-8 become \ufffd.
//
// A long answer sent as ASCII is cheaper for a browser to take in: its text decoder keeps an ASCII body
// at one byte per character, where a single character beyond it makes the whole body twice the size,
// and its JSON parser reads one-byte text faster.
void append_json_text_ascii(std::string& out, std::string_view text);

// Any value from a database row or a document (numbers, null, booleans, strings...).
void append_json_value(std::string& out, const nlohmann::json& v);

// The select-list item that reads column `name` as its JSON text when it holds valid JSON text and as
// NULL otherwise, so a damaged column is replaced by its default instead of breaking the answer. SQLite
// checks megabytes of it far faster than parsing it here would.
std::string checked_json_column(std::string_view name);

}  // namespace vesk
