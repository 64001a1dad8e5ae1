/*
 * Turns one chat completion request into a finished scripted answer or a refusal.
 * scripted_completion checks the request, adds up its prompt tokens, takes the last user text as
 * the question and gets a plan from plan_answer. From that plan it either asks for offered tools
 * or writes text, not both, and counts the completion tokens last. content() joins the same deltas
 * a stream sends, so whole and streamed answers hold the same text.
 */
#include "openai/scripted_completion.h"

#include <algorithm>
#include <set>

#include "chat/demo_model.h"
#include "core/crypto.h"

namespace vesk {
namespace {

CompletionError invalid(const std::string& message, const std::string& code = "invalid_request") {
  return {400, message, "invalid_request_error", code};
}

// The text of a message's content: a string, or the text parts of a list of parts.
std::string text_of(const json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string out;
  if (content.is_array())
    for (const auto& part : content)
      if (part.is_object() && part.contains("type") && part["type"] == "text" && part.contains("text") && part["text"].is_string()) {
        // Keeps the words of neighbouring parts apart; parts of other types add nothing.
        if (!out.empty()) out += "\n";
        out += part["text"].get<std::string>();
      }
  return out;
}

bool carries_image(const json& content) {
  return content.is_array() && std::any_of(content.begin(), content.end(), [](const json& part) {
           return part.is_object() && part.contains("type") && (part["type"] == "image_url" || part["type"] == "input_image");
         });
}

// Deltas holding at most `limit` tokens of the text in all (the request's max_tokens); sets `cut`.
std::vector<std::string> capped(const std::vector<std::string>& deltas, int limit, bool& cut) {
  // Deltas are kept whole: with a limit of 10 and deltas costing 4 tokens each, two are kept (8)
  // and the third (12) ends the loop. A limit of 0 means no cap. `cut` is only ever set to true,
  // so the caller must start it at false.
  std::vector<std::string> out;
  int used = 0;
  for (const auto& d : deltas) {
    int tokens = estimate_tokens(d);
    if (limit > 0 && used + tokens > limit) {
      cut = true;
      break;
    }
    used += tokens;
    out.push_back(d);
  }
  return out;
}

}  // namespace

json CompletionError::body() const { return {{"error", {{"message", message}, {"type", type}, {"code", code}}}}; }

std::string ScriptedCompletion::content() const {
  std::string out;
  for (const auto& d : content_deltas) out += d;
  return out;
}

json scripted_model_list(int64_t created_s) {
  // Models are listed without regard to `answers`, so one that scripted_completion refuses with
  // 503 would still appear here.
  json data = json::array();
  for (const auto& m : scripted_models())
    data.push_back({{"id", m.id}, {"object", "model"}, {"created", created_s}, {"owned_by", "vesk-demo"},
                    {"name", m.name}, {"max_model_len", m.context_length}});
  return {{"object", "list"}, {"data", data}};
}

std::variant<ScriptedCompletion, CompletionError> scripted_completion(const json& request) {
  if (!request.is_object()) return invalid("The body must be a JSON object.");
  // The const operator[] of the JSON library must not be given a missing key, so contains() comes
  // first in these checks.
  if (!request.contains("model") || !request["model"].is_string()) return invalid("`model` is required.", "missing_model");
  const std::string model_id = request["model"];
  const ScriptedModel* model = scripted_model(model_id);
  if (!model) return CompletionError{404, "The model `" + model_id + "` does not exist.", "invalid_request_error", "model_not_found"};
  // A missing list becomes null and fails the array test below; the reference keeps the temporary
  // alive until the function returns.
  const json& messages = request.contains("messages") ? request["messages"] : json();
  if (!messages.is_array() || messages.empty()) return invalid("`messages` must be a non-empty list.");
  for (const auto& m : messages)
    if (!m.is_object() || !m.contains("role") || !m["role"].is_string()) return invalid("Every message needs a `role`.");
  // Tested after the message checks, so a malformed request gets its 400 even when the model is
  // unavailable.
  if (!model->answers)
    return CompletionError{503, model_id + " is not loaded on this node.", "server_error", "model_unavailable"};

  std::string question;
  int prompt_tokens = 0;
  bool images = false;
  for (const auto& m : messages) {
    const json content = m.value("content", json());
    // Content that is not a string is counted by its JSON text, and each message adds a flat 4:
    // one whose content costs 10 tokens adds 14.
    prompt_tokens += estimate_tokens(content.is_string() ? content.get<std::string>() : content.dump()) + 4;
    if (carries_image(content)) images = true;
    // Later user messages overwrite earlier ones, while assistant and tool messages leave the
    // question alone, so it survives a round of tool results.
    if (m["role"] == "user") question = text_of(content);
  }
  // Image refusals come before the length check because image data inside a part was counted as
  // text above, and a large one would otherwise be reported as too long a prompt.
  if (images && model->images == ImageInput::Refused)
    return invalid(model_id + " does not accept image input.", "unsupported_input");
  if (images && model->images == ImageInput::NotReady)
    return CompletionError{501, "Image input is not available on " + model_id + " yet.", "server_error", "not_implemented"};
  // A prompt of exactly the context length still passes.
  if (prompt_tokens > model->context_length)
    return invalid("This model's maximum context length is " + std::to_string(model->context_length) + " tokens, but the messages hold about " +
                       std::to_string(prompt_tokens) + ".", "context_length_exceeded");

  // Malformed tool entries are skipped and duplicate names collapse. The set is sorted, so tools
  // called because the question names them come out in name order.
  std::set<std::string> offered;
  if (request.contains("tools") && request["tools"].is_array())
    for (const auto& t : request["tools"])
      if (t.is_object() && t.contains("function") && t["function"].is_object() && t["function"].contains("name") &&
          t["function"]["name"].is_string())
        offered.insert(t["function"]["name"].get<std::string>());
  if (!model->native_tools) offered.clear();  // a backend without a tool-call parser answers in text

  PlanInput in{question, offered.count("project_search") > 0, {}, {}};
  AnswerPlan plan = plan_answer(in);
  if (plan.error_code == "context_length")
    return invalid("This model's maximum context length is " + std::to_string(model->context_length) + " tokens.", "context_length_exceeded");
  if (plan.error_code == "model_unavailable")
    return CompletionError{503, model_id + " is not loaded on this node.", "server_error", "model_unavailable"};

  ScriptedCompletion out;
  out.model = model_id;
  out.prompt_tokens = prompt_tokens;
  const json kwargs = request.value("chat_template_kwargs", json::object());
  // Only a literal false turns reasoning off; a missing, null or non-boolean value leaves it on.
  bool thinking = !(kwargs.is_object() && kwargs.contains("enable_thinking") && kwargs["enable_thinking"] == false);
  if (thinking && !plan.reasoning.empty()) {
    out.reasoning = plan.reasoning;
    out.reasoning_deltas = split_deltas(plan.reasoning);
  }

  // Tools are asked for once, in the turn that answers the question; once their results are back the
  // model writes its answer.
  bool results_back = messages.back()["role"] == "tool";
  // Only the last message decides: when a new user message follows older tool results, tools may
  // be asked for again.
  if (!results_back && !offered.empty()) {
    auto call = [&](const std::string& name, const json& arguments) {
      out.tool_calls.push_back({{"id", new_id("call")}, {"type", "function"},
                                {"function", {{"name", name}, {"arguments", arguments.dump()}}}});
    };
    std::string lowered = question;
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& t : plan.tools) {
      if (!offered.count(t.name)) continue;
      json args = t.arguments;
      // For these two tools the arguments are rebuilt from the plan's own file and artifact
      // fields, replacing t.arguments.
      if (t.name == "file_create") args = {{"filename", t.file_name}, {"content", t.file_content}};
      if (t.name == "artifact_create") args = {{"title", t.artifact_title}, {"kind", t.artifact_kind}, {"content", t.artifact_content}};
      call(t.name, args);
    }
    // A tool named in the question is called as asked ("Call the ping tool now.").
    for (const auto& name : offered) {
      std::string low = name;
      for (auto& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // A tool the plan already called is not called a second time because the question also names
      // it.
      bool called = std::any_of(out.tool_calls.begin(), out.tool_calls.end(),
                                [&](const json& c) { return c["function"]["name"] == name; });
      if (!called && lowered.find(low) != std::string::npos) call(name, json::object());
    }
  }

  bool cut = false;
  // max_tokens wins when both limits are integers; a value that is not an integer counts as
  // absent, and 0 leaves the answer uncapped.
  int limit = request.contains("max_tokens") && request["max_tokens"].is_number_integer() ? request["max_tokens"].get<int>()
              : request.contains("max_completion_tokens") && request["max_completion_tokens"].is_number_integer()
                  ? request["max_completion_tokens"].get<int>()
                  : 0;
  if (!out.tool_calls.empty()) {
    out.finish_reason = "tool_calls";
  } else {
    // Reached when tool results are back or no offered tool was called; the copy drops the plan's
    // tools, so the writer gets a plan with none left to run.
    AnswerPlan answered = plan;
    answered.tools.clear();
    out.content_deltas = capped(split_deltas(write_answer(in, answered, {})), limit, cut);
    if (cut) out.finish_reason = "length";
  }
  // Counted after capping, so dropped deltas are not included. With tool calls the content is
  // empty, and the loop below adds each call's name and arguments instead.
  out.completion_tokens = estimate_tokens(out.reasoning + out.content());
  for (const auto& c : out.tool_calls) out.completion_tokens += estimate_tokens(c["function"].dump());
  return out;
}

}  // namespace vesk
