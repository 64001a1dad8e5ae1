#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/http_types.h"
#include "upstream/openai_client.h"

namespace vesk {

struct Services;

// Model endpoints as administrators manage them. The API key is sealed in the database and leaves the
// server only in the Authorization header of requests to the endpoint itself.
json endpoint_record(Services& s, const json& row);
json list_endpoints(Services& s);
json create_endpoint(Services& s, const json& body);
json update_endpoint(Services& s, const std::string& id, const json& body);
void delete_endpoint(Services& s, const std::string& id);
// The endpoint row; 404 when there is none.
json require_endpoint(Services& s, const std::string& id);
UpstreamTarget endpoint_target(Services& s, const json& row);

// Outcome of a check of the endpoint, as the list shows it.
void record_health(Services& s, const std::string& id, bool healthy, const std::optional<std::string>& error);

}  // namespace vesk
