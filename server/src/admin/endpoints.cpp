/*
 * Keeps the list of model endpoints in the database and turns its rows into what administrators
 * and outgoing calls need. A request body first passes through read_fields, which checks and
 * normalises it without touching the database, so a refused form changes nothing. Create and
 * update then write the columns and answer by reading the row again through require_endpoint and
 * endpoint_record, the form that leaves the sealed key out. endpoint_target is the one function
 * here that opens that key. record_health stores the outcome of a check, and update_endpoint
 * clears it when the address or the key changes.
 */
#include "admin/endpoints.h"

#include <cmath>

#include "core/crypto.h"
#include "core/records.h"
#include "core/services.h"

namespace vesk {
namespace {

std::string trimmed(const std::string& v) {
  auto a = v.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  // The length counts both ends: in "  ab " the first kept character is at 2 and the last at 3, so
  // 3 - 2 + 1 = 2 characters remain.
  return v.substr(a, v.find_last_not_of(" \t\r\n") - a + 1);
}

// The fields of an endpoint form that are present in `body`, checked; 422 names the first bad one.
struct EndpointFields {
  std::optional<std::string> name, base_url;
  std::optional<bool> enabled;
  std::optional<double> weight;
  std::optional<json> overrides;          // an object, or null for none
  // The outer optional says whether the field was sent, the inner one whether it holds a key.
  // Without the outer level an update could not tell "leave the key alone" from "remove it".
  std::optional<std::optional<std::string>> api_key;  // set, or cleared (null / empty text)
};

EndpointFields read_fields(const json& body) {
  EndpointFields f;
  if (body.contains("name")) {
    std::string name = trimmed(require_string(body, "name"));
    if (name.size() > 200) throw HttpError::validation("name", "Value error, at most 200 characters", name);
    f.name = name;
  }
  if (body.contains("base_url")) {
    std::string url = trimmed(require_string(body, "base_url"));
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (!parse_upstream_url(url))
      throw HttpError::validation("base_url", "Value error, enter an http:// or https:// address such as http://10.0.0.5:8000/v1", url);
    f.base_url = url;
  }
  if (body.contains("enabled")) {
    if (!body["enabled"].is_boolean()) throw HttpError::validation("enabled", "Input should be a valid boolean", body["enabled"]);
    f.enabled = body["enabled"].get<bool>();
  }
  if (body.contains("weight")) {
    const json& w = body["weight"];
    // is_number must come first, because get<double> throws on other JSON types. Accepted weights
    // are above 0 and up to 1000000.
    if (!w.is_number() || !std::isfinite(w.get<double>()) || w.get<double>() <= 0 || w.get<double>() > 1e6)
      throw HttpError::validation("weight", "Input should be a number greater than 0", w);
    f.weight = w.get<double>();
  }
  if (body.contains("request_overrides")) {
    const json& o = body["request_overrides"];
    if (!o.is_null() && !o.is_object())
      throw HttpError::validation("request_overrides", "Must be a JSON object.", o);
    f.overrides = o;
  }
  if (body.contains("api_key")) {
    const json& k = body["api_key"];
    // Never echoed back, not even in a refusal.
    if (!k.is_null() && !k.is_string()) throw HttpError::validation("api_key", "Input should be a valid string");
    // Trimming comes before the line check, so a newline pasted after the key is dropped while one
    // inside it is refused.
    std::string key = k.is_string() ? trimmed(k.get<std::string>()) : "";
    if (key.find_first_of("\r\n") != std::string::npos) throw HttpError::validation("api_key", "Value error, one line only");
    f.api_key.emplace(key.empty() ? std::nullopt : std::optional<std::string>(key));
  }
  return f;
}

}  // namespace

json endpoint_record(Services& s, const json& row) {
  json models = json::array();
  // Rows come in their stored position, with model_id settling ties, so the list keeps a stable
  // order between calls.
  for (const auto& m : s.db.query("SELECT * FROM endpoint_models WHERE endpoint_id = ? ORDER BY position, model_id",
                                  {row["id"].get<std::string>()}))
    models.push_back({{"id", m["model_id"]},
                      {"aliases", parse_json_column(m["aliases"])},
                      {"context_length", m["context_length"]},
                      {"tool_mode", m["tool_mode"]},
                      {"supports_vision", m["supports_vision"].is_null() ? json(nullptr) : json(m["supports_vision"] != 0)}});
  // Only the presence of a sealed key is told. healthy has three states: null means not known, for
  // instance after the address changed, and must not be read as false.
  return {{"id", row["id"]},
          {"name", row["name"]},
          {"base_url", row["base_url"]},
          {"api_key_set", row["api_key_sealed"].is_string()},
          {"enabled", row["enabled"] != 0},
          {"weight", row["weight"]},
          {"request_overrides", parse_json_column(row["request_overrides"], nullptr)},
          {"healthy", row["healthy"].is_null() ? json(nullptr) : json(row["healthy"] != 0)},
          {"last_checked_at", row["last_checked_at"]},
          {"last_error", row["last_error"]},
          {"models", models}};
}

json list_endpoints(Services& s) {
  json items = json::array();
  for (const auto& row : s.db.query("SELECT * FROM endpoints ORDER BY created_at, id")) items.push_back(endpoint_record(s, row));
  return {{"items", items}};
}

// Returns the raw row, sealed key included. Pass it through endpoint_record before it goes into an
// answer.
json require_endpoint(Services& s, const std::string& id) {
  auto row = s.db.one("SELECT * FROM endpoints WHERE id = ?", {id});
  if (!row) throw HttpError(404, "Endpoint not found");
  return *row;
}

json create_endpoint(Services& s, const json& body) {
  EndpointFields f = read_fields(body);
  if (!f.name) throw HttpError::validation("name", "Field required");
  if (!f.base_url) throw HttpError::validation("base_url", "Field required");
  std::string id = new_id("ep");
  json overrides = f.overrides.value_or(json(nullptr));
  // Fields left out get their defaults here: enabled, weight 1.0, no key. Overrides of null or {}
  // are both stored as NULL, so "none" has one form in the table.
  s.db.exec("INSERT INTO endpoints (id, name, base_url, api_key_sealed, enabled, weight, request_overrides, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {id, *f.name, *f.base_url,
             f.api_key && *f.api_key ? SqlValue(s.secrets.seal(**f.api_key)) : SqlValue(),
             f.enabled.value_or(true), f.weight.value_or(1.0),
             overrides.is_object() && !overrides.empty() ? SqlValue(overrides.dump()) : SqlValue(), s.now_iso()});
  return endpoint_record(s, require_endpoint(s, id));
}

