/*
 * Registers the HTTP routes through which artifacts are read, shared, downloaded and opened by
 * link. The sharing state, its changes and link rotation go through own_artifact, so they work for
 * the owner alone. Download relies on load_item for access, and the share route finds the row by
 * its token and applies expiry and visibility itself. Changes are written to the artifacts table
 * and take effect on the next request.
 */
#include "auth/auth.h"
#include "core/crypto.h"
#include "core/records.h"
#include "http/fields.h"
#include "http/routes.h"
#include "core/services.h"
#include "files/store.h"

namespace vesk {
namespace {

// Pages built by answers run their own scripts but may reach nothing else.
const char* kArtifactPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data: blob:; font-src data:; script-src 'unsafe-inline'; "
    "connect-src 'none'; form-action 'none'; sandbox allow-scripts";

// Someone else's artifact gives the same 404 as a missing one, so ids cannot be probed. Handlers
// that write call it first just for this check, as their UPDATE statements filter by id alone.
json own_artifact(Services& s, const User& u, const std::string& id) {
  auto row = s.db.one("SELECT * FROM artifacts WHERE id = ? AND owner_id = ?", {id, u.id});
  if (!row) throw HttpError(404, "Artifact not found");
  return *row;
}

}  // namespace

void register_artifact_routes(Router& r, Services& s) {
  r.get("/api/v1/artifacts/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    c.send(artifact_sharing(own_artifact(s, c.me(), c.params[0]), c.origin_base));
  });

  r.patch("/api/v1/artifacts/([^/]+)", Access::SignedIn, [&s](Ctx& c) {
    own_artifact(s, c.me(), c.params[0]);
    BodyFields body(c.json_body());
    if (!body.has("visibility") && !body.has("expires_at"))
      throw HttpError::validation("visibility", "Value error, give visibility or expires_at");
    // Both fields are checked before either is stored.
    std::optional<std::string> visibility;
    if (body.has("visibility")) visibility = body.choice("visibility", {"private", "internal", "link"});
    std::optional<std::string> expires;
    // A null expires_at leaves expires empty, which is then stored as NULL and removes the expiry.
    if (auto e = body.has("expires_at") ? body.optional_text("expires_at", {.max_length = 64}) : std::nullopt) {
      auto ms = ms_from_iso(*e);
      if (!ms) throw HttpError::validation("expires_at", "Value error, an ISO-8601 time or null", *e);
      // Stored in the server's own format, whatever ISO form was sent.
      expires = iso_from_ms(*ms);
    }
    if (visibility)
      s.db.exec("UPDATE artifacts SET visibility = ?, updated_at = ? WHERE id = ?", {*visibility, s.now_iso(), c.params[0]});
    // Tests the body and not expires, since an empty expires is a real change here. A field that
    // was not sent stays untouched.
    if (body.has("expires_at"))
      s.db.exec("UPDATE artifacts SET expires_at = ?, updated_at = ? WHERE id = ?", {expires, s.now_iso(), c.params[0]});
    // Read again so that the reply shows the stored values.
    c.send(artifact_sharing(own_artifact(s, c.me(), c.params[0]), c.origin_base));
  });

  r.post("/api/v1/artifacts/([^/]+)/rotate-link", Access::SignedIn, [&s](Ctx& c) {
    own_artifact(s, c.me(), c.params[0]);
    // Overwriting the token ends the old link at once: the share route no longer finds a row for
    // it and answers 404.
    s.db.exec("UPDATE artifacts SET share_token = ?, updated_at = ? WHERE id = ?", {random_token(24), s.now_iso(), c.params[0]});
    c.send(artifact_sharing(own_artifact(s, c.me(), c.params[0]), c.origin_base));
  });

  r.get("/api/v1/artifacts/([^/]+)/download", Access::SignedIn, [&s](Ctx& c) {
    // Unlike the routes above, this also serves other signed-in users when the artifact is not
    // private.
    StoredItem item = load_item(s, c.me(), "artifacts", c.params[0]);
    c.headers.emplace_back("Content-Disposition", content_disposition(item.filename));
    c.headers.emplace_back("Content-Security-Policy", "default-src 'none'; sandbox");
    c.send_bytes(item.bytes, item.mime);
  });

  // The share link: "link" opens for anyone, "internal" for any signed-in account, "private" for the owner only.
  r.get("/api/v1/share/([A-Za-z0-9_-]+)", Access::Optional, [&s](Ctx& c) {
    auto row = s.db.one("SELECT * FROM artifacts WHERE share_token = ?", {c.params[0]});
    if (!row) throw HttpError(404, "This link does not open anything");
    // Expiry comes before visibility, so an expired link answers 410 to everyone, the owner
    // included. The moment of expiry itself already counts as expired.
    if ((*row)["expires_at"].is_string()) {
      auto until = ms_from_iso((*row)["expires_at"]);
      if (until && *until <= s.now()) throw HttpError(410, "This link has expired");
    }
    std::string visibility = (*row)["visibility"];
    if (visibility == "internal" && !c.user) throw HttpError(401, "Sign in to open this artifact");
    // Same status and message as for an unknown token, so the reply does not reveal that a private
    // artifact exists.
    if (visibility == "private" && (!c.user || c.user->id != (*row)["owner_id"])) throw HttpError(404, "This link does not open anything");
    c.headers.emplace_back("Content-Security-Policy", kArtifactPolicy);
    c.headers.emplace_back("X-Content-Type-Options", "nosniff");
    c.headers.emplace_back("Referrer-Policy", "no-referrer");
    // Keeps caches from showing the page after the link is rotated, expired or made private.
    c.headers.emplace_back("Cache-Control", "no-store");
    c.send_bytes((*row)["content"], artifact_mime((*row)["kind"]));
  });
}

}  // namespace vesk
