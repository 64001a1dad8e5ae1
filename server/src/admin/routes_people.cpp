/*
 * Maps the administrators' requests about users, roles and departments to the functions that carry
 * them out. A handler takes the id from the path and the changes from the JSON body, and hands
 * writes the signed-in administrator as the actor. Creations answer 201, and actions with nothing
 * to return answer with no content once the call has come back without throwing.
 */
#include "admin/people.h"
#include "auth/directory.h"
#include "core/services.h"
#include "http/routes.h"

namespace vesk {

void register_people_routes(Router& r, Services& s) {
  // Listing users takes the whole request context, unlike the role and department lists, which
  // depend on the services alone.
  r.get("/api/v1/admin/users", Access::Admin, [&s](Ctx& c) { c.send(list_users(s, c)); });
  r.post("/api/v1/admin/users", Access::Admin, [&s](Ctx& c) { c.send(create_user(s, c.me(), c.json_body()), 201); });
  // The group ([^/]+) captures one non-empty path segment, which arrives as params[0].
  r.patch("/api/v1/admin/users/([^/]+)", Access::Admin,
          [&s](Ctx& c) { c.send(update_user(s, c.me(), c.params[0], c.json_body())); });
  r.del("/api/v1/admin/users/([^/]+)", Access::Admin, [&s](Ctx& c) {
    delete_user(s, c.me(), c.params[0]);
    c.no_content();
  });
  r.post("/api/v1/admin/users/([^/]+)/reset-password", Access::Admin, [&s](Ctx& c) {
    reset_password(s, c.me(), c.params[0], c.json_body());
    c.no_content();
  });
  r.post("/api/v1/admin/users/([^/]+)/legal-hold", Access::Admin, [&s](Ctx& c) {
    set_legal_hold(s, c.me(), c.params[0], c.json_body());
    c.no_content();
  });
  r.post("/api/v1/admin/users/([^/]+)/erase", Access::Admin, [&s](Ctx& c) {
    erase_user(s, c.me(), c.params[0]);
    c.no_content();
  });
  r.get("/api/v1/admin/users/([^/]+)/export", Access::Admin, [&s](Ctx& c) {
    // Either date may be absent, which leaves that end of the range open. The zip is built in full
    // before the headers are touched, so a failed export is not labelled as a download.
    std::string zip = export_user(s, c.me(), c.params[0], c.q("from"), c.q("to"));
    c.headers.emplace_back("Content-Disposition", content_disposition("user-export.zip"));
    // The archive is held in memory as one string, so it is moved rather than copied; zip must not
    // be used after this.
    c.send_bytes(std::move(zip), "application/zip");
  });

  r.get("/api/v1/admin/roles", Access::Admin, [&s](Ctx& c) { c.send(list_roles(s)); });
  r.post("/api/v1/admin/roles", Access::Admin, [&s](Ctx& c) { c.send(create_role(s, c.me(), c.json_body()), 201); });
  r.patch("/api/v1/admin/roles/([^/]+)", Access::Admin,
          [&s](Ctx& c) { c.send(update_role(s, c.me(), c.params[0], c.json_body())); });
  r.del("/api/v1/admin/roles/([^/]+)", Access::Admin, [&s](Ctx& c) {
    delete_role(s, c.me(), c.params[0]);
    c.no_content();
  });

  r.get("/api/v1/admin/departments", Access::Admin, [&s](Ctx& c) { c.send(list_departments(s)); });
  r.post("/api/v1/admin/departments", Access::Admin,
         [&s](Ctx& c) { c.send(create_department(s, c.me(), c.json_body()), 201); });
  r.patch("/api/v1/admin/departments/([^/]+)", Access::Admin,
          [&s](Ctx& c) { c.send(update_department(s, c.me(), c.params[0], c.json_body())); });
  r.del("/api/v1/admin/departments/([^/]+)", Access::Admin, [&s](Ctx& c) {
    delete_department(s, c.me(), c.params[0]);
    c.no_content();
  });

  r.post("/api/v1/admin/sso/ldap/test", Access::Admin, [&s](Ctx& c) { c.send(directory_connection_test(s)); })
      .own_transactions = true;
}

}  // namespace vesk
