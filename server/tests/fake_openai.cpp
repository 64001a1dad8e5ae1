/*
 * Answers model-list and chat requests with predictable canned replies, so a test can tell from an
 * answer what the server under test sent. The constructor registers the routes, binds a port and
 * runs the listen loop on its own thread. A gate shared by the two API routes holds, records or
 * refuses a request; handle_chat then chooses a text or a tool call and sends it whole or as a
 * stream. Handlers run on the HTTP library's worker threads while a test reads the recordings, so
 * mutex_ guards requests_, authorizations_ and stopping_.
 */
#include "fake_openai.h"

namespace vesk::test {
namespace {

using json = nlohmann::json;

// One row of the model table. Requests are matched on id; root is only listed, and ties an alias
// to its model. context is advertised as max_model_len but not enforced, while vision and tools
// decide which requests handle_chat refuses.
struct FakeModel {
  const char* id;
  const char* root;
  int context;
  bool vision, tools;
};
const FakeModel kModels[] = {
    {"fake-chat", "fake-chat", 32768, false, true},
    {"fake-chat-latest", "fake-chat", 32768, false, true},
    {"fake-vision", "fake-vision", 16384, true, true},
    {"fake-prompted", "fake-prompted", 4096, false, false},
};

// Accepts both forms of message content. A plain string comes back as it is; from an array the
// text parts are joined with nothing between them, so text "a", an image and text "b" give "ab".
// Null or another type gives an empty string.
std::string text_of(const json& content) {
  if (content.is_string()) return content;
  std::string out;
  if (content.is_array())
    for (const auto& p : content)
      if (p.value("type", "") == "text") out += p.value("text", "");
  return out;
}

// Looks through the whole history, not just the last message, so an image sent turns ago still
// makes a model without vision refuse the chat.
bool has_image(const json& messages) {
  for (const auto& m : messages)
    if (m.contains("content") && m["content"].is_array())
      for (const auto& p : m["content"])
        if (p.value("type", "") == "image_url") return true;
  return false;
}

json error_body(const std::string& message) { return {{"error", {{"message", message}, {"type", "BadRequestError"}}}}; }

}  // namespace

FakeOpenAi::FakeOpenAi(Options options) : options_(std::move(options)) {
  auto gate = [this](const httplib::Request& req, httplib::Response& res) {
    // A hung request is held before its key is recorded, so it does not show up in
    // authorizations(). The wait releases mutex_, which lets further requests hang beside it and
    // keeps the accessors usable until stop().
    if (options_.hang) {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return stopping_; });
      return false;
    }
    std::string auth = req.get_header_value("Authorization");
    {
      // Recorded before the key is checked, so refused keys are kept too. A request without the
      // header adds an empty string.
      std::lock_guard lock(mutex_);
      authorizations_.push_back(auth);
    }
    if (!options_.api_key.empty() && auth != "Bearer " + options_.api_key) {
      // "Bearer abc" is echoed as "abc"; a header in another scheme is echoed whole.
      std::string sent = auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : auth;
      res.status = 401;
      res.set_content(error_body("Incorrect API key provided: " + sent).dump(), "application/json");
      return false;
    }
    return true;
  };
  server_.Get("/v1/models", [this, gate](const httplib::Request& req, httplib::Response& res) {
    if (!gate(req, res)) return;
    json data = json::array();
    for (const auto& m : kModels)
      data.push_back({{"id", m.id}, {"object", "model"}, {"owned_by", "fake"}, {"root", m.root}, {"max_model_len", m.context}});
    res.set_content(json{{"object", "list"}, {"data", data}}.dump(), "application/json");
  });
  // Without metrics text the route does not exist and the library answers 404. It bypasses the
  // gate, so it needs no key and answers even when hang is set.
  if (!options_.engine_metrics.empty())
    server_.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(options_.engine_metrics, "text/plain; version=0.0.4");
    });
  server_.Post("/v1/chat/completions", [this, gate](const httplib::Request& req, httplib::Response& res) {
    if (!gate(req, res)) return;
    handle_chat(req, res);
  });
  // Binding happens here rather than on the thread, so port_ is known and base_url() is valid once
  // the constructor returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() only ends a server whose loop is running: wait for that state before anyone may call it.
  while (!server_.is_running()) std::this_thread::yield();
}

FakeOpenAi::~FakeOpenAi() { stop(); }

