// Provider-signed JWTs (ID tokens, signed UserInfo answers): any bytes as a key set and a token,
// split at the first newline. Every input must end in the claims or an IdTokenError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "auth/id_token.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  json jwks = json::parse(input.substr(0, cut), nullptr, false);
  std::string token = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  IdTokenExpectations expect{"https://idp.example", "vesk-app", "n-1", 1'800'000'000'000};
  try {
    (void)verify_id_token(token, jwks, expect);
  } catch (const IdTokenError&) {
  }
  try {
    (void)verify_signed_jwt(token, jwks, "user information");
  } catch (const IdTokenError&) {
  }
  return 0;
}
