#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/http_types.h"
#include "upstream/openai_client.h"

namespace vesk {

struct Services;

// The models of the enabled endpoints, one record per model id, as clients list them: id, name,
// endpoint_name, healthy, tool_mode, supports_vision, input_modalities, context_window, aliases.
json upstream_model_records(Services& s);
// The record of a model served by an enabled endpoint under that id or one of its aliases.
std::optional<json> upstream_model(Services& s, const std::string& id_or_alias);
// The record of a model that only disabled endpoints serve, marked not healthy: nothing routes to it.
std::optional<json> model_of_disabled_endpoint(Services& s, const std::string& id_or_alias);

// Enabled, healthy endpoints serving the model (by id or alias), in the order to try them: drawn by
// weight, so each endpoint gets its share of first choices.
std::vector<UpstreamTarget> endpoints_for_model(Services& s, const std::string& model);

}  // namespace vesk
