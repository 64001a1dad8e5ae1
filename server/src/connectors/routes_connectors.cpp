/*
 * Maps the admin HTTP endpoints for connectors onto the functions in connectors, which do the
 * checking and throw the HTTP errors.
 */
#include <algorithm>
#include <cctype>

#include "connectors/connectors.h"
#include "core/services.h"
#include "http/routes.h"

namespace vesk {

// The handlers keep a reference to s and a copy of the runner pointer, so both must outlive the
// router. With a null runner a sync request answers only after the crawl has ended.
void register_connector_routes(Router& r, Services& s, connectors::Runner* runner) {
  r.get("/api/v1/admin/connectors", Access::Admin, [&s](Ctx& c) { c.send(connectors::list(s)); });
  r.post("/api/v1/admin/connectors", Access::Admin, [&s](Ctx& c) { c.send(connectors::create(s, c.json_body()), 201); });
  r.patch("/api/v1/admin/connectors/([^/]+)", Access::Admin,
          [&s](Ctx& c) { c.send(connectors::update(s, c.params[0], c.json_body())); });
  r.del("/api/v1/admin/connectors/([^/]+)", Access::Admin, [&s](Ctx& c) {
    connectors::remove(s, c.params[0]);
    c.no_content();
  });
  r.post("/api/v1/admin/connectors/([^/]+)/test", Access::Admin, [&s](Ctx& c) { c.send(connectors::test(s, c.params[0])); })
      .own_transactions = true;
  r.post("/api/v1/admin/connectors/([^/]+)/sync", Access::Admin, [&s, runner](Ctx& c) {
    c.send({{"run_id", connectors::start(s, c.params[0], runner)}}, 202);
  }).own_transactions = true;
  r.get("/api/v1/admin/connectors/([^/]+)/runs", Access::Admin, [&s](Ctx& c) {
    int64_t limit = 20;
    // At most five digits are accepted, so stoll cannot overflow; other input falls back to 20.
    // runs() then clamps the number.
    if (auto v = c.q("limit"); v && !v->empty() && v->size() < 6 && std::all_of(v->begin(), v->end(), ::isdigit))
      limit = std::stoll(*v);
    c.send(connectors::runs(s, c.params[0], limit));
  });
}

}  // namespace vesk
