/*
 * Decides which tools a chat may offer, describes them to the model as function schemas and
 * carries out the calls the model makes. offered_tools filters names by role grant, workspace
 * switch and skill, tool_definitions turns the names into schemas, and run_tool picks the work by
 * name. Both searches go through one scorer and differ in the query that lists their documents;
 * the other tools store a file or an artifact. Results come back as a ToolOutcome with one text
 * for the person and another for the model, so a refused call is still something the model can
 * read and react to.
 */
#include "upstream/tools.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "auth/grants.h"
#include "core/services.h"
#include "files/store.h"
#include "core/file_bytes.h"

namespace vesk {
namespace {

// 2,097,152 bytes, counted in bytes rather than characters. Content of exactly this size still
// passes, since the checks use a strict comparison.
constexpr size_t kMaxCreatedBytes = 2u << 20;

// The user id is the one value bound here, so the spliced-in condition must bring no placeholder
// of its own. With the limit, documents after the 500 oldest are not searched.
const std::string kReadableDocuments =
    std::string("SELECT f.id, f.filename, f.path, f.mime FROM stored_files f JOIN kbs k ON k.id = f.kb_id "
    "JOIN users u ON u.id = ? JOIN roles r ON r.id = u.role_id WHERE f.source = 'documents' AND f.status = 'ready' AND ") +
    kKbReadableSql + " ORDER BY f.created_at LIMIT 500";
// This query does not look at the user: ctx.project_id must be set only once the project was found
// visible to them, as produce_upstream_answer does through project_for_chat.
const char* kProjectDocuments =
    "SELECT f.id, f.filename, f.path, f.mime FROM stored_files f WHERE f.source = 'project-files' AND f.project_id = ? "
    "AND f.status = 'ready' ORDER BY f.created_at LIMIT 500";

// Works byte for byte, so an offset found in the result also fits the input; search relies on
// that. The cast matters because tolower is undefined for negative char values.
std::string lower(std::string v) {
  for (auto& ch : v) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return v;
}

// The json and xml tests look anywhere in the type, so application/json and image/svg+xml count as
// text too.
bool is_text(const std::string& mime) {
  return mime.rfind("text/", 0) == 0 || mime.find("json") != std::string::npos || mime.find("xml") != std::string::npos;
}

// Distinct lower-case words of at least 3 bytes, in query order: "The VAT of 2024, vat" gives the,
// vat, 2024. Bytes from 0x80 up count as letters, which keeps UTF-8 words in one piece.
std::vector<std::string> terms_of(const std::string& query) {
  std::vector<std::string> out;
  std::string word;
  // The added space ends the last word, which would otherwise never be pushed.
  for (char ch : lower(query) + " ") {
    if (std::isalnum(static_cast<unsigned char>(ch)) || (ch & 0x80)) {
      word += ch;
    } else {
      if (word.size() >= 3 && std::find(out.begin(), out.end(), word) == out.end()) out.push_back(word);
      word.clear();
    }
  }
  return out;
}

// Cuts at a UTF-8 boundary at or before `at`.
size_t boundary(const std::string& s, size_t at) {
  // For the bytes 61 C3 A9 and at = 2, byte 2 is a continuation byte, so the cut moves back to 1.
  // An offset past the end becomes the size.
  at = std::min(at, s.size());
  while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

// With project true, ctx.project_id is dereferenced unchecked; run_tool tests it first.
ToolOutcome search(Services& s, const ToolContext& ctx, const json& args, bool project) {
  ToolOutcome out;
  std::string query = args.value("query", std::string());
  auto terms = terms_of(query);
  if (terms.empty()) {
    out.status = "error";
    out.summary = "The search needs a query";
    out.result = {{"error", out.summary}};
    out.for_model = "Error: give a query of at least one word.";
    return out;
  }
  auto docs = project ? s.db.query(kProjectDocuments, {*ctx.project_id}) : s.db.query(kReadableDocuments, {ctx.user_id});
  struct Hit {
    json doc;
    double score;
    std::string excerpt;
  };
  std::vector<Hit> hits;
  for (const auto& d : docs) {
    std::string name = lower(d["filename"].get<std::string>() + " " + d["path"].get<std::string>());
    std::string text;
    // Other types keep an empty text and can still be found by name or path, then with an empty
    // excerpt.
    if (is_text(d["mime"].get<std::string>()))
      text = file_bytes(s.db, d["id"].get<std::string>()).value_or("");
    if (text.size() > (4u << 20)) text.resize(4u << 20);
    std::string low = lower(text);
    double score = 0;
    size_t first = std::string::npos;
    for (const auto& t : terms) {
      // A term in the name or path adds 2 and each occurrence in the text adds 1. With the terms
      // vat and 2024, a file vat.md that has vat three times and 2024 once scores 2 + 3 + 1 = 6.
      if (name.find(t) != std::string::npos) score += 2;
      for (size_t p = low.find(t); p != std::string::npos; p = low.find(t, p + t.size())) {
        score += 1;
        // npos is the largest size_t, so the first match found replaces it.
        first = std::min(first, p);
      }
    }
    if (score <= 0) continue;
    std::string excerpt;
    if (first != std::string::npos) {
      // Up to 600 bytes around the earliest match: one at 1000 gives bytes 800 to 1400, each end
      // moved back to a character boundary if needed.
      size_t from = boundary(text, first > 200 ? first - 200 : 0);
      excerpt = text.substr(from, boundary(text, from + 600) - from);
    }
    hits.push_back({d, score, excerpt});
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
  if (hits.size() > 3) hits.resize(3);
  // Scores are given relative to the best hit, so 6 and 4 become 1 and 0.67. Hits have a score
  // above zero, which keeps the division valid.
  double best = hits.empty() ? 1 : hits.front().score;
  // Set to an array even without hits: the caller tells a search from other tools by this and then
  // sends its sources event.
  out.sources = json::array();
  json passages = json::array();
  for (const auto& h : hits) {
    out.sources.push_back({{"document_id", h.doc["id"]}, {"filename", h.doc["filename"]}, {"path", h.doc["path"]},
                           {"page", nullptr}, {"score", std::round(h.score / best * 100) / 100}});
    passages.push_back({{"document", h.doc["filename"]}, {"path", h.doc["path"]}, {"excerpt", h.excerpt}});
  }
  out.summary = std::to_string(hits.size()) + (hits.size() == 1 ? " passage found" : " passages found");
  out.result = {{"hits", hits.size()}};
  // Stored text may hold invalid UTF-8, on which a plain dump() throws; replace puts a substitute
  // character there.
  out.for_model = passages.empty() ? "No passage matches the query." : passages.dump(-1, ' ', false, json::error_handler_t::replace);
  return out;
}

ToolOutcome refuse(const std::string& why) {
  ToolOutcome out;
  out.status = "error";
  out.summary = why;
  out.result = {{"error", why}};
  out.for_model = "Error: " + why;
  return out;
}

// A missing argument and one of another type both read as empty, so callers need a single
// emptiness check.
std::string text_arg(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A plain file name: no folders, no control characters.
std::string safe_filename(std::string name) {
  // Folders go first, then control characters, then leading dots and spaces: "../.env" becomes
  // "env". A name such as ".." ends up empty, which run_tool refuses.
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  name.erase(std::remove_if(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }), name.end());
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  // Keeps the end of a long name, since that is where the extension is.
  if (name.size() > 200) name = name.substr(name.size() - 200);
  return name;
}

}  // namespace

std::vector<std::string> offered_tools(Services& s, const ToolContext& ctx, const json& skill_tool_names) {
  std::vector<std::string> out;
  // A tool is offered when the person's role grants it, the workspace has it switched on and the chosen
  // skill (if it names tools) uses it.
  RoleGrants grants = user_grants(s, ctx.user_id);
  // A skill that names no tools, or no skill at all, sets no limit here; the role and the
  // workspace switch still apply.
  auto wanted = [&](const char* name) {
    if (!grants.tool(name) || !tool_switched_on(s, name, ToolRunner::Model)) return false;
    if (!skill_tool_names.is_array() || skill_tool_names.empty()) return true;
    return std::find(skill_tool_names.begin(), skill_tool_names.end(), name) != skill_tool_names.end();
  };
  // An empty set of readable documents withholds the tool, so the model is not invited to search
  // nothing.
  if (wanted("kb_search") && !s.db.query(kReadableDocuments, {ctx.user_id}).empty()) out.push_back("kb_search");
  // project_search follows the grant, switch and skill entry of kb_search; it has none of its own.
  if (ctx.project_id && wanted("kb_search")) out.push_back("project_search");
  if (wanted("file_create")) out.push_back("file_create");
  if (wanted("artifact_create")) out.push_back("artifact_create");
  return out;
}

json tool_definitions(const std::vector<std::string>& names) {
  auto fn = [](const char* name, const char* description, json properties, json required) {
    return json{{"type", "function"},
                {"function", {{"name", name}, {"description", description},
                              {"parameters", {{"type", "object"}, {"properties", properties}, {"required", required}}}}}};
  };
  json query = {{"query", {{"type", "string"}, {"description", "What to look for, in a few words"}}}};
  json out = json::array();
  for (const auto& n : names) {
    if (n == "kb_search")
      out.push_back(fn("kb_search", "Search the organisation's knowledge bases the user may read. Returns matching passages with their documents.", query, {"query"}));
    else if (n == "project_search")
      out.push_back(fn("project_search", "Search the files of the project this conversation belongs to.", query, {"query"}));
    else if (n == "file_create")
      out.push_back(fn("file_create", "Create a file the user can download, with the given name and text content.",
                       {{"filename", {{"type", "string"}, {"description", "File name with extension, e.g. report.md"}}},
                        {"content", {{"type", "string"}, {"description", "The whole text of the file"}}}},
                       {"filename", "content"}));
    else if (n == "artifact_create")
      out.push_back(fn("artifact_create", "Create a shareable page: an HTML page, an SVG drawing, a Markdown document or plain text.",
                       {{"title", {{"type", "string"}}},
                        {"kind", {{"type", "string"}, {"enum", {"html", "svg", "markdown", "text"}}}},
                        {"content", {{"type", "string"}}}},
                       {"title", "kind", "content"}));
  }
  return out;
}

ToolOutcome run_tool(Services& s, const ToolContext& ctx, const std::string& name, const json& arguments) {
  // Anything but an object is read as an empty one, so the lookups below work and report the
  // missing argument.
  const json args = arguments.is_object() ? arguments : json::object();
  if (name == "kb_search") return search(s, ctx, args, false);
  if (name == "project_search") {
    if (!ctx.project_id) return refuse("This conversation belongs to no project");
    return search(s, ctx, args, true);
  }
  if (name == "file_create") {
    std::string filename = safe_filename(text_arg(args, "filename"));
    std::string content = text_arg(args, "content");
    if (filename.empty()) return refuse("The file needs a name");
    if (content.size() > kMaxCreatedBytes) return refuse("The file is larger than 2 MB");
    // The message id is handed over before that message has a row: produce_upstream_answer inserts
    // it when the answer ends.
    std::string id = store_file(s, {"files", filename, "", content, ctx.user_id, ctx.conversation_id, ctx.message_id});
    ToolOutcome out;
    out.summary = "Created " + filename;
    out.result = {{"files", json::array({{{"id", id}, {"filename", filename}, {"size", content.size()}}})}};
    out.for_model = "Created the file " + filename + " (" + std::to_string(content.size()) + " bytes); the user sees it under the answer.";
    return out;
  }
  if (name == "artifact_create") {
    std::string title = text_arg(args, "title"), kind = text_arg(args, "kind"), content = text_arg(args, "content");
    if (kind.empty()) kind = "markdown";
    if (title.empty()) return refuse("The page needs a title");
    if (kind != "html" && kind != "svg" && kind != "markdown" && kind != "text") return refuse("Unknown page kind " + kind);
    if (content.size() > kMaxCreatedBytes) return refuse("The page is larger than 2 MB");
    std::string id = create_artifact(s, {ctx.user_id, title.substr(0, 300), kind, content, ctx.conversation_id, ctx.message_id});
    ToolOutcome out;
    out.summary = "Created " + title;
    // Reads back the new row to build the reference; the dereference relies on create_artifact
    // having inserted it under the id it returned.
    out.result = artifact_reference(*s.db.one("SELECT * FROM artifacts WHERE id = ?", {id}), ctx.origin_base);
    out.for_model = "Created the shareable page \"" + title + "\"; the user sees it under the answer.";
    return out;
  }
  return refuse("This server has no tool named " + name);
}

}  // namespace vesk
