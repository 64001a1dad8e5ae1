/*
 * Follows a server certificate from its address to a person's decision about it. An https address
 * gives an endpoint, the TLS flags give a list of problems, and a report joins both with the
 * certificate presented and the one stored before, if any. Trusting a report stores the
 * certificate by host and port and hands it to the apply callback; a new object on the same
 * directory must then find it. The last test checks that bridge calls refuse unusable addresses
 * and that the page's key-value store cannot open the same file.
 */
#include "cert_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "services.h"
#include "temp_dir.h"

using namespace brivan;
using nlohmann::json;

namespace {

// Self-signed for "vesk.test", valid from 2027-01-02 to 2126-12-09.
constexpr const char* kPem = R"(-----BEGIN CERTIFICATE-----
MIIBwTCCAWegAwIBAgIUCfEFJt5xH9tNDkhQnP+vXXiCC8MwCgYIKoZIzj0EAwIw
KjEUMBIGA1UECgwLQnJpdmFuIFRlc3QxEjAQBgNVBAMMCXZlc2sudGVzdDAgFw0y
NzAxMDIwNTI3NTdaGA8yMTI2MTIwOTA1Mjc1N1owKjEUMBIGA1UECgwLQnJpdmFu
IFRlc3QxEjAQBgNVBAMMCXZlc2sudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEH
A0IABGD3i6jfRsPuxnn1jbYDxCycvbKtlDMWaYU33Q1zx/wcx7TfYeCqqZ1w8Djq
hHpFs8kDSoFSQdu88RRkJ0U4uwGjaTBnMB0GA1UdDgQWBBSJqS7LCApedT2vzYye
ERjf7ZRaezAfBgNVHSMEGDAWgBSJqS7LCApedT2vzYyeERjf7ZRaezAPBgNVHRMB
Af8EBTADAQH/MBQGA1UdEQQNMAuCCXZlc2sudGVzdDAKBggqhkjOPQQDAgNIADBF
AiBM5jW2byC4slH/KosL92HX84WcTeBSE3Z21LjDsl4llAIhAPK5PXFhV6Fq6585
STGPKgtS94S1LEs1FgL58CXaqF7T
-----END CERTIFICATE-----
)";
// What `openssl x509 -fingerprint -sha256` says of it.
constexpr const char* kSha256 =
    "D6:D6:F2:1D:1D:08:2A:0E:EB:C9:58:8A:7F:39:F6:92:D4:8E:7E:28:AB:6B:87:0D:7A:48:35:41:7F:33:00:4D";

CertificateInfo fixture() {
  // A length of -1 tells GLib that the text ends at its zero byte.
  GTlsCertificate* cert = g_tls_certificate_new_from_pem(kPem, -1, nullptr);
  CertificateInfo info = describe_certificate(cert);
  g_object_unref(cert);
  return info;
}

// Builds a report with nothing stored, as on a first visit; tests that need an earlier certificate
// set it afterwards.
CertificateReport report_for(int port, std::vector<std::string> problems, CertificateInfo presented = fixture()) {
  return {TlsEndpoint{"vesk.test", port}, std::move(presented), std::move(problems), std::nullopt};
}

}  // namespace

TEST(CertTrust, ReadsTheEndpointOfHttpsAddressesOnly) {
  // Scheme and host ignore case and the host comes out in lower case, the port defaults to 443,
  // and an IPv6 host loses its brackets but gets them back in the key, where they keep its colons
  // apart from the port's.
  const std::tuple<const char*, const char*, int, const char*> cases[] = {
      {"https://vesk.example", "vesk.example", 443, "vesk.example:443"},
      {"HTTPS://Vesk.Example:8443/app/", "vesk.example", 8443, "vesk.example:8443"},
      {"https://[::1]:9443", "::1", 9443, "[::1]:9443"},
      {"https://127.0.0.1:8443", "127.0.0.1", 8443, "127.0.0.1:8443"},
  };
  for (const auto& [url, host, port, key] : cases) {
    auto e = tls_endpoint(url);
    ASSERT_TRUE(e) << url;
    EXPECT_EQ(e->host, host) << url;
    EXPECT_EQ(e->port, port) << url;
    EXPECT_EQ(e->key(), key) << url;
  }
  for (const char* url : {"http://vesk.example", "vesk.example", "https://", "", "ftp://vesk.example"})
    EXPECT_FALSE(tls_endpoint(url)) << url;
}

TEST(CertTrust, NamesEveryProblemMostSeriousFirst) {
  EXPECT_TRUE(certificate_problems(GTlsCertificateFlags(0)).empty());
  // The order is by seriousness and not by flag value: the unknown authority has the lowest bit of
  // the set and is still named last.
  EXPECT_EQ(certificate_problems(GTlsCertificateFlags(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED)),
            (std::vector<std::string>{"expired", "unknown_authority"}));
  EXPECT_EQ(certificate_problems(G_TLS_CERTIFICATE_VALIDATE_ALL),
            (std::vector<std::string>{"revoked", "expired", "not_yet_valid", "name_mismatch", "insecure", "other",
                                      "unknown_authority"}));
  // Only an unknown authority on its own may be settled by a person.
  EXPECT_TRUE(report_for(443, {"unknown_authority"}).trustable());
  EXPECT_FALSE(report_for(443, {"expired", "unknown_authority"}).trustable());
  // With no problem there is nothing for a person to settle, so such a report is not trustable
  // either.
  EXPECT_FALSE(report_for(443, {}).trustable());
}

