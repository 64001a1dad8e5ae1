/*
 * Turns the stored endpoint and model rows into two views: a merged list of models, and the
 * endpoints that can take a request for one model. Both start from served_rows, whose order
 * decides which endpoint describes a model served by several. Lookups accept an id or an alias.
 * Row lists, model records and endpoint rows are fetched through s.kept under separate keys for
 * enabled and disabled endpoints.
 */
#include "upstream/routing.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "admin/endpoints.h"
#include "core/records.h"
#include "core/services.h"

namespace vesk {
namespace {

// Served models of enabled (or disabled) endpoints, healthy endpoints first, then in the endpoints' own order.
std::vector<json> served_rows(Services& s, bool enabled = true) {
  return s.kept.get<std::vector<json>>(s.db, enabled ? "served:enabled" : "served:disabled", [&] {
    return s.db.query(
        "SELECT m.*, e.name AS endpoint_name, e.healthy AS endpoint_healthy FROM endpoint_models m "
        "JOIN endpoints e ON e.id = m.endpoint_id WHERE e.enabled = ? "
        "ORDER BY e.healthy = 1 DESC, e.created_at, e.id, m.position, m.model_id", {enabled});
  });
}

bool serves(const json& row, const std::string& name) {
  if (row["model_id"] == name) return true;
  json aliases = parse_json_column(row["aliases"]);
  return std::find(aliases.begin(), aliases.end(), name) != aliases.end();
}

// Merges rows with the same model_id into one record. The first row supplies the name, tool mode,
// context and vision; later ones add only aliases and health. Health moves from null to false to
// true and never back: null then false gives false, a following true gives true, and another false
// changes nothing.
json records_of(const std::vector<json>& rows) {
  json items = json::array();
  std::map<std::string, size_t> index;
  for (const auto& row : rows) {
    std::string id = row["model_id"];
    json healthy = row["endpoint_healthy"].is_null() ? json(nullptr) : json(row["endpoint_healthy"] != 0);
    // A model its endpoint lists but that answered the probe only with server errors is down there.
    if (row["answers"] == 0) healthy = false;
    if (auto it = index.find(id); it != index.end()) {
      // Another endpoint serving the same model: it is usable when any of them answers.
      json& rec = items[it->second];
      if (healthy == true || (rec["healthy"].is_null() && !healthy.is_null())) rec["healthy"] = healthy;
      for (const auto& a : parse_json_column(row["aliases"]))
        if (std::find(rec["aliases"].begin(), rec["aliases"].end(), a) == rec["aliases"].end()) rec["aliases"].push_back(a);
      continue;
    }
    std::string name = row["name"].is_string() ? row["name"].get<std::string>() : "";
    json rec = {{"id", id},
                {"name", name.find_first_not_of(" \t") == std::string::npos ? id : name},
                {"endpoint_name", row["endpoint_name"]},
                {"healthy", healthy},
                {"tool_mode", row["tool_mode"]},
                {"context_window", row["context_length"].is_number() ? row["context_length"] : json(0)},
                {"context_length", row["context_length"]},
                {"aliases", parse_json_column(row["aliases"])}};
    if (!row["supports_vision"].is_null()) {
      bool vision = row["supports_vision"] != 0;
      rec["supports_vision"] = vision;
      rec["input_modalities"] = vision ? json::array({"text", "image"}) : json::array({"text"});
    }
    // Stores a position, not a pointer, because push_back may move the records.
    index[id] = items.size();
    items.push_back(rec);
  }
  return items;
}

// Ids are searched in full before aliases, so a model's own id wins over the same text used as an
// alias by an earlier record.
std::optional<json> find_record(const json& records, const std::string& id_or_alias) {
  for (const auto& r : records)
    if (r["id"] == id_or_alias) return r;
  for (const auto& r : records)
    if (std::find(r["aliases"].begin(), r["aliases"].end(), id_or_alias) != r["aliases"].end()) return r;
  return std::nullopt;
}

}  // namespace

json upstream_model_records(Services& s) {
  return s.kept.get<json>(s.db, "models:enabled", [&] { return records_of(served_rows(s)); });
}

std::optional<json> upstream_model(Services& s, const std::string& id_or_alias) {
  return find_record(upstream_model_records(s), id_or_alias);
}

std::optional<json> model_of_disabled_endpoint(Services& s, const std::string& id_or_alias) {
  auto m = find_record(s.kept.get<json>(s.db, "models:disabled", [&] { return records_of(served_rows(s, false)); }),
                       id_or_alias);
  // Overrides the stored health, which may still be true from before the endpoint was disabled.
  if (m) (*m)["healthy"] = false;
  return m;
}

std::vector<UpstreamTarget> endpoints_for_model(Services& s, const std::string& model) {
  std::vector<UpstreamTarget> pool;
  std::set<std::string> taken;
  for (const auto& row : served_rows(s)) {
    // Null health, meaning not known yet, is excluded along with 0.
    if (row["endpoint_healthy"] != 1 || !serves(row, model)) continue;
    std::string id = row["endpoint_id"];
    // One endpoint can match through several rows, by id in one and by alias in another; it must
    // enter the draw once, or its weight would count twice.
    if (!taken.insert(id).second) continue;
    pool.push_back(endpoint_target(s, s.kept.get<json>(s.db, "endpoint:" + id, [&] { return require_endpoint(s, id); })));
  }
  // Weighted draw without replacement.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::vector<UpstreamTarget> order;
  while (!pool.empty()) {
    double total = 0;
    // The floor keeps the total above zero, so endpoints with weight 0 still appear in the order,
    // though almost always last.
    for (const auto& t : pool) total += std::max(t.weight, 1e-9);
    double pick = std::uniform_real_distribution<double>(0, total)(rng);
    size_t i = 0;
    // With weights 3 and 1, a pick of 3.4 leaves 0.4 after the first, so the second is drawn;
    // picks below 3 take the first. Stopping at the last index keeps rounding from running past
    // the end.
    for (; i + 1 < pool.size(); ++i) {
      pick -= std::max(pool[i].weight, 1e-9);
      if (pick < 0) break;
    }
    order.push_back(pool[i]);
    pool.erase(pool.begin() + static_cast<long>(i));
  }
  return order;
}

}  // namespace vesk
