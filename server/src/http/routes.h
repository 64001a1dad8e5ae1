/*
 * Declares the functions that fill the router, one for each area of the HTTP API; each takes the
 * router to add handlers to and the services those handlers work with. The handler that
 * register_ingest_routes adds keeps a reference to the services, so the Services object has to
 * outlive the router's use.
 */
#pragma once
#include "http/http_types.h"

namespace vesk {

// A forward declaration is enough, because the functions take Services by reference.
struct Services;

void register_auth_routes(Router& r, Services& s);
void register_chat_routes(Router& r, Services& s);
void register_conversation_routes(Router& r, Services& s);
void register_file_routes(Router& r, Services& s);
void register_artifact_routes(Router& r, Services& s);
void register_preview_routes(Router& r, Services& s);
void register_catalog_routes(Router& r, Services& s);
void register_me_routes(Router& r, Services& s);
void register_kb_routes(Router& r, Services& s);
void register_admin_routes(Router& r, Services& s);
void register_people_routes(Router& r, Services& s);
void register_kb_admin_routes(Router& r, Services& s);
void register_ingest_routes(Router& r, Services& s);
void register_audit_routes(Router& r, Services& s);
namespace connectors { class Runner; }
// Crawls started by hand run in `runner`; without one (tests) they run within the request.
void register_connector_routes(Router& r, Services& s, connectors::Runner* runner);
void register_project_routes(Router& r, Services& s);
void register_usage_routes(Router& r, Services& s);
void register_metrics_routes(Router& r, Services& s);
void register_openai_routes(Router& r, Services& s);

}  // namespace vesk
