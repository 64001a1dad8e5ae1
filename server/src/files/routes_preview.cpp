#include "audit/audit_log.h"
#include "auth/auth.h"
#include "core/crypto.h"
#include "files/preview.h"
#include "http/routes.h"
#include "core/services.h"
#include "files/store.h"

namespace vesk {
namespace {

const char* kSources = "(files|attachments|documents|project-files|artifacts)";

// Raw HTML served to the viewer's frame: scripts of the page may run, nothing else may load. The sandbox
// gives the page an opaque origin even when opened on its own, so it never reaches this origin's storage.
const char* kRawPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data: blob:; font-src data:; script-src 'unsafe-inline'; "
    "connect-src 'none'; form-action 'none'; sandbox allow-scripts";

void send_raw(Ctx& c, const StoredItem& item) {
  c.headers.emplace_back("Content-Security-Policy", kRawPolicy);
  c.headers.emplace_back("X-Content-Type-Options", "nosniff");
  c.headers.emplace_back("Referrer-Policy", "no-referrer");
  c.headers.emplace_back("Cache-Control", "private, no-store");
  std::string mime = item.mime;
  if (mime.rfind("text/", 0) == 0 && mime.find("charset") == std::string::npos) mime += "; charset=utf-8";
  c.send_bytes(item.bytes, mime);
}

}  // namespace

void register_preview_routes(Router& r, Services& s) {
  r.get(std::string("/api/v1/preview/") + kSources + "/([^/]+)", Access::SignedIn,
        [&s](Ctx& c) {
          StoredItem item = load_item(s, c.me(), c.params[0], c.params[1]);
          audit::record(s, c.me(), "document_read", "Opened " + item.filename,
                        {{"source", item.source}, {"id", item.id}, {"filename", item.filename}});
          c.send(build_preview(item));
        });

  // Raw bytes: with the bearer token, or with a ticket for frames that cannot send one.
  r.get(std::string("/api/v1/preview/") + kSources + "/([^/]+)/raw", Access::Optional, [&s](Ctx& c) {
    if (auto ticket = c.q("ticket")) {
      PreviewTicket t;
      {
        std::lock_guard lock(s.mem_mutex);
        auto it = s.tickets.find(sha256_hex(*ticket));
        if (it == s.tickets.end() || it->second.expires_ms <= s.now()) throw HttpError(401, "The preview ticket has expired");
        t = it->second;
      }
      if (t.source != c.params[0] || t.id != c.params[1]) throw HttpError(403, "The ticket is for another document");
      send_raw(c, load_item_for_user_id(s, t.user_id, t.source, t.id));
      return;
    }
    if (!c.user) throw HttpError(401, "Not authenticated");
    send_raw(c, load_item(s, *c.user, c.params[0], c.params[1]));
  });

  r.post(std::string("/api/v1/preview/") + kSources + "/([^/]+)/ticket", Access::SignedIn, [&s](Ctx& c) {
    load_item(s, c.me(), c.params[0], c.params[1]);  // access check
    std::string ticket = random_token(24);
    int64_t now = s.now();
    {
      std::lock_guard lock(s.mem_mutex);
      std::erase_if(s.tickets, [now](const auto& kv) { return kv.second.expires_ms <= now; });
      s.tickets[sha256_hex(ticket)] = {c.params[0], c.params[1], c.me().id, now + int64_t{s.cfg.ticket_ttl_seconds} * 1000};
    }
    c.send({{"raw_url", "/api/v1/preview/" + c.params[0] + "/" + c.params[1] + "/raw?ticket=" + ticket},
            {"expires_in", s.cfg.ticket_ttl_seconds}});
  });
}

}  // namespace vesk