TEST(CertTrust, DescribesACertificateAsOpensslDoes) {
  const CertificateInfo info = fixture();
  EXPECT_EQ(info.sha256, kSha256);
  EXPECT_NE(info.subject.find("CN=vesk.test"), std::string::npos) << info.subject;
  // Equal because the certificate is self-signed.
  EXPECT_EQ(info.issuer, info.subject);
  EXPECT_EQ(info.not_before, "2027-01-02T05:27:57Z");
  EXPECT_EQ(info.not_after, "2126-12-09T05:27:57Z");
  EXPECT_NE(info.pem.find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST(CertTrust, KeepsATrustedCertificatePerServerInAPrivateFile) {
  TempDir tmp;
  const auto dir = tmp / "pro.brivan.demo";
  std::vector<std::string> applied;
  {
    // The inner scope ends this object before the next one is made, so what the second finds can
    // only come from the file.
    CertTrust trust(dir);
    trust.set_apply([&](const std::string& host, const std::string& pem) { applied.push_back(host + " " + pem); });
    // The callback is set before this call, since trusting is what runs it. The fingerprint is the
    // one the person saw and must equal that of the report's certificate.
    trust.trust(report_for(8443, {"unknown_authority"}), kSha256);
  }
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], std::string("vesk.test ") + fixture().pem) << "the running engine accepts it at once";
  struct stat st {};
  ASSERT_EQ(::stat((dir / CertTrust::kFileName).c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CertTrust again(dir);  // the next run
  const auto engine = again.stored_for_engine();
  ASSERT_EQ(engine.size(), 1u);
  EXPECT_EQ(engine[0].first, "vesk.test");
  EXPECT_EQ(engine[0].second, fixture().pem);
  ASSERT_TRUE(again.stored({"vesk.test", 8443}));
  EXPECT_EQ(again.stored({"vesk.test", 8443})->sha256, kSha256);
  EXPECT_FALSE(again.stored({"vesk.test", 9443})) << "another port is another server";

  // The same certificate seen again: with the stored copy filled in, the report counts as trusted
  // and not as changed.
  CertificateReport seen = report_for(8443, {"unknown_authority"});
  seen.stored = again.stored({"vesk.test", 8443});
  EXPECT_TRUE(seen.trusted());
  EXPECT_FALSE(seen.changed());

  // Forgetting tells whether there was an entry: port 9443 never had one, and asking for it must
  // leave 8443 in place.
  EXPECT_FALSE(again.forget({"vesk.test", 9443}));
  EXPECT_TRUE(again.forget({"vesk.test", 8443}));
  EXPECT_FALSE(again.stored({"vesk.test", 8443}));
  // Another new object reads the directory again, which shows that the entry is gone from the file
  // and not just from memory.
  EXPECT_TRUE(CertTrust(dir).stored_for_engine().empty());
}

TEST(CertTrust, RefusesWhatAPersonMayNotTrust) {
  TempDir tmp;
  CertTrust trust(tmp / "data");
  bool applied = false;
  trust.set_apply([&](const std::string&, const std::string&) { applied = true; });
  // All but the last row pass the right fingerprint, so their problems alone must cause the
  // refusal. The last row has the one acceptable problem and fails on the fingerprint.
  const std::pair<CertificateReport, std::string> refused[] = {
      {report_for(443, {"expired", "unknown_authority"}), kSha256},
      {report_for(443, {"not_yet_valid", "unknown_authority"}), kSha256},
      {report_for(443, {"name_mismatch", "unknown_authority"}), kSha256},
      {report_for(443, {"revoked"}), kSha256},
      {report_for(443, {"insecure", "unknown_authority"}), kSha256},
      {report_for(443, {}), kSha256},
      // The server changed its certificate since the person looked at it.
      {report_for(443, {"unknown_authority"}), "00:11"},
  };
  for (const auto& [report, fingerprint] : refused) {
    EXPECT_THROW(trust.trust(report, fingerprint), std::runtime_error) << json(report.problems).dump();
  }
  // A refusal must come before any effect: neither the callback nor the stored entries may have
  // seen the certificate.
  EXPECT_FALSE(applied);
  EXPECT_FALSE(trust.stored({"vesk.test", 443}));
}

TEST(CertTrust, ReportsAChangedCertificateWithBothFingerprints) {
  CertificateInfo before = fixture();
  // Only the fingerprint is altered, which is enough to make the report count as changed.
  before.sha256 = "AA:BB";
  CertificateReport report = report_for(443, {"unknown_authority"});
  report.stored = before;
  EXPECT_TRUE(report.changed());
  EXPECT_FALSE(report.trusted());
  const json j = report.to_json();
  EXPECT_EQ(j["certificate"]["sha256"], kSha256);
  EXPECT_EQ(j["previous"]["sha256"], "AA:BB");
  EXPECT_EQ(j["changed"], true);
  // A changed certificate can still be trusted anew, as its only problem is the unknown authority.
  EXPECT_EQ(j["trustable"], true);
  EXPECT_FALSE(j["certificate"].contains("pem")) << "the page needs no certificate bytes";
}

TEST(CertTrust, BridgeCallsNeedAnHttpsAddressAndThePageCannotWriteTheFile) {
  TempDir tmp;
  CertTrust trust(tmp / "data");
  BridgeRequest r;
  r.command = "tls_inspect";
  r.args = {{"url", "http://vesk.test"}};
  EXPECT_FALSE(trust.call(r).ok);
  // No address at all must give a failed reply too, not an exception.
  r.args = json::object();
  EXPECT_FALSE(trust.call(r).ok);

  // The store gets the same data directory as the trust object, so the plain file name below would
  // lead to the trust file if it were not refused.
  Services services({.data_dir = tmp / "data", .scope = FsScope({tmp.path.string()}), .write_err = [](const std::string&) {}});
  BridgeRequest load;
  load.command = "plugin:store|load";
  load.args = {{"path", CertTrust::kFileName}};
  const BridgeReply reply = services.call(load);
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.error.find("reserved"), std::string::npos) << reply.error;
}
