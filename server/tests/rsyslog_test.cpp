#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "harness.h"

namespace vesk::test {
namespace {

// Debian's rsyslogd as the collector, with a configuration of its own: a plain TCP input and a TLS input
// (the gtls driver, certificate of a throwaway authority) on free loopback ports, each writing every
// message it receives, as received, to a file of its own.
class Rsyslog {
 public:
  Rsyslog() {
    tcp_port_ = free_loopback_port();
    do tls_port_ = free_loopback_port();
    while (tls_port_ == tcp_port_);
    const std::string d = certs_.dir.string();
    std::ofstream(certs_.dir / "rsyslog.conf")
        << "global(workDirectory=\"" << d << "\" maxMessageSize=\"64k\"\n"
        << "  defaultNetstreamDriverCAFile=\"" << certs_.ca_file.string() << "\"\n"
        << "  defaultNetstreamDriverCertFile=\"" << certs_.cert_file.string() << "\"\n"
        << "  defaultNetstreamDriverKeyFile=\"" << certs_.key_file.string() << "\")\n"
        << "module(load=\"imtcp\" streamDriver.name=\"gtls\" streamDriver.mode=\"1\" streamDriver.authMode=\"anon\")\n"
        << "template(name=\"raw\" type=\"string\" string=\"%rawmsg%\\n\")\n"
        << "ruleset(name=\"tcp\") { action(type=\"omfile\" file=\"" << d << "/tcp.log\" template=\"raw\") }\n"
        << "ruleset(name=\"tls\") { action(type=\"omfile\" file=\"" << d << "/tls.log\" template=\"raw\") }\n"
        << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"" << tcp_port_ << "\" ruleset=\"tcp\" streamDriver.mode=\"0\")\n"
        << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"" << tls_port_ << "\" ruleset=\"tls\" streamDriver.name=\"gtls\" "
        << "streamDriver.mode=\"1\" streamDriver.authMode=\"anon\")\n"
        // rsyslogd's own messages, for whoever reads a failed run
        << "*.* action(type=\"omfile\" file=\"" << d << "/rsyslogd.log\")\n";
    server_ = std::make_unique<ChildServer>(
        std::vector<std::string>{"/usr/sbin/rsyslogd", "-n", "-f", d + "/rsyslog.conf", "-i", d + "/rsyslogd.pid"}, tcp_port_);
    if (!eventually([&] { return port_answers(tls_port_); })) throw std::runtime_error("rsyslogd never opened its TLS input");
  }
  int tcp_port() const { return tcp_port_; }
  int tls_port() const { return tls_port_; }
  const std::string& ca_pem() const { return certs_.ca_pem; }
  // The messages that came in on one input ("tcp" or "tls"), one per line.
  std::vector<std::string> received(const std::string& input) const {
    std::ifstream in(certs_.dir / (input + ".log"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  TestCertificates certs_;  // first in, last out: rsyslogd stops before its directory goes
  int tcp_port_ = 0, tls_port_ = 0;
  std::unique_ptr<ChildServer> server_;
};

// The entry id of a syslog message as the RFC 5424 format gives it.
std::string entry_id(const std::string& message) {
  auto at = message.find("[vesk@32473 id=\"");
  if (at == std::string::npos) return "";
  at += 16;
  return message.substr(at, message.find('"', at) - at);
}

class RsyslogTest : public ServerTest {
 protected:
  json sink_status(const std::string& admin) { return body(get("/api/v1/admin/audit/sinks/status", admin))["sinks"][0]; }
  int64_t newest_seq() { return (*services().db.one("SELECT COALESCE(MAX(seq), 0) AS n FROM audit_log"))["n"]; }
};

// A sink whose address is wrong keeps what is written until its address is right, then delivers all of it,
// once each: over TCP to a port where nothing listens, and over TLS to a collector whose certificate is not
// trusted until the authority is given as the collector CA.
TEST_F(RsyslogTest, EntriesWrittenWhileTheAddressWasWrongArriveOnceItIsFixed) {
  Rsyslog rsyslog;
  std::string admin = login("admin");
  const std::string tcp = "tcp://127.0.0.1:" + std::to_string(rsyslog.tcp_port());
  const std::string tls = "tls://localhost:" + std::to_string(rsyslog.tls_port());
  struct Case {
    const char* input;
    json wrong, fix;
    const char* error;
  } cases[] = {
      {"tcp", {{"audit_syslog_url", "tcp://127.0.0.1:" + std::to_string(free_loopback_port())}}, {{"audit_syslog_url", tcp}},
       "Cannot connect"},
      {"tls", {{"audit_syslog_url", tls}}, {{"audit_syslog_ca", rsyslog.ca_pem()}}, "not trusted"},
  };
  // Written before the sink was first switched on: never delivered.
  const std::string before = (*services().db.one("SELECT id FROM audit_log ORDER BY seq DESC LIMIT 1"))["id"];
  for (const auto& c : cases) {
    int64_t from = newest_seq();  // the first address change is recorded after this
    ASSERT_EQ(patch("/api/v1/admin/settings", c.wrong, admin)->status, 200) << c.input;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(post("/api/v1/auth/login", {{"username", "intruder"}, {"password", "wrong"}})->status, 401);
    json failing;
    ASSERT_TRUE(eventually([&] {
      failing = sink_status(admin);
      return failing["last_error"].is_string() && failing["pending"].get<int64_t>() >= 4;
    })) << c.input << " " << failing.dump();
    EXPECT_NE(failing["last_error"].get<std::string>().find(c.error), std::string::npos) << failing.dump();
    EXPECT_EQ(failing["dropped"], 0) << c.input;

    ASSERT_EQ(patch("/api/v1/admin/settings", c.fix, admin)->status, 200) << c.input;
    ASSERT_TRUE(eventually([&] { return sink_status(admin)["pending"] == 0; })) << c.input << " " << sink_status(admin).dump();
    std::map<std::string, std::string> expected;  // id -> kind
    for (const auto& row : services().db.query("SELECT id, kind FROM audit_log WHERE seq > ?", {from}))
      expected[row["id"].get<std::string>()] = row["kind"].get<std::string>();
    // rsyslogd writes its file on its own time: wait until the last entry is there.
    std::map<std::string, int> seen;
    ASSERT_TRUE(eventually([&] {
      seen.clear();
      for (const auto& m : rsyslog.received(c.input)) ++seen[entry_id(m)];
      return std::all_of(expected.begin(), expected.end(), [&](const auto& e) { return seen.count(e.first) > 0; });
    })) << c.input;
    int failed_sign_ins = 0;
    for (const auto& [id, kind] : expected) {
      EXPECT_EQ(seen[id], 1) << c.input << " " << kind << " " << id;
      failed_sign_ins += kind == "login_failed";
    }
    EXPECT_EQ(failed_sign_ins, 3) << c.input;
    EXPECT_EQ(seen.count(before), 0u) << c.input;
    EXPECT_EQ(seen.size(), expected.size()) << c.input;  // nothing that was delivered before
  }
  // Each message's text is JSON in UTF-8, marked as such.
  for (const auto& m : rsyslog.received("tls")) EXPECT_NE(m.find("] \xEF\xBB\xBF{\""), std::string::npos) << m;
}

}  // namespace
}  // namespace vesk::test
