#include "upstream/self_hosted.h"

#include "core/services.h"
#include "upstream/health_monitor.h"
#include "upstream/openai_client.h"

namespace vesk {
namespace {

// The demo's one endpoint; its name is what answers carry as `endpoint_name`.
constexpr const char* kSeededId = "ep-demo";
constexpr const char* kSeededName = "vesk-demo";

std::string comparable(const std::string& base_url) {
  auto url = parse_upstream_url(base_url);
  if (!url) return {};
  std::string origin = url->origin;
  for (auto& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return origin + url->prefix;
}

}  // namespace

std::string self_base_url(const std::string& host, int port) {
  // An address that listens everywhere is reached on loopback.
  std::string shown = host == "0.0.0.0" || host == "::" || host.empty() ? "127.0.0.1" : host;
  if (shown.find(':') != std::string::npos) shown = "[" + shown + "]";
  return "http://" + shown + ":" + std::to_string(port) + "/v1";
}

void seed_self_hosted_endpoint(Services& s) {
  // The address is the configured one until the port is bound (a port chosen at start is known only then).
  std::string base = s.self_base.empty() ? self_base_url(s.cfg.host, s.cfg.port) : s.self_base;
  s.db.exec("INSERT INTO endpoints (id, name, base_url, enabled, weight, created_at, self_hosted) VALUES (?, ?, ?, 1, 1, ?, 1)",
            {kSeededId, kSeededName, base, s.now_iso()});
}

void adopt_scripted_models_table(Services& s) {
  if (!s.db.one("SELECT 1 AS x FROM sqlite_master WHERE type = 'table' AND name = 'models'")) return;
  s.db.transaction([&] {
    if (s.db.one("SELECT 1 AS x FROM models LIMIT 1") && !s.db.one("SELECT 1 AS x FROM endpoints WHERE id = ?", {kSeededId}))
      seed_self_hosted_endpoint(s);
    s.db.exec("DROP TABLE models");
  });
}

void follow_listening_address(Services& s) {
  s.db.exec("UPDATE endpoints SET base_url = ? WHERE self_hosted = 1 AND base_url <> ?", {s.self_base, s.self_base});
}

bool is_self_base(const Services& s, const std::string& base_url) {
  return !s.self_base.empty() && comparable(base_url) == comparable(s.self_base);
}

void check_self_hosted_endpoints(Services& s) {
  for (const auto& row : s.db.query("SELECT id, base_url FROM endpoints WHERE enabled = 1"))
    if (is_self_base(s, row["base_url"])) check_endpoint(s, row["id"]);
}

}  // namespace vesk
