#pragma once
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {

using json = nlohmann::json;

// A failure answered as a JSON body with `detail` (a text, or a list of validation errors).
struct HttpError : std::runtime_error {
  int status;
  json detail;
  json extra;  // further members of the body (for example `locked_until`)
  int retry_after_s = 0;  // sent as Retry-After when above 0: a refusal the client may repeat later
  HttpError(int status, std::string message, json extra = json::object())
      : std::runtime_error(message), status(status), detail(std::move(message)), extra(std::move(extra)) {}
  // 422 with a validation list: [{type, loc: ["body", field], msg, input}]
  static HttpError validation(const std::string& field, const std::string& msg, const json& input = nullptr);
};

// Test-only shaping of a streamed answer (fault injection).
struct StreamFault {
  int cut_after_events = -1;        // break the connection after this many events
  std::vector<size_t> split_at;     // body offsets where a write boundary falls
  bool extras = false;              // mix in comments, unknown events and "data: [DONE]"
};

struct UploadedFile {
  std::string filename;
  std::string content_type;
  std::string content;
};

// Where a streamed answer writes; write() returns false once the client has gone.
class StreamWriter {
 public:
  virtual ~StreamWriter() = default;
  virtual bool write(const std::string& bytes) = 0;
  // Ends the response without its terminating chunk, as a broken connection would.
  virtual void abort() = 0;
};

struct User {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role_id;
  bool is_admin = false;
  std::optional<std::string> department_id;
  bool must_change_password = false;
};

// Request and response of one call, seen by the route handlers without the HTTP library.
struct Ctx {
  // request
  std::string method;
  std::string path;
  std::vector<std::string> params;  // regex groups of the route
  std::map<std::string, std::string> query;
  std::string body;
  std::function<std::optional<std::string>(const std::string&)> header;
  std::function<std::optional<UploadedFile>(const std::string&)> file;
  std::function<std::vector<UploadedFile>(const std::string&)> files;
  std::function<std::vector<std::string>(const std::string&)> form_values;
  std::optional<User> user;       // the signed-in user when a valid bearer token came
  std::string origin_base;        // "http://host:port" as the client reached us
  int64_t received_ms = 0;
  std::optional<StreamFault> stream_fault;

  // response
  int status = 200;
  std::string content_type = "application/json";
  std::string out;
  std::vector<std::pair<std::string, std::string>> headers;
  std::function<void(StreamWriter&)> stream;  // set to answer with a streamed body

  const User& me() const;  // the signed-in user (handlers behind authentication only)
  json json_body() const;  // the parsed body; 422 when it is not a JSON object
  std::optional<std::string> q(const std::string& name) const;
  void send(const json& value, int code = 200);
  void send_bytes(std::string bytes, std::string mime, int code = 200);
  // An answer already written as JSON text (see json_text.h).
  void send_json_text(std::string text, int code = 200) { send_bytes(std::move(text), "application/json", code); }
  void no_content() { status = 204; out.clear(); }
};

using Handler = std::function<void(Ctx&)>;

enum class Access {
  Public,         // no token needed, and none is looked at
  Optional,       // no token needed; a token given names the user, refused with 403 while a password change is pending
  SignedIn,       // valid token; refused with 403 while a password change is pending
  SignedInAnyway, // valid token, also while a password change is pending (/auth/me, change-password)
  Admin           // signed in as a user whose role is an administrator role; 403 otherwise
};

// Every administration route answers only administrators, whatever access its registration names:
// a route added later under this prefix cannot be left open by mistake.
inline constexpr const char* kAdminPathPrefix = "/api/v1/admin/";

struct Route {
  std::string method;
  std::string pattern;  // regular expression over the path
  Access access;
  Handler handler;
  // An administration write runs in one transaction with its audit entry, so that neither is kept without
  // the other. A handler that waits on something outside the database (a model endpoint, a collector, a
  // share, a long pass over the data) would hold the database that long; it keeps its own transactions and
  // writes its entries within them.
  bool own_transactions = false;
};

// Collects routes; app.cpp turns them into HTTP handlers.
class Router {
 public:
  // Each answers the route just added (valid until the next is added), to set what else it needs.
  Route& add(std::string method, std::string pattern, Access access, Handler h);
  Route& get(std::string p, Access a, Handler h) { return add("GET", std::move(p), a, std::move(h)); }
  Route& post(std::string p, Access a, Handler h) { return add("POST", std::move(p), a, std::move(h)); }
  Route& patch(std::string p, Access a, Handler h) { return add("PATCH", std::move(p), a, std::move(h)); }
  Route& put(std::string p, Access a, Handler h) { return add("PUT", std::move(p), a, std::move(h)); }
  Route& del(std::string p, Access a, Handler h) { return add("DELETE", std::move(p), a, std::move(h)); }
  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// Common readers of JSON request bodies; each throws a 422 naming the field.
std::string require_string(const json& body, const std::string& field, bool allow_empty = false);
std::optional<std::string> optional_string(const json& body, const std::string& field);
std::string content_disposition(const std::string& filename);

}  // namespace vesk
