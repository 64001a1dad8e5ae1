#include "http/app.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "audit/audit_log.h"
#include "audit/delivery.h"
#include "connectors/connectors.h"
#include "auth/auth.h"
#include "http/connection.h"
#include "http/fields.h"
#include "ingest/limits.h"
#include "ingest/worker.h"
#include "http/routes.h"
#include "core/schema.h"
#include "seed/seed.h"
#include "skills/skill_store.h"
#include "core/services.h"
#include "upstream/health_monitor.h"
#include "upstream/self_hosted.h"

namespace vesk {
namespace {

thread_local std::chrono::steady_clock::time_point t_request_start;
thread_local std::optional<StreamFault> t_stream_fault;

// The one log line must not carry secrets: share links and organisation sign-in sessions hold their key
// in the path, and query strings (preview tickets) are never logged.
std::string loggable_path(const std::string& path) {
  for (const char* marker : {"/share/", "/oidc/session/", "/oidc/authorize/"}) {
    auto pos = path.find(marker);
    if (pos != std::string::npos) return path.substr(0, pos + std::strlen(marker)) + "***";
  }
  return path;
}

// The desktop shell serves its interface from this fixed origin, so every call it makes is cross-origin.
constexpr const char* kDesktopOrigin = "brivan://localhost";

// The policy of the desktop shell's own pages, for the same interface served to browsers: everything
// from this server, nothing from elsewhere (so an image in an answer cannot reach another host), and
// documents of this server in frames.
constexpr const char* kInterfacePolicy =
    "default-src 'self'; img-src 'self' data: blob:; font-src 'self'; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; frame-src 'self' http: https:; connect-src 'self'";

// Whether `path` names `root` or something inside it, compared component by component (both canonical).
bool path_within(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

void write_error(httplib::Response& res, int status, const json& detail, const json& extra = json::object()) {
  json body = extra.is_object() ? extra : json::object();
  body["detail"] = detail;
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

std::string bearer_token(const httplib::Request& req) {
  auto h = req.get_header_value("Authorization");
  if (h.size() > 7 && strncasecmp(h.c_str(), "Bearer ", 7) == 0) return h.substr(7);
  return {};
}

// The HTTP library compresses text answers itself, with Brotli at its slowest setting, on every
// request: about a second for the interface's main script. Answers of known length from a content
// provider are sent as they are, which on loopback and office networks is the faster choice.
void set_body(httplib::Response& res, std::string body, const std::string& type) {
  if (body.empty()) {
    res.set_content(std::string(), type);
    return;
  }
  auto data = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(data->size(), type, [data](size_t offset, size_t length, httplib::DataSink& sink) {
    return sink.write(data->data() + offset, length);
  });
}

const char* mime_for_extension(const std::string& ext) {
  static const std::map<std::string, const char*> table = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".webp", "image/webp"},
      {".ico", "image/x-icon"}, {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"},
      {".wasm", "application/wasm"}, {".txt", "text/plain; charset=utf-8"}, {".map", "application/json"},
      {".webmanifest", "application/manifest+json"}, {".pdf", "application/pdf"}};
  auto it = table.find(ext);
  return it == table.end() ? "application/octet-stream" : it->second;
}

class ChunkWriter : public StreamWriter {
 public:
  explicit ChunkWriter(httplib::DataSink& sink) : sink_(sink) {}
  bool write(const std::string& bytes) override {
    if (aborted_ || !sink_.is_writable()) return false;
    return sink_.write(bytes.data(), bytes.size());
  }
  void abort() override { aborted_ = true; }
  bool aborted() const { return aborted_; }

 private:
  httplib::DataSink& sink_;
  bool aborted_ = false;
};

// Largest request body: an upload batch of files, or one file up to the ingest limit travelling alone.
size_t request_limit(const Config& cfg) {
  return std::max(cfg.max_upload_bytes, static_cast<size_t>(cfg.ingest.max_file_bytes)) + (1u << 20);
}

std::string too_large_detail(size_t limit) {
  return "The request is larger than the server accepts (" + format_bytes(static_cast<int64_t>(limit)) +
         " at most); nothing was stored";
}

// Listening without SO_REUSEPORT, which the library sets: with it a second server started on a port in
// use would bind beside the first, and the two would share its connections. SO_REUSEADDR only lets a
// restarted server take its port back from connections still closing.
void listen_socket_options(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

struct App::Impl {
  explicit Impl(Config cfg) : services(std::move(cfg)), ingest(services), health(services), delivery(services), connector_runner(services) {}
  Services services;
  IngestWorker ingest;  // declared after the services it uses, so it stops first
  HealthMonitor health;  // likewise
  audit::Delivery delivery;  // likewise
  connectors::Runner connector_runner;  // likewise
  BoundedServer server;
  Router router;
  int port = -1;
  std::string public_base;            // "http://host:port" clients reach us at
  std::set<std::string> origins;      // origins whose pages may call the API

  void handle(const Route& route, const httplib::Request& req, httplib::Response& res);
  static bool is_admin_write(const Route& route);
  void record_admin_write(const Route& route, const Ctx& ctx);
  void install();
  void bound(int port);
  void add_cors(const httplib::Request& req, httplib::Response& res) const;
  bool refuse_declared_length(const httplib::Request& req, httplib::Response& res, size_t limit) const;
  void serve_static(const httplib::Request& req, httplib::Response& res);
};

// Called once the port is known: the public address and the allowed origins follow from it.
void App::Impl::bound(int p) {
  port = p;
  const std::string& host = services.cfg.host;
  std::string shown = host == "0.0.0.0" || host == "::" ? "127.0.0.1" : host;
  if (shown.find(':') != std::string::npos) shown = "[" + shown + "]";
  std::string listening = "http://" + shown + ":" + std::to_string(port);
  public_base = services.cfg.public_url.empty() ? listening : services.cfg.public_url;
  origins = {kDesktopOrigin, listening};
  if (shown == "127.0.0.1") origins.insert("http://localhost:" + std::to_string(port));
  // The public address's origin: scheme and authority without any path.
  auto authority_end = public_base.find('/', public_base.find("://") + 3);
  origins.insert(public_base.substr(0, authority_end));
  origins.insert(services.cfg.allowed_origins.begin(), services.cfg.allowed_origins.end());
  services.self_base = self_base_url(host, port);
  follow_listening_address(services);
}

// Only the desktop app, this server's own pages and configured origins may read answers across
// origins; any other page the user visits gets no CORS headers, so the browser keeps answers from it.
void App::Impl::add_cors(const httplib::Request& req, httplib::Response& res) const {
  auto origin = req.get_header_value("Origin");
  // Runs after every answer, also those the pre-routing step already completed: never twice.
  if (origin.empty() || res.has_header("Access-Control-Allow-Origin")) return;
  res.set_header("Vary", "Origin");
  if (!origins.count(origin)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Expose-Headers", "Content-Disposition, Content-Length, Retry-After");
}

// Answers 413 (and ends the connection after it) when the declared length is over `limit` or unreadable.
bool App::Impl::refuse_declared_length(const httplib::Request& req, httplib::Response& res, size_t limit) const {
  auto declared = req.get_header_value("Content-Length");
  if (declared.empty()) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long length = std::strtoull(declared.c_str(), &end, 10);
  if (errno != ERANGE && end != declared.c_str() && *end == '\0' && length <= limit) return false;
  write_error(res, 413, too_large_detail(limit));
  res.set_header("Connection", "close");
  BoundedServer::close_after_answer();
  add_cors(req, res);
  return true;
}

// Every administration write that succeeded goes into the audit log, whichever route made it, so a
// route added later cannot be left out. The body is never copied: it may carry secrets.
bool App::Impl::is_admin_write(const Route& route) {
  return route.method != "GET" && (route.pattern.rfind(kAdminPathPrefix, 0) == 0 || route.access == Access::Admin);
}

void App::Impl::record_admin_write(const Route& route, const Ctx& ctx) {
  if (!is_admin_write(route) || ctx.status >= 400 || !ctx.user) return;
  std::string path = ctx.path.rfind("/api/v1", 0) == 0 ? ctx.path.substr(7) : ctx.path;
  audit::record(services, *ctx.user, "admin_action", route.method + " " + path,
                {{"method", route.method}, {"path", path}, {"status", ctx.status}});
}

void App::Impl::handle(const Route& route, const httplib::Request& req, httplib::Response& res) {
  Ctx ctx;
  ctx.method = req.method;
  ctx.path = req.path;
  for (size_t i = 1; i < req.matches.size(); ++i) ctx.params.push_back(req.matches[i].str());
  for (const auto& [k, v] : req.params) ctx.query.emplace(k, v);
  ctx.body = req.body;
  ctx.received_ms = services.now();
  ctx.stream_fault = t_stream_fault;
  ctx.header = [&req](const std::string& name) -> std::optional<std::string> {
    if (!req.has_header(name)) return std::nullopt;
    return req.get_header_value(name);
  };
  auto to_upload = [](const httplib::MultipartFormData& f) {
    return UploadedFile{f.filename, f.content_type, f.content};
  };
  ctx.file = [&req, to_upload](const std::string& name) -> std::optional<UploadedFile> {
    if (!req.has_file(name)) return std::nullopt;
    return to_upload(req.get_file_value(name));
  };
  ctx.files = [&req, to_upload](const std::string& name) {
    std::vector<UploadedFile> out;
    auto range = req.files.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) out.push_back(to_upload(it->second));
    return out;
  };
  ctx.form_values = [&req](const std::string& name) {
    std::vector<std::string> out;
    auto range = req.files.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second.content);
    auto prange = req.params.equal_range(name);
    for (auto it = prange.first; it != prange.second; ++it) out.push_back(it->second);
    return out;
  };
  ctx.origin_base = public_base;

  try {
    if (route.access == Access::Optional) {
      // A token given is held to the rule of every signed-in route, or a pending password change
      // could be sidestepped through the routes that also open without one.
      if (std::string token = bearer_token(req); !token.empty()) ctx.user = user_for_token(services, token);
      if (ctx.user && ctx.user->must_change_password) throw HttpError(403, "password change required");
    } else if (route.access != Access::Public) {
      std::string token = bearer_token(req);
      if (token.empty()) throw HttpError(401, "Not authenticated");
      ctx.user = user_for_token(services, token);
      if (!ctx.user) throw HttpError(401, "Session expired or invalid");
      if (route.access != Access::SignedInAnyway && ctx.user->must_change_password)
        throw HttpError(403, "password change required");
      if (route.access == Access::Admin && !ctx.user->is_admin) throw HttpError(403, "Administrator role required");
    }
    int recorded_before = audit::admin_entries_on_this_thread();
    auto run = [&] {
      route.handler(ctx);
      // A handler that wrote its own, more telling entry is not recorded a second time.
      if (audit::admin_entries_on_this_thread() == recorded_before) record_admin_write(route, ctx);
    };
    // A change whose entry cannot be written is undone with it and answered as a failure.
    if (is_admin_write(route) && !route.own_transactions) services.db.transaction(run);
    else run();
  } catch (const HttpError& e) {
    write_error(res, e.status, e.detail, e.extra);
    if (e.retry_after_s > 0) res.set_header("Retry-After", std::to_string(e.retry_after_s));
    return;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error %s %s: %s\n", req.method.c_str(), loggable_path(req.path).c_str(), e.what());
    write_error(res, 500, "Internal server error");
    return;
  } catch (...) {
    std::fprintf(stderr, "error %s %s: unknown failure\n", req.method.c_str(), loggable_path(req.path).c_str());
    write_error(res, 500, "Internal server error");
    return;
  }

  res.status = ctx.status;
  for (auto& [k, v] : ctx.headers) res.set_header(k, v);
  if (ctx.stream) {
    auto produce = ctx.stream;
    std::string where = req.method + " " + loggable_path(req.path);
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(ctx.content_type, [produce, where](size_t, httplib::DataSink& sink) {
      ChunkWriter writer(sink);
      // The last line of defence: producers end their own streams with an error event, but nothing may
      // escape into the HTTP library, which would end the process.
      try {
        produce(writer);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "error %s: stream failed: %s\n", where.c_str(), e.what());
        return false;
      } catch (...) {
        std::fprintf(stderr, "error %s: stream failed\n", where.c_str());
        return false;
      }
      if (writer.aborted()) return false;  // drop the connection without the final chunk
      sink.done();
      return true;
    });
  } else if (ctx.status >= 400) {
    // Refusals with a body of their own (an HTML page, say) are set directly: the error handler keeps
    // only bodies it can see.
    res.set_content(ctx.out, ctx.content_type);
  } else if (ctx.status != 204) {
    set_body(res, std::move(ctx.out), ctx.content_type);
  }
}

void App::Impl::serve_static(const httplib::Request& req, httplib::Response& res) {
  namespace fs = std::filesystem;
  std::error_code root_ec, wanted_ec, file_ec;
  fs::path root = fs::weakly_canonical(services.cfg.web_root, root_ec);
  fs::path wanted = fs::weakly_canonical(root / fs::path(req.path).relative_path(), wanted_ec);
  bool inside = !root_ec && !wanted_ec && path_within(root, wanted);
  bool is_file = inside && fs::is_regular_file(wanted, file_ec);
  fs::path file = is_file ? wanted : root / "index.html";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    write_error(res, 404, "Not found");
    return;
  }
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string ext = file.extension().string();
  bool hashed = is_file && req.path.rfind("/assets/", 0) == 0;
  res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  std::string mime = mime_for_extension(ext);
  if (mime.rfind("text/html", 0) == 0) res.set_header("Content-Security-Policy", kInterfacePolicy);
  set_body(res, std::move(body), mime);
}

void App::Impl::install() {
  auto& s = services;
  register_auth_routes(router, s);
  register_conversation_routes(router, s);
  register_chat_routes(router, s);
  register_file_routes(router, s);
  register_artifact_routes(router, s);
  register_preview_routes(router, s);
  register_catalog_routes(router, s);
  register_me_routes(router, s);
  register_kb_routes(router, s);
  register_admin_routes(router, s);
  register_people_routes(router, s);
  register_kb_admin_routes(router, s);
  register_ingest_routes(router, s);
  register_audit_routes(router, s);
  register_connector_routes(router, s, &connector_runner);
  register_project_routes(router, s);
  register_usage_routes(router, s);
  register_metrics_routes(router, s);
  register_skill_admin_routes(router, s);
  register_openai_routes(router, s);

  // A streamed answer holds its worker for its whole length; short requests keep workers of their own.
  server.set_worker_count(static_cast<size_t>(s.max_streams() + s.cfg.short_request_workers));
  server.set_keep_alive_max_count(1000);
  // Small JSON answers and stream deltas must not wait for delayed ACKs.
  server.set_tcp_nodelay(true);
  size_t max_request = request_limit(s.cfg);
  server.set_payload_max_length(max_request);
  server.set_body_limit(max_request);
  server.set_socket_options(listen_socket_options);
  // A client that stops sending holds a worker only briefly; uploads keep going as long as data flows.
  server.set_read_timeout(5, 0);
  server.set_keep_alive_timeout(s.cfg.keep_alive_seconds);
  server.set_write_timeout(30, 0);

  // A client that asks before sending its body (curl does, for large uploads) hears of the limit before
  // sending any of it.
  server.set_expect_100_continue_handler([this, max_request](const httplib::Request& req, httplib::Response& res) {
    return refuse_declared_length(req, res, max_request) ? 413 : 100;
  });
  server.set_pre_routing_handler([this, max_request](const httplib::Request& req, httplib::Response& res) {
    t_request_start = std::chrono::steady_clock::now();
    t_stream_fault.reset();
    if (BoundedServer::framing_refused()) {
      write_error(res, 501, "Only chunked bodies or bodies of a declared length are accepted");
      add_cors(req, res);
      return httplib::Server::HandlerResponse::Handled;
    }
    // A declared length over the limit is refused before any of the body is read, instead of reading
    // (or waiting for) all of it first.
    if (refuse_declared_length(req, res, max_request)) return httplib::Server::HandlerResponse::Handled;
    if (req.method == "OPTIONS") {
      auto origin = req.get_header_value("Origin");
      res.status = 204;
      if (!origin.empty() && origins.count(origin)) {
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Vary", "Origin");
        res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Accept");
        res.set_header("Access-Control-Max-Age", "86400");
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    if (services.cfg.test_controls && req.path.rfind("/__test__/", 0) != 0) {
      if (auto fault = services.faults.take(req.method, req.path)) {
        if (fault->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
        if (!fault->hold.empty()) services.faults.wait_open(fault->hold, std::chrono::minutes(2));
        if (fault->status) {
          res.status = *fault->status;
          if (fault->body.is_string())
            res.set_content(fault->body.get<std::string>(), "text/plain; charset=utf-8");
          else if (!fault->body.is_null())
            res.set_content(fault->body.dump(), "application/json");
          add_cors(req, res);
          return httplib::Server::HandlerResponse::Handled;
        }
        t_stream_fault = fault->stream;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) { add_cors(req, res); });
  server.set_error_handler([this, limit = max_request](const httplib::Request& req, httplib::Response& res) {
    // A body cut off at the limit fails to read like a malformed one; it is told apart here.
    if (BoundedServer::request_over_limit()) {
      res.status = 413;
      res.set_header("Connection", "close");
    } else if (!res.body.empty() || res.status < 400) {
      return;
    }
    write_error(res, res.status, res.status == 404   ? "Not found"
                                 : res.status == 413 ? too_large_detail(limit)
                                                     : "Request failed");
    add_cors(req, res);
  });
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_request_start).count();
    std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), loggable_path(req.path).c_str(), res.status, ms);
  });

  for (const Route& route : router.routes()) {
    auto handler = [this, &route](const httplib::Request& req, httplib::Response& res) { handle(route, req, res); };
    if (route.method == "GET") server.Get(route.pattern, handler);
    else if (route.method == "POST") server.Post(route.pattern, handler);
    else if (route.method == "PATCH") server.Patch(route.pattern, handler);
    else if (route.method == "PUT") server.Put(route.pattern, handler);
    else if (route.method == "DELETE") server.Delete(route.pattern, handler);
  }

  if (s.cfg.test_controls) {
    server.Post("/__test__/faults", [this](const httplib::Request& req, httplib::Response& res) {
      try {
        json plan = json_depth_within(req.body) ? json::parse(req.body, nullptr, false) : json();
        services.faults.arm(Fault::from_json(plan));
        res.set_content(json{{"armed", services.faults.size()}}.dump(), "application/json");
      } catch (const HttpError& e) {
        write_error(res, e.status, e.detail);
      }
    });
    server.Post(R"(/__test__/gates/([A-Za-z0-9_.-]{1,64})/open)", [this](const httplib::Request& req, httplib::Response& res) {
      services.faults.release(req.matches[1]);
      res.status = 204;
    });
    server.Get(R"(/__test__/gates/([A-Za-z0-9_.-]{1,64}))", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(json{{"waiting", services.faults.waiting(req.matches[1])}}.dump(), "application/json");
    });
    server.Delete("/__test__/faults", [this](const httplib::Request&, httplib::Response& res) {
      services.faults.clear();
      res.status = 204;
    });
  }

