/*
 * Turns the outcome of a route handler into the parts of an HTTP answer, and failures into an
 * HttpError carrying a status and JSON detail. A handler reads its Ctx through me, q and
 * json_body, which throw on a missing user or an unusable body, then fills in status, content type
 * and text with one of the senders. Routes are gathered in registration order.
 */
#include "http/http_types.h"

#include "http/fields.h"

namespace vesk {

HttpError HttpError::validation(const std::string& field, const std::string& msg, const json& input) {
  HttpError e(422, msg);
  // A nested field ("preferences.ui_language") is located by each of its names.
  json loc = json::array({"body"});
  // For "preferences.ui_language" the first pass pushes "preferences" and moves start past the
  // dot. The second finds no dot, pushes the rest and ends, giving ["body", "preferences",
  // "ui_language"].
  for (size_t start = 0;;) {
    size_t dot = field.find('.', start);
    loc.push_back(field.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  e.detail = json::array({{{"type", "value_error"}, {"loc", loc}, {"msg", msg}, {"input", echo_input(input)}}});
  return e;
}

const User& Ctx::me() const {
  if (!user) throw HttpError(401, "Not authenticated");
  return *user;
}

json Ctx::json_body() const {
  if (body.empty()) return json::object();
  if (!json_depth_within(body))
    throw HttpError::validation("body", "Value error, the body nests arrays or objects more than " +
                                            std::to_string(kMaxJsonDepth) + " levels deep");
  // With exceptions off, a syntax error yields a discarded value, so broken JSON and a valid
  // non-object such as [1] meet the same 422.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object())
    throw HttpError::validation("body", "Value error, the body must be a JSON object");
  return parsed;
}

std::optional<std::string> Ctx::q(const std::string& name) const {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

void Ctx::send(const json& value, int code) {
  status = code;
  content_type = "application/json";
  // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
  out = value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Ctx::send_bytes(std::string bytes, std::string mime, int code) {
  status = code;
  content_type = std::move(mime);
  out = std::move(bytes);
}

std::string require_string(const json& body, const std::string& field, bool allow_empty) {
  return BodyFields(body).text(field, {.allow_blank = allow_empty});
}

std::optional<std::string> optional_string(const json& body, const std::string& field) {
  return BodyFields(body).optional_text(field, {.allow_blank = true});
}

std::string content_disposition(const std::string& filename) {
  std::string ascii, encoded;
  static const char* hexd = "0123456789ABCDEF";
  for (unsigned char c : filename) {
    // Works byte by byte: "é.txt" (C3 A9 first) becomes "__.txt" in the plain name and
    // "%C3%A9.txt" in the encoded one. Quotes, backslashes and control bytes turn into '_', so
    // none can end the quoted name early.
    ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
    if (isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hexd[c >> 4];
      encoded += hexd[c & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

Route& Router::add(std::string method, std::string pattern, Access access, Handler h) {
  // Compares the literal start of the pattern, so an administration pattern must begin with
  // exactly this prefix.
  if (pattern.rfind(kAdminPathPrefix, 0) == 0) access = Access::Admin;
  routes_.push_back({std::move(method), std::move(pattern), access, std::move(h)});
  return routes_.back();
}

}  // namespace vesk