json update_endpoint(Services& s, const std::string& id, const json& body) {
  // Read before the changes: an unknown id gives 404 ahead of any complaint about the body, and
  // the old base_url is needed below to see whether the address moved.
  json row = require_endpoint(s, id);
  EndpointFields f = read_fields(body);
  s.db.transaction([&] {
    if (f.name) s.db.exec("UPDATE endpoints SET name = ? WHERE id = ?", {*f.name, id});
    if (f.enabled) s.db.exec("UPDATE endpoints SET enabled = ? WHERE id = ?", {*f.enabled, id});
    if (f.weight) s.db.exec("UPDATE endpoints SET weight = ? WHERE id = ?", {*f.weight, id});
    if (f.overrides)
      s.db.exec("UPDATE endpoints SET request_overrides = ? WHERE id = ?",
                {f.overrides->is_object() && !f.overrides->empty() ? SqlValue(f.overrides->dump()) : SqlValue(), id});
    if (f.api_key)
      s.db.exec("UPDATE endpoints SET api_key_sealed = ? WHERE id = ?",
                {*f.api_key ? SqlValue(s.secrets.seal(**f.api_key)) : SqlValue(), id});
    // Both sides are in normalised form, so sending the current address again keeps the health,
    // the models and self_hosted.
    bool moved = f.base_url && *f.base_url != row["base_url"].get<std::string>();
    // An address typed by an administrator stays as typed: it no longer follows this server's own.
    if (moved) s.db.exec("UPDATE endpoints SET base_url = ?, self_hosted = 0 WHERE id = ?", {*f.base_url, id});
    // What was learnt about the old address says nothing about the new one (nor about another key):
    // the endpoint is unchecked until it answers again.
    if (moved || f.api_key) {
      s.db.exec("UPDATE endpoints SET healthy = NULL, last_error = NULL WHERE id = ?", {id});
      // A new key alone keeps the model list, since the address that serves those models is the
      // same.
      if (moved) s.db.exec("DELETE FROM endpoint_models WHERE endpoint_id = ?", {id});
    }
  });
  return endpoint_record(s, require_endpoint(s, id));
}

void delete_endpoint(Services& s, const std::string& id) {
  require_endpoint(s, id);
  s.db.exec("DELETE FROM endpoints WHERE id = ?", {id});
}

UpstreamTarget endpoint_target(Services& s, const json& row) {
  UpstreamTarget t;
  t.id = row["id"];
  t.name = row["name"];
  t.base_url = row["base_url"];
  // A missing key and one that cannot be opened both become an empty string here, so the caller
  // sees no difference between them.
  if (row["api_key_sealed"].is_string()) t.api_key = s.secrets.open(row["api_key_sealed"].get<std::string>()).value_or("");
  t.overrides = parse_json_column(row["request_overrides"], json::object());
  t.weight = row["weight"].is_number() ? row["weight"].get<double>() : 1.0;
  return t;
}

// Passing no error stores NULL and so wipes the message of an earlier failed check. An id that no
// longer exists matches no row, and nothing is written.
void record_health(Services& s, const std::string& id, bool healthy, const std::optional<std::string>& error) {
  s.db.exec("UPDATE endpoints SET healthy = ?, last_checked_at = ?, last_error = ? WHERE id = ?",
            {healthy, s.now_iso(), error, id});
}

}  // namespace vesk
