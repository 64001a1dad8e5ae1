// Signature checks of provider-signed JWTs over every algorithm taken, with keys made here: good
// signatures hold, tampered ones and tokens whose algorithm does not fit their key are refused.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "auth/id_token.h"
#include "core/crypto.h"
#include "signing_key.h"

namespace vesk::test {
namespace {

using json = nlohmann::json;

constexpr const char* kIssuer = "https://idp.example";
constexpr const char* kClient = "vesk-app";
constexpr const char* kNonce = "n-0S6_WzA2Mj";
constexpr int64_t kNow = 1'800'000'000;

// Keys take a moment to make; each algorithm's key is made once.
const SigningKey& key(const std::string& alg) {
  static std::map<std::string, std::unique_ptr<SigningKey>> keys;
  auto& k = keys[alg];
  if (!k) k = std::make_unique<SigningKey>(alg, "kid-" + alg);
  return *k;
}

json claims() {
  return {{"iss", kIssuer}, {"sub", "subject-1"}, {"aud", kClient}, {"iat", kNow}, {"exp", kNow + 300}, {"nonce", kNonce}};
}

json key_set(std::initializer_list<json> keys) {
  json set = {{"keys", json::array()}};
  for (const auto& k : keys) set["keys"].push_back(k);
  return set;
}

json verify(const std::string& token, const json& jwks) {
  return verify_id_token(token, jwks, IdTokenExpectations{kIssuer, kClient, kNonce, kNow * 1000});
}

// The error text of a refused token ("" when it was accepted).
std::string refusal(const std::string& token, const json& jwks) {
  try {
    verify(token, jwks);
    return "";
  } catch (const IdTokenError& e) {
    return e.what();
  }
}

// One byte of a base64url part changed to another valid character.
std::string with_part_changed(std::string token, int part) {
  size_t at = 0;
  for (int i = 0; i < part; ++i) at = token.find('.', at) + 1;
  at += 5;
  token[at] = token[at] == 'A' ? 'B' : 'A';
  return token;
}

class AlgorithmTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AlgorithmTest, GoodSignatureHoldsAndTamperingIsRefused) {
  const SigningKey& k = key(GetParam());
  const json jwks = key_set({key("RS256").jwk(), k.jwk()});
  std::string token = k.sign(claims());
  EXPECT_EQ(verify(token, jwks)["sub"], "subject-1");

  EXPECT_NE(refusal(with_part_changed(token, 1), jwks).find("signature does not verify"), std::string::npos);
  EXPECT_NE(refusal(with_part_changed(token, 2), jwks).find("signature does not verify"), std::string::npos);
  // Without a key id, the keys of the algorithm's kind are tried.
  std::string unnamed = k.sign(claims(), {{"kid", nullptr}});
  EXPECT_EQ(verify(unnamed, jwks)["sub"], "subject-1");
  // Another key of the same kind under the same key id does not make the signature hold.
  json other = SigningKey(GetParam(), "kid-" + std::string(GetParam())).jwk();
  EXPECT_NE(refusal(token, key_set({other})).find("signature does not verify"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(IdToken, AlgorithmTest, ::testing::Values("RS256", "RS512", "PS256", "PS384", "ES256", "ES384", "ES512"));

TEST(IdToken, AlgorithmsThatDoNotFitTheKeyAreRefused) {
  const SigningKey &rsa = key("RS256"), &pss = key("PS256"), &ec = key("ES256"), &p384 = key("ES384");
  json unpinned_rsa = pss.jwk();
  unpinned_rsa.erase("alg");
  json p384_under_es256_kid = p384.jwk();
  p384_under_es256_kid["kid"] = "kid-ES256";
  json pinned_elsewhere = pss.jwk();
  pinned_elsewhere["alg"] = "RS256";

  struct Case {
    const char* name;
    std::string token;
    json jwks;
    const char* error;
  };
  const std::string body = base64url_encode(claims().dump());
  const Case cases[] = {
      {"RSA key id under ES256", rsa.sign(claims(), {{"alg", "ES256"}}), key_set({rsa.jwk()}), "which its signing key is not for"},
      {"EC key id under RS256", ec.sign(claims(), {{"alg", "RS256"}}), key_set({ec.jwk()}), "which its signing key is not for"},
      {"P-384 key under ES256", ec.sign(claims()), key_set({p384_under_es256_kid}), "which its signing key is not for"},
      {"PS256 against a key pinned to RS256", pss.sign(claims()), key_set({pinned_elsewhere}), "which its signing key is not for"},
      // The header is signed too: a PSS signature relabelled PKCS#1 does not verify as PKCS#1.
      {"PSS signature claimed as RS256", pss.sign(claims(), {{"alg", "RS256"}, {"kid", "kid-PS256"}}), key_set({unpinned_rsa}),
       "signature does not verify"},
      {"alg none, no signature", base64url_encode(R"({"alg":"none"})") + "." + body + ".", key_set({rsa.jwk()}), "not a signed JWT"},
      {"alg none with a signature", base64url_encode(R"({"alg":"none"})") + "." + body + ".c2ln", key_set({rsa.jwk()}),
       "signed with none"},
      {"shared-secret HS256", base64url_encode(R"({"alg":"HS256"})") + "." + body + ".c2ln", key_set({rsa.jwk()}), "signed with HS256"},
      {"no alg", base64url_encode(R"({"kid":"kid-RS256"})") + "." + body + ".c2ln", key_set({rsa.jwk()}), "no algorithm"},
      {"encrypted", "a.b.c.d.e", key_set({rsa.jwk()}), "encrypted"},
      {"unknown key id", rsa.sign(claims(), {{"kid", "rotated"}}), key_set({rsa.jwk()}), "publishes no key"},
  };
  for (const auto& c : cases) EXPECT_NE(refusal(c.token, c.jwks).find(c.error), std::string::npos) << c.name << ": " << refusal(c.token, c.jwks);

  // A key id the set lacks is the one refusal the caller may retry after reading the set again.
  EXPECT_THROW(verify(rsa.sign(claims(), {{"kid", "rotated"}}), key_set({rsa.jwk()})), UnknownSigningKey);
}

TEST(IdToken, MalformedEcSignaturesAndKeysAreRefused) {
  const SigningKey& ec = key("ES256");
  std::string token = ec.sign(claims());
  std::string input = token.substr(0, token.rfind('.'));
  auto raw = *base64url_decode(token.substr(token.rfind('.') + 1));
  json jwks = key_set({ec.jwk()});
  // R and S must each come at the curve's size: one byte short, or DER-framed, is not an ES256 signature.
  EXPECT_NE(refusal(input + "." + base64url_encode(raw.substr(1)), jwks).find("signature does not verify"), std::string::npos);
  EXPECT_NE(refusal(input + "." + base64url_encode("\x30\x44" + raw), jwks).find("signature does not verify"), std::string::npos);
  // A point off the curve is no key.
  json off_curve = ec.jwk();
  std::string y = *base64url_decode(off_curve["y"].get<std::string>());
  y.back() ^= 1;
  off_curve["y"] = base64url_encode(y);
  EXPECT_NE(refusal(token, key_set({off_curve})).find("signature does not verify"), std::string::npos);
}

}  // namespace
}  // namespace vesk::test
