#pragma once
#include <string>

namespace vesk {

struct Services;

// The endpoint that is this server itself: the scripted demo model behind the server's own
// OpenAI-compatible "/v1" interface. A demo database lists it like any endpoint, so the console shows,
// probes and measures what the chat uses.

// The "/v1" root of this server on the address it listens on ("http://127.0.0.1:8000/v1").
std::string self_base_url(const std::string& host, int port);
// Adds the enabled endpoint of the scripted model to a fresh demo database.
void seed_self_hosted_endpoint(Services& s);
// A demo database from before this endpoint existed, whose scripted models answered without one (they were
// rows of a table of their own), gains the endpoint once and loses the table.
void adopt_scripted_models_table(Services& s);
// Once the port is known: the endpoints that follow this server's address take the one it now listens on,
// which differs from the last run's with a port chosen at start.
void follow_listening_address(Services& s);
// Whether an endpoint's base URL names this server's own interface, whose answers can then be written in
// the process instead of over a loopback connection.
bool is_self_base(const Services& s, const std::string& base_url);
// Checks the enabled endpoints that are this server, over HTTP, as the health monitor would (a full probe
// for one whose models are not known yet). Call once the server accepts connections: a fresh demo then
// has its models from its first request on.
void check_self_hosted_endpoints(Services& s);

}  // namespace vesk
