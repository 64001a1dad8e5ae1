#pragma once
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/config.h"
#include "core/db.h"
#include "core/kept_reads.h"
#include "core/secret_box.h"
#include "http/faults.h"
#include "http/http_types.h"
#include "upstream/metrics.h"

namespace vesk {

// A short-lived grant to read one preview item's raw bytes without the bearer token.
struct PreviewTicket {
  std::string source, id, user_id;
  int64_t expires_ms = 0;
};

// An organisation sign-in waiting for the person: on the stand-in's own approval page (the demo
// provider) or at the configured OpenID Connect provider, which sends the browser back with a code.
struct OidcSession {
  std::string provider_id;
  std::string status = "pending";  // pending, done, error
  std::string user_id;             // set once approved
  std::string error;
  int64_t expires_ms = 0;
  // OpenID Connect only: what the callback must match and what the code exchange needs. `state` is
  // emptied when the callback arrives, so a replayed callback finds nothing.
  std::string state, nonce, code_verifier, redirect_uri, issuer, client_id;
};

// A document fetched from an identity provider (discovery, signing keys), kept for a while.
struct FetchedDocument {
  json body;
  int64_t fetched_ms = 0;
};

// Everything the route handlers share.
struct Services {
  explicit Services(Config c) : cfg(std::move(c)), db(cfg.db_path), secrets(cfg.db_path) {
    db.watch_tables({"tokens", "users", "roles", "endpoints", "endpoint_models"});
  }
  Config cfg;
  Clock clock;
  Db db;
  // Sessions, role grants and the endpoints' models as last read; see KeptReads for when they are read again.
  KeptReads kept;
  SecretBox secrets;  // seals stored secrets (endpoint API keys, sign-in and delivery secrets)
  FaultRegistry faults;
  EndpointMetrics endpoint_metrics;  // live routing figures of the model endpoints
  // This server's own OpenAI-compatible root ("http://127.0.0.1:8000/v1"), known once the port is bound.
  std::string self_base;

  // Answers being streamed. Each holds a worker thread for its whole length, so their number is capped
  // and the pool has workers beyond the cap: short requests always find a free one.
  std::atomic<int> active_streams{0};
  int max_streams() const { return std::max(1, cfg.max_streams); }

  // The settings rows as last read (JSON text by key; nullopt: no row), so the several settings every request
  // reads do not each wait for the database. Emptied, and its generation moved on, whenever settings are
  // written; a read begun before that is not kept.
  struct SettingsCache {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>> rows;
    uint64_t generation = 0;
  } settings_cache;

  std::mutex mem_mutex;  // guards the in-memory tables below
  std::map<std::string, PreviewTicket> tickets;   // by hash of the ticket
  std::map<std::string, OidcSession> oidc;        // by session id
  std::map<std::string, FetchedDocument> idp_documents;  // by URL

  // Tells the ingestion worker that documents were queued (set by the app; empty without a worker).
  std::function<void()> wake_ingest;
  // Called where the documents are queued, often inside the transaction that queues them: the worker reads
  // through its own connection, which sees them only once that transaction has ended.
  void queued_documents() {
    if (wake_ingest) db.at_transaction_end(wake_ingest);
  }

  // Tells the delivery to audit collectors that entries were written (set by the app; empty without it).
  std::function<void()> wake_audit;

  int64_t now() const { return clock.now_ms(); }
  std::string now_iso() const { return iso_from_ms(clock.now_ms()); }
};

}  // namespace vesk