  if (!s.cfg.web_root.empty()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve_static(req, res); };
    server.Get(R"(/(?!api/|api$|v1/|v1$).*)", handler);
  }
}

App::App(Config cfg) : impl_(std::make_unique<Impl>(std::move(cfg))) {
  apply_schema(impl_->services.db);
  Services& s = impl_->services;
  audit::adopt_earlier_pseudonyms(s);
  skills::install_builtins(s);
  adopt_scripted_models_table(s);
  if (s.cfg.seed_demo) {
    seed_demo(s);
    // The demo's documents are searchable from the first request.
    while (ingest_next(s)) {
    }
  }
  impl_->install();
  if (s.cfg.ingest_worker) {
    s.wake_ingest = [this] { impl_->ingest.wake(); };
    impl_->ingest.start();
  }
  impl_->health.start();
  s.wake_audit = [this] { impl_->delivery.wake(); };
  impl_->delivery.start();
  impl_->connector_runner.start_schedule();
}

App::~App() {
  stop();
  impl_->services.wake_audit = nullptr;
  impl_->connector_runner.stop();
  impl_->delivery.stop();
  impl_->health.stop();
}

int App::bind() {
  auto& cfg = impl_->services.cfg;
  impl_->port = impl_->server.bind_listening(cfg.host, cfg.port, cfg.listen_backlog);
  if (impl_->port > 0) impl_->bound(impl_->port);
  return impl_->port;
}

void App::run() { impl_->server.listen_after_bind(); }

void App::stop() {
  if (impl_->server.is_running()) impl_->server.stop();
}

bool App::running() const { return impl_->server.is_running(); }

void App::check_self_hosted() { check_self_hosted_endpoints(impl_->services); }

Services& App::services() { return impl_->services; }

const std::vector<Route>& App::routes() const { return impl_->router.routes(); }

}  // namespace vesk
