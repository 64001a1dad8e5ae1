// What the organisation's sign-in provider answers, as any bytes: its discovery document, its answer to
// the code exchange and its key set, through a whole sign-in on the server (session, callback, the
// waiting app's poll). The ID token is either any text or signed for real with a key the provider
// publishes, so the claims, the account lookup and the role map are reached as well. Every sign-in ends
// signed in or with a reason; a server error or a crash is a fault.
//
// Input: first byte (bit 0: a discovery document that works, bit 1: a token signed for real), then the
// discovery document, the token answer (or, signed, the token's claims; "NONCE" and "ISSUER" stand for
// the sign-in's own) and the key set, separated by lines "@@".
#include <cstdint>
#include <string>

#include "live_server.h"
#include "parts.h"
#include "peer.h"
#include "signing_key.h"

using namespace vesk;

namespace {

struct Setup {
  fuzz::LiveServer server;
  fuzz::ScriptedPeer peer;
  std::string issuer = peer.origin() + "/idp";
  Setup() {
    json settings = {{"sso_oidc_enabled", true}, {"sso_oidc_name", "Fuzz IdP"}, {"sso_oidc_issuer", issuer},
                     {"sso_oidc_client_id", "vesk-app"}, {"sso_oidc_client_secret", "s3cret"},
                     {"sso_oidc_group_claim", "groups"}, {"sso_oidc_role_map", {{"admins", "role-admin"}}},
                     {"sso_oidc_auto_provision", true}};
    server.settings(settings);
  }
};

Setup& setup() {
  static Setup* s = new Setup();  // lives for the whole run
  return *s;
}

std::string query_value(const std::string& url, const std::string& name) {
  auto at = url.find("&" + name + "=");
  if (at == std::string::npos) at = url.find("?" + name + "=");
  if (at == std::string::npos) return {};
  std::string v = url.substr(at + name.size() + 2);
  return v.substr(0, v.find('&'));
}

void replace_all(std::string& text, const std::string& word, const std::string& by) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size())) text.replace(at, word.size(), by);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Setup& s = setup();
  const bool working_discovery = data[0] & 1, signed_token = data[0] & 2;
  auto parts = fuzz::split_parts(data + 1, size - 1, 3);
  {
    // Every sign-in reads the provider's documents afresh.
    std::lock_guard lock(s.server.services().mem_mutex);
    s.server.services().idp_documents.clear();
  }
  std::string discovery = working_discovery
                              ? json{{"issuer", s.issuer}, {"authorization_endpoint", s.issuer + "/authorize"},
                                     {"token_endpoint", s.issuer + "/token"}, {"jwks_uri", s.issuer + "/jwks"}}.dump()
                              : parts[0];
  std::map<std::string, fuzz::Answer> answers = {{"/idp/.well-known/openid-configuration", {200, discovery}},
                                                 {"/idp/jwks", {200, signed_token ? json{{"keys", {fuzz::signing_key().jwk()}}}.dump() : parts[2]}}};
  s.peer.script(answers);

  auto anyone = s.server.client("");
  auto started = anyone->Post("/api/v1/auth/oidc/session", R"({"provider_id":"oidc"})", "application/json");
  if (!started || started->status == 500) __builtin_trap();
  if (started->status != 200) return 0;
  json session = json::parse(started->body);
  std::string url = session["authorize_url"];
  std::string state = query_value(url, "state"), nonce = query_value(url, "nonce");

  std::string token_answer = parts[1];
  if (signed_token) {
    std::string claims = parts[1];
    replace_all(claims, "NONCE", nonce);
    replace_all(claims, "ISSUER", s.issuer);
    token_answer = json{{"access_token", "at"}, {"token_type", "Bearer"}, {"id_token", fuzz::signed_token(fuzz::signing_key(), claims)}}.dump();
  }
  answers["/idp/token"] = {200, token_answer};
  s.peer.script(answers);

  auto back = anyone->Get("/api/v1/auth/oidc/callback?code=the-code&state=" + state);
  if (!back || back->status == 500) __builtin_trap();
  auto polled = anyone->Get("/api/v1/auth/oidc/session/" + session["session_id"].get<std::string>());
  if (!polled || polled->status != 200) __builtin_trap();
  json outcome = json::parse(polled->body);
  if (outcome["status"] == "done" && !outcome.value("access_token", json()).is_string()) __builtin_trap();
  if (outcome["status"] == "error" && outcome.value("error", "").empty()) __builtin_trap();
  return 0;
}
