#pragma once
#include <optional>
#include <string>
#include <vector>

#include "http/http_types.h"

namespace vesk {

// The scripted demo model: decides from the words of a question what to think, which tools to run and
// what to answer. It has no state and touches no storage; the chat service carries out the plan.
struct ToolPlan {
  std::string name;   // kb_search, project_search, web_search, python_run, file_create, artifact_create, attachment_read
  json arguments;
  bool fails = false;
  // file_create
  std::string file_name, file_content;
  // artifact_create
  std::string artifact_title, artifact_kind, artifact_content;
};

struct AnswerPlan {
  std::string reasoning;  // empty: no reasoning phase
  std::vector<ToolPlan> tools;
  std::optional<std::string> error_code;  // context_length or model_unavailable
  std::string auto_skill_key;             // builtin key the model picks for skill "auto"
  bool long_answer = false;
  bool benchmark_answer = false;  // "benchmark answer": about 60 KB of mixed Markdown for rendering benchmarks
};

struct PlanInput {
  std::string question;
  bool in_project = false;
  std::string project_instructions;  // the standing instructions of the conversation's project
  std::vector<std::string> attachment_names;
};

AnswerPlan plan_answer(const PlanInput& in);

// The models the scripted model serves under, and what each of them can do. They reach people through
// the server's own OpenAI-compatible interface ("/v1"), which the demo lists as an endpoint, so the
// console discovers them by probing like any other endpoint's models.
enum class ImageInput { Accepted, Refused, NotReady };  // NotReady: an image request fails on the server's side
struct ScriptedModel {
  const char* id;
  const char* name;       // display name
  bool answers;           // false: listed, but every request fails as with a model that is not loaded
  bool native_tools;      // false: a request's tools are ignored and the answer is plain text
  ImageInput images;
  int context_length;
};
const std::vector<ScriptedModel>& scripted_models();
const ScriptedModel* scripted_model(const std::string& id);

// What the executed tools produced, so the answer can link to it.
struct ProducedItem {
  std::string kind;  // file, artifact, source, web
  std::string id, name, detail;
};

std::string write_answer(const PlanInput& in, const AnswerPlan& plan, const std::vector<ProducedItem>& produced);
// Splits text into stream deltas of a few words, never inside a UTF-8 sequence.
std::vector<std::string> split_deltas(const std::string& text);
int estimate_tokens(const std::string& text);
std::string title_from_message(const std::string& content);

}  // namespace vesk
