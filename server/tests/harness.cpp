/*
 * Starts servers for the tests, in-process or as child programs, and talks to them over loopback.
 * The fixtures bind the application first, so its port is known, then run it on a second thread
 * and poll its health route before a test sends anything. Teardown goes the other way: stop, join,
 * destroy. Requests go through an HTTP client or, where the exact bytes matter, a raw socket whose
 * reply is cut into status, head and body by simple text searches.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <algorithm>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "auth/demo_settings.h"

namespace vesk::test {

// The search includes the line break before the name, so a name matches only at the start of a
// header line, whatever its case. Lowercasing keeps byte positions, which is why an offset found
// in the lowered copy is valid in `head`. `part` is compared with case, and an empty one only asks
// whether the header is present.
bool RawAnswer::has_header(const std::string& name, const std::string& part) const {
  std::string lower_head = lower(head), line = "\r\n" + lower(name) + ":";
  auto at = lower_head.find(line);
  if (at == std::string::npos) return false;
  auto end = head.find("\r\n", at + 2);
  return head.substr(at, end - at).find(part) != std::string::npos;
}

std::string RawAnswer::lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

bool port_answers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

TestCertificates::TestCertificates() {
  // mkdtemp replaces the X's in this string in place, so afterwards it holds the real directory
  // name.
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-certs-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir = pattern;
  ca_file = dir / "ca.pem";
  cert_file = dir / "cert.pem";
  key_file = dir / "key.pem";
  // The temporary stream closes at the end of the statement, so the text is on disk before openssl
  // reads it.
  std::ofstream(dir / "san.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
  const std::string d = dir.string();
  // Three steps chained with &&, so the first failure ends the command: a self-signed authority, a
  // key and signing request for localhost, then the authority's signature with the names from
  // san.ext added.
  const std::string cmd =
      "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=Vesk-Test-CA -keyout ca.key -out ca.pem"
      " && openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout key.pem -out cert.csr"
      " && openssl x509 -req -in cert.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile san.ext -out cert.pem";
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("openssl could not make the test certificates");
  std::ifstream in(ca_file);
  ca_pem.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TestCertificates::~TestCertificates() {
  // The overload taking an error code reports failure without throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

LoopbackSocket bind_loopback(int type, int port, int backlog) {
  int fd = socket(AF_INET, type, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = loopback(port);
  socklen_t len = sizeof a;
  // getsockname overwrites `a` with the address really bound, which is how a request for port 0
  // learns its port. Only stream sockets reach listen. On success the caller owns the descriptor
  // and must close it.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      (type == SOCK_STREAM && listen(fd, backlog) != 0)) {
    close(fd);
    throw std::runtime_error("cannot bind a loopback socket");
  }
  return {fd, ntohs(a.sin_port)};
}

std::string fixture(const std::string& rel) {
  std::ifstream in(std::string(VESK_TEST_FIXTURES) + "/" + rel, std::ios::binary);
  if (!in) throw std::runtime_error("missing test fixture " + rel);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lets the system pick a port, then gives it up. Nothing reserves it after that, so bind it soon.
int free_loopback_port() {
  LoopbackSocket s = bind_loopback(SOCK_STREAM, 0, 1);
  close(s.fd);
  return s.port;
}

// The pointers in `argv` refer to the strings in `args`, which live until the constructor returns.
// `args` must not be empty, and its first entry must be a path, since posix_spawn does not search
// PATH.
ChildServer::ChildServer(std::vector<std::string> args, int port) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid; kill_now() relies on this when it
  // signals `-pid_`.
  posix_spawnattr_setpgroup(&attr, 0);
  int spawned = posix_spawn(&pid_, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) throw std::runtime_error(args[0] + " did not start");
  // A busy machine can take seconds to start a server; an exited child ends the wait at once.
  for (int i = 0; i < 600; ++i) {
    if (port_answers(port)) return;
    // A match means the child has exited and is now reaped. Its pid may be reused, so it is
    // forgotten before the throw.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error(args[0] + " exited before it listened");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reached after 600 tries 50 ms apart, some 30 seconds. A constructor that throws gets no
  // destructor call, so the child has to be killed and reaped here.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  throw std::runtime_error(args[0] + " never listened on port " + std::to_string(port));
}

void ChildServer::kill_now() {
  if (pid_ <= 0) return;
  // A negative pid addresses the whole process group. The wait below reaps the direct child, and
  // clearing `pid_` leaves the destructor nothing to do.
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

ChildServer::~ChildServer() {
  if (pid_ <= 0) return;
  // Asks the program itself to stop, then polls for about 5 seconds (100 times 50 ms) before
  // killing it. Each way out reaps the child, so no zombie is left.
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

int connect_loopback(int port, int patience_s) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  // The limit applies to each recv separately, so an answer that keeps trickling in may take
  // longer in total.
  timeval tv{patience_s, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

RawAnswer RawAnswer::parse(const std::string& raw) {
  RawAnswer out;
  auto end = raw.find("\r\n\r\n");
  // Anything without an HTTP/1.1 status line at the very start and a blank line after the headers
  // counts as no answer.
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return out;
  out.status = std::stoi(raw.substr(9, 3));
  // Keeps the line break of the last header, so has_header() finds an end for that line too. The
  // body is all that follows the blank line, including any later answers on the same connection.
  out.head = raw.substr(0, end + 2);
  out.body = raw.substr(end + 4);
  return out;
}

bool RawAnswer::complete(const std::string& raw) {
  auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  // With the blank line found at 100 and a declared length of 5, the answer is complete at 100 + 4
  // + 5 = 109 bytes. Without a declared length this stays false, and the reader goes on until
  // close or timeout.
  auto cl = lower(raw.substr(0, end)).find("content-length: ");
  return cl != std::string::npos && raw.size() >= end + 4 + std::stoul(raw.substr(cl + 16));
}

RawAnswer send_raw(int port, const std::string& request, int patience_s) {
  int fd = connect_loopback(port, patience_s);
  if (fd < 0) return {};
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // Stops sending but still reads: a server may refuse a request before taking all of it, and
    // that answer is wanted.
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string raw;
  char buf[65536];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
    raw.append(buf, static_cast<size_t>(n));
    // A refusal that keeps the connection open is complete once its declared length arrived.
    if (RawAnswer::complete(raw)) break;
  }
  close(fd);
  return RawAnswer::parse(raw);
}


std::vector<SseEvent> parse_sse(const std::string& body) {
  std::vector<SseEvent> out;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find("\n\n", pos);
    // For "event: a\ndata: 1\n\n" the separator is at 16, so the block is the first 16 bytes and
    // the next starts at 18, the end of the body. A last block without a separator is taken as it
    // is.
    std::string block = body.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? body.size() : end + 2;
    std::string name, data;
    size_t lpos = 0;
    while (lpos <= block.size()) {
      size_t nl = block.find('\n', lpos);
      std::string line = block.substr(lpos, nl == std::string::npos ? std::string::npos : nl - lpos);
      // Several data lines in one block are joined with nothing between them.
      if (line.rfind("event: ", 0) == 0) name = line.substr(7);
      else if (line.rfind("data: ", 0) == 0) data += line.substr(6);
      if (nl == std::string::npos) break;
      lpos = nl + 1;
    }
    if (name.empty() || data.empty() || data == "[DONE]") continue;
    out.push_back({name, json::parse(data)});
  }
  return out;
}

void ServerTest::SetUp() {
  Config cfg;
  cfg.port = 0;
  cfg.db_path = ":memory:";
  cfg.seed_demo = true;
  cfg.test_controls = true;
  cfg.stream_delay_ms = 0;
  cfg.max_streams = 12;
  // Runs after the defaults are set and before the application is built, so a derived fixture can
  // override any of them.
  configure(cfg);
  app_ = std::make_unique<App>(cfg);
  port_ = app_->bind();
  ASSERT_GT(port_, 0);
  thread_ = std::thread([this] { app_->run(); });
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_read_timeout(30, 0);
  for (int i = 0; i < 200 && !client_->Get("/api/v1/health"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  app_->check_self_hosted();
}

void ServerTest::TearDown() {
  app_->stop();
  // The thread is not joinable when SetUp failed before starting it. Otherwise it must finish
  // before the application it runs is destroyed.
  if (thread_.joinable()) thread_.join();
  app_.reset();
}

std::string ServerTest::password(const std::string& user) const {
  auto pw = demo_passwords_from_env();
  // Every name but "admin" gets the shared user password.
  return user == "admin" ? pw.admin : pw.user;
}

std::string ServerTest::login(const std::string& user) {
  auto r = post("/api/v1/auth/login", {{"username", user}, {"password", password(user)}});
  EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  return body(r)["access_token"];
}

httplib::Result ServerTest::get(const std::string& path, const std::string& token) {
  return client_->Get(path, token.empty() ? httplib::Headers{} : auth(token));
}

httplib::Result ServerTest::post(const std::string& path, const json& b, const std::string& token) {
  return client_->Post(path, token.empty() ? httplib::Headers{} : auth(token), b.dump(), "application/json");
}

httplib::Result ServerTest::patch(const std::string& path, const json& b, const std::string& token) {
  return client_->Patch(path, token.empty() ? httplib::Headers{} : auth(token), b.dump(), "application/json");
}

httplib::Result ServerTest::del(const std::string& path, const std::string& token) {
  return client_->Delete(path, token.empty() ? httplib::Headers{} : auth(token));
}

std::vector<SseEvent> ServerTest::chat(const json& request, const std::string& token, int* status) {
  auto headers = auth(token);
  headers.emplace("Accept", "text/event-stream");
  // Returns once the whole stream has arrived, so the events are parsed together. Other statuses
  // give no events; pass `status` to tell them from an empty stream.
  auto r = client_->Post("/api/v1/chat", headers, request.dump(), "application/json");
  EXPECT_TRUE(r);
  if (!r) return {};
  if (status) *status = r->status;
  return r->status == 200 ? parse_sse(r->body) : std::vector<SseEvent>{};
}

json ServerTest::probe_and_grant(const std::string& admin_token, const std::string& endpoint_id,
                                 const std::string& role_id) {
  auto r = post("/api/v1/admin/endpoints/" + endpoint_id + "/probe", json::object(), admin_token);
  EXPECT_EQ(r->status, 200) << r->body;
  json result = body(r);
  json roles = body(get("/api/v1/admin/roles", admin_token));  // kept: a range over a temporary's member dangles
  // Works on a copy of the role and adds only models it lacks: a role with [a] and a probe finding
  // [a, b] is patched to [a, b]. The id is dropped because the path carries it.
  for (json role : roles["items"]) {
    if (role["id"] != role_id) continue;
    for (const auto& m : result.value("models", json::array()))
      if (std::find(role["model_ids"].begin(), role["model_ids"].end(), m["id"]) == role["model_ids"].end())
        role["model_ids"].push_back(m["id"]);
    role.erase("id");
    EXPECT_EQ(patch("/api/v1/admin/roles/" + role_id, role, admin_token)->status, 200);
  }
  return result;
}

void FileDatabaseTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Process id, suite and test name keep tests running side by side in separate directories.
  dir_ = std::filesystem::temp_directory_path() /
         ("vesk-file-db-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
  std::filesystem::create_directories(dir_);
}

void FileDatabaseTest::TearDown() {
  stop();
  std::filesystem::remove_all(dir_);
}

// Call stop() before starting again, since assigning over a thread that is still joinable
// terminates the process. Each start signs in anew and replaces `headers_`.
void FileDatabaseTest::start(bool worker) {
  Config cfg;
  cfg.port = 0;
  cfg.db_path = db_path();
  cfg.seed_demo = !seeded_;
  seeded_ = true;
  cfg.ingest_worker = worker;
  cfg.stream_delay_ms = 0;
  cfg.max_streams = 6;
  app_ = std::make_unique<App>(cfg);
  int port = app_->bind();
  ASSERT_GT(port, 0);
  thread_ = std::thread([this] { app_->run(); });
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
  for (int i = 0; i < 200 && !client_->Get("/api/v1/health"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  app_->check_self_hosted();
  auto r = client_->Post("/api/v1/auth/login", json{{"username", "admin"}, {"password", demo_passwords_from_env().admin}}.dump(),
                         "application/json");
  ASSERT_EQ(r->status, 200);
  headers_ = {{"Authorization", "Bearer " + json::parse(r->body)["access_token"].get<std::string>()}};
}

void FileDatabaseTest::stop() {
  // Does nothing when no server is running, so TearDown can follow a test that already stopped it.
  if (!app_) return;
  app_->stop();
  thread_.join();
  app_.reset();
}

}  // namespace vesk::test
