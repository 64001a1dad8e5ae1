#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What an upload into a knowledge base or project accepts; clients filter with the same rules first.
struct IngestLimits {
  std::vector<std::string> skip_dirs;          // folder names never indexed (case-insensitive)
  std::vector<std::string> skip_globs;         // * and ? patterns over single names
  std::vector<std::string> binary_extensions;  // with their dot, lower case
  int64_t max_file_bytes = 25 << 20;
  int max_depth = 12;                          // folders plus the file name
  static IngestLimits defaults();
};

struct Config {
  std::string host = "127.0.0.1";
  int port = 8000;                  // 0 picks a free port
  std::string db_path;              // ":memory:" for a throwaway database
  bool seed_demo = false;
  std::string web_root;             // built interface served at "/" when set
  bool test_controls = false;       // /__test__/faults
  int stream_delay_ms = 20;         // pause between streamed deltas
  int lockout_threshold = 5;        // failed sign-ins before the account locks
  int lockout_seconds = 300;
  int64_t token_ttl_seconds = 12 * 3600;
  int idle_minutes = 30;            // reported to clients as session.idle_minutes
  int ticket_ttl_seconds = 60;      // raw preview tickets
  int oidc_session_seconds = 600;
  size_t max_upload_bytes = 25u << 20;
  IngestLimits ingest = IngestLimits::defaults();
  bool ingest_worker = true;        // background ingestion of uploaded documents
  // Answers streamed at the same time; one more is refused with 503 and Retry-After. Each holds a
  // worker for its whole length; connections between requests hold none.
  int max_streams = 256;
  int short_request_workers = 32;   // workers beside the streams', so short requests never wait for one
  int keep_alive_seconds = 5;       // an idle connection is closed after this long
  int listen_backlog = 1024;        // connections waiting to be accepted (the system may cap it lower)
  std::string version = "0.9.3-demo";
  int probe_timeout_ms = 8000;      // each call of an endpoint probe (models list, capability checks)
  int upstream_timeout_ms = 120000; // longest silence of a model endpoint while it answers a chat
  int health_check_seconds = 30;    // background check of the enabled endpoints; 0 turns it off
  // The address clients reach this server at ("http://host:port", no trailing "/"): share links and the
  // sign-in page address are built from it, never from a request's Host header. Empty: the listening address.
  std::string public_url;
  // A directory that connectors may crawl in place of a file share: a connector whose host is "local" reads
  // <root>/<share>/<path> through the same crawler. Empty (the default): every connector speaks SMB.
  std::string connector_folder_root;
  int connector_check_seconds = 30;  // how often scheduled connector syncs and the daily retention are looked at; 0 off
  // Origins, besides the desktop app's and this server's own, whose pages may call the API.
  std::vector<std::string> allowed_origins;
};

std::string default_db_path();

// Parses the command line (and VESK_STREAM_DELAY_MS). Returns an error text, or nothing when valid.
// Sets `help` when --help was asked.
std::optional<std::string> parse_command_line(const std::vector<std::string>& args, Config& cfg, bool& help);
const char* usage_text();

}  // namespace vesk
