#include "core/services.h"
#include "http/routes.h"
#include "ingest/limits.h"

namespace vesk {

void register_ingest_routes(Router& r, Services& s) {
  // What uploads into knowledge bases and projects accept; clients filter with it before sending.
  r.get("/api/v1/ingest/limits", Access::SignedIn, [&s](Ctx& c) { c.send(limits_json(s.cfg.ingest)); });
}

}  // namespace vesk
