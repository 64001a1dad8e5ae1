#pragma once
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

namespace audit {

// Who an entry is about: a signed-in person, or nobody for what the server does on its own.
struct Actor {
  std::optional<std::string> user_id;
  std::string username;  // empty for the system; looked up when only the id is known
  static Actor system() { return {}; }
  static Actor of(const User& u) { return {u.id, u.username}; }
};

// The one way anything enters the audit log. Successful administration writes (every non-GET under
// /api/v1/admin/) are already recorded by the router as admin_action with method and path; call this
// for anything else worth keeping, or for particulars the path does not tell (an erasure's counts, say).
// Appends an entry chained to the one before it (each entry
// carries the hash of its predecessor) and wakes the delivery to collectors. Throws when the entry cannot
// be written: call it inside the transaction of the change it records, so that a change nobody can see in
// the log does not happen at all. Kinds of the form "admin.user.create" are kept as admin_action entries
// whose details carry the precise action under "action". `kind` is one of: login, login_failed, chat_request, model_call, tool_call, document_read, kb_search,
// file_create, code_execution, admin_action. `summary` is one line without personal content; the
// particulars go into `details`, which retention may later pseudonymise.
void record(Services& s, const Actor& actor, const std::string& kind, const std::string& summary,
            const json& details = json::object());
inline void record(Services& s, const User& user, const std::string& kind, const std::string& summary,
                   const json& details = json::object()) {
  record(s, Actor::of(user), kind, summary, details);
}
// By user id alone (the username is looked up); no id: the system.
void record(Services& s, const std::optional<std::string>& user_id, const std::string& kind, const std::string& summary,
            const json& details = json::object());

// How many admin_action entries this thread recorded so far: the router records an administration write
// only when its handler did not record one itself.
int admin_entries_on_this_thread();

// Every entry by the person or about them (details.user_id), oldest first (the export of one person's data).
json entries_of(Services& s, const std::string& user_id);
// Erasure: the person's entries and the entries about them name a fresh random pseudonym instead, and their
// particulars are dropped. The chain stays verifiable (see pseudonymize below). Returns the pseudonym.
std::string pseudonymize(Services& s, const std::string& user_id);

// Opening a log: entries that earlier versions pseudonymised (without an entry that says so) are named, with
// a digest of what each holds now, by one entry of the chain, once per log (every log gets it, also an empty
// one, so that no later flag set by hand is ever taken over). Entries whose placeholders name anyone but a
// pseudonym are not taken over and fail verification.
void adopt_earlier_pseudonyms(Services& s);

// The newest entry of the chain. An administrator who keeps a head can later ask verification whether it
// is still on the chain, which a log cut short at its end would otherwise not show.
struct Head {
  int64_t seq = 0;
  std::string hash;
};
std::optional<Head> chain_head(Services& s);
// {seq, hash}, or null while the log is empty.
json head_json(const std::optional<Head>& head);

// A tool run during an answer, under the kind that names it best (knowledge searches, created files and
// code runs have kinds of their own; any other tool is a tool_call).
void record_tool_call(Services& s, const std::string& user_id, const std::string& tool, const std::string& status,
                      const std::string& summary, const std::string& conversation_id);

// Filters of the list and the export; empty fields do not filter.
struct Query {
  std::string user_id, kind, from, to, q;
  int64_t limit = 50, offset = 0;
};
// {items: [{id, ts, user: {username}|null, kind, summary, details}], total}, newest first.
json list(Services& s, const Query& q);
// The entries from..to, oldest first, one JSON object per line with their chain fields and the chain's
// head at the time of the export.
std::string export_jsonl(Services& s, const std::string& from, const std::string& to);
// Recomputes the whole chain: {ok, checked, last_hash?, first_bad_id?, head?}. With an `earlier` head,
// also {earlier_head: {seq, hash, on_chain}}; ok is then false unless that head is still on the chain.
json verify(Services& s, const std::optional<Head>& earlier = std::nullopt);

// Retention: replaces who an entry names and its particulars by a pseudonym, for entries of `user_id`
// written before `before_iso`. Like erasure, it appends an entry naming the sequence numbers it changed,
// in the same transaction: a pseudonymised entry that no such entry names fails verification.
// Returns the number of entries changed.
int64_t pseudonymize(Services& s, const std::string& user_id, const std::string& before_iso);

// One stored entry as JSON (with its sequence number, hashes and the chain's head), for the delivery to
// collectors.
std::optional<json> entry_at(Services& s, int64_t seq);
// Largest sequence number written so far (0 when the log is empty).
int64_t last_seq(Services& s);

}  // namespace audit
}  // namespace vesk