void FakeOpenAi::stop() {
  {
    // The flag changes under the mutex so that a handler between testing it and going to sleep
    // cannot miss the wake-up. Hung handlers must be released before the join, because the listen
    // loop waits for its workers. A second call finds the thread no longer joinable, so the
    // destructor may follow an explicit stop().
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<json> FakeOpenAi::chat_requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeOpenAi::authorizations() {
  std::lock_guard lock(mutex_);
  return authorizations_;
}

void FakeOpenAi::handle_chat(const httplib::Request& req, httplib::Response& res) {
  // With exceptions turned off, a malformed body parses to a discarded value, which is answered
  // with 400 and not recorded.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    res.status = 400;
    res.set_content(error_body("body is not JSON").dump(), "application/json");
    return;
  }
  {
    // Recorded before the model checks, so requests refused below also appear in chat_requests().
    std::lock_guard lock(mutex_);
    requests_.push_back(body);
  }
  const FakeModel* model = nullptr;
  for (const auto& m : kModels)
    if (body.value("model", "") == m.id) model = &m;
  json messages = body.value("messages", json::array());
  auto refuse = [&](int status, const std::string& message) {
    res.status = status;
    res.set_content(error_body(message).dump(), "application/json");
  };
  if (!model) return refuse(404, "The model `" + body.value("model", "") + "` does not exist.");
  // The mere presence of the field is refused, even when it holds an empty array.
  if (!model->tools && body.contains("tools")) return refuse(400, "\"auto\" tool choice requires --enable-auto-tool-choice");
  if (!model->vision && has_image(messages)) return refuse(400, std::string(model->id) + " is not a multimodal model");

  json last = messages.empty() ? json::object() : messages.back();
  std::string text, tool_name, tool_args, tool_id = "call_fake_1";
  if (last.value("role", "") == "tool") {
    // The cut to 60 bytes applies to the tool's text alone, not to the prefix.
    text = "The tool answered: " + text_of(last.value("content", json(""))).substr(0, 60);
  } else {
    std::string question = text_of(last.value("content", json("")));
    // The first offered tool whose name occurs in the question wins, compared with case. Arguments
    // are filled only for the property names known below; a tool with none of them is called with
    // "{}".
    for (const auto& t : body.value("tools", json::array())) {
      std::string name = t["function"].value("name", "");
      if (name.empty() || question.find(name) == std::string::npos) continue;
      tool_name = name;
      json props = t["function"]["parameters"].value("properties", json::object());
      json args = json::object();
      if (props.contains("query")) args["query"] = question;
      if (props.contains("filename")) args["filename"] = "notes.txt";
      if (props.contains("content")) args["content"] = "Written by the fake model.";
      if (props.contains("title")) args["title"] = "Fake page";
      if (props.contains("kind")) args["kind"] = "markdown";
      tool_args = args.dump();
      break;
    }
    if (tool_name.empty()) text = std::string("Hello from ") + model->id + "! You asked: " + question;
  }
  // A rough count of one token per four bytes, plus one so it is never zero: 40 bytes of messages
  // give 11.
  json usage = {{"prompt_tokens", static_cast<int>(messages.dump().size() / 4 + 1)},
                {"completion_tokens", static_cast<int>((text.size() + tool_args.size()) / 4 + 1)}};
  std::string finish = tool_name.empty() ? "stop" : "tool_calls";
  if (!body.value("stream", false)) {
    json message = {{"role", "assistant"}, {"content", tool_name.empty() ? json(text) : json(nullptr)}};
    if (!tool_name.empty())
      message["tool_calls"] = json::array({{{"id", tool_id}, {"type", "function"}, {"function", {{"name", tool_name}, {"arguments", tool_args}}}}});
    res.set_content(json{{"id", "chatcmpl-fake"}, {"object", "chat.completion"}, {"model", model->id},
                         {"choices", json::array({{{"index", 0}, {"message", message}, {"finish_reason", finish}}})},
                         {"usage", usage}}.dump(), "application/json");
    return;
  }
  std::vector<json> chunks;
  auto chunk = [&](const json& delta, const json& finish_reason = nullptr) {
    chunks.push_back({{"id", "chatcmpl-fake"}, {"object", "chat.completion.chunk"}, {"model", model->id},
                      {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish_reason}}})}});
  };
  chunk({{"role", "assistant"}, {"content", ""}});
  // Each piece keeps its trailing space, so "Hello from fake" goes out as "Hello ", "from " and
  // "fake", and joining the deltas restores the text exactly. For a tool call text is empty and
  // nothing is sent here.
  for (size_t pos = 0; pos < text.size();) {
    size_t space = text.find(' ', pos);
    size_t end = space == std::string::npos ? text.size() : space + 1;
    chunk({{"content", text.substr(pos, end - pos)}});
    pos = end;
  }
  if (!tool_name.empty()) {
    // The arguments are cut mid-JSON to make the reader join fragments: {"filename":"notes.txt"}
    // has 24 bytes and splits into {"filename": and "notes.txt"}. The second piece has no id or
    // name, only the index that ties it to the first.
    size_t half = tool_args.size() / 2;
    chunk({{"tool_calls", json::array({{{"index", 0}, {"id", tool_id}, {"type", "function"},
                                        {"function", {{"name", tool_name}, {"arguments", tool_args.substr(0, half)}}}}})}});
    chunk({{"tool_calls", json::array({{{"index", 0}, {"function", {{"arguments", tool_args.substr(half)}}}}})}});
  }
  chunk(json::object(), finish);
  if (body.contains("stream_options") && body["stream_options"].value("include_usage", false))
    chunks.push_back({{"id", "chatcmpl-fake"}, {"object", "chat.completion.chunk"}, {"choices", json::array()}, {"usage", usage}});
  std::string stream;
  for (const auto& c : chunks) stream += "data: " + c.dump() + "\n\n";
  stream += "data: [DONE]\n\n";
  // The provider runs after this handler has returned, so it holds its own copy of the stream.
  res.set_chunked_content_provider("text/event-stream", [stream](size_t, httplib::DataSink& sink) {
    // Written as one piece per event so the reader sees a real stream.
    size_t pos = 0;
    while (pos < stream.size()) {
      // JSON output escapes line breaks, so a blank line can only be the end of an event.
      size_t end = stream.find("\n\n", pos) + 2;
      if (!sink.write(stream.data() + pos, end - pos)) return false;
      pos = end;
    }
    sink.done();
    return true;
  });
}

}  // namespace vesk::test
