/*
 * Plays a language model with fixed rules, so chat answers can be produced without a real one.
 * plan_answer searches the lower-cased question for keywords and decides on errors, skill,
 * reasoning and tool calls, including the content of files and artifacts. The caller carries out
 * those calls and hands the outcome to write_answer, which builds the Markdown text; split_deltas
 * then cuts text into pieces for streaming. Nothing is kept between calls except the constant
 * model list, so the same input gives the same plan and answer.
 */
#include "chat/demo_model.h"

#include <algorithm>

namespace vesk {
namespace {

// The cast matters: tolower is undefined for negative values, which bytes above 127 can be when
// char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Matches parts of words too: "yaml" contains "aml" and "profile" contains "file". The text must
// already be lower-case, as the keywords are.
bool has_any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

std::string topic_of(const std::string& question) {
  std::string t = title_from_message(question);
  if (t.empty()) t = "Your question";
  if (!t.empty() && (t.back() == '?' || t.back() == '.')) t.pop_back();
  return t;
}

// The text on one line, cut at about 200 bytes (never inside a UTF-8 sequence).
std::string one_line(const std::string& text) {
  std::string flat;
  for (char c : text) flat += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  if (flat.size() <= 200) return flat;
  size_t cut = 200;
  while (cut > 0 && (static_cast<unsigned char>(flat[cut]) & 0xC0) == 0x80) --cut;
  return flat.substr(0, cut) + "…";
}

// The topic stands in quotes so that a comma in it does not start a new column.
std::string csv_for(const std::string& topic) {
  return "item,value,status\n\"" + topic + "\",1,open\nLiquidity coverage ratio,148%,ok\n"
         "Net stable funding ratio,121%,ok\nLarge exposures,3,review\n";
}

// The title goes into the markup as it is, here and in svg_drawing, so it must be plain text
// without markup characters. plan_answer passes fixed titles to both.
std::string html_page(const std::string& title) {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>body{font-family:system-ui,sans-serif;margin:2rem;background:#fafafa;color:#1b1b1f}"
         ".bar{height:18px;background:#6e8bff;margin:4px 0;border-radius:4px}</style></head><body><h1>" + title +
         "</h1><p>Figures for the last three quarters.</p><div class=\"bar\" style=\"width:62%\"></div>"
         "<div class=\"bar\" style=\"width:74%\"></div><div class=\"bar\" style=\"width:81%\"></div>"
         "<p id=\"note\"></p><script>document.getElementById('note').textContent='Updated ' + "
         "new Date().toISOString().slice(0, 10);</script></body></html>\n";
}

std::string svg_drawing(const std::string& title) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"480\" height=\"240\" viewBox=\"0 0 480 240\">"
         "<rect width=\"480\" height=\"240\" fill=\"#141417\"/><text x=\"24\" y=\"36\" fill=\"#e8e8ea\" "
         "font-family=\"sans-serif\" font-size=\"18\">" + title + "</text><rect x=\"40\" y=\"90\" width=\"120\" "
         "height=\"60\" rx=\"8\" fill=\"#6e8bff\"/><rect x=\"300\" y=\"90\" width=\"120\" height=\"60\" rx=\"8\" "
         "fill=\"#2fbf71\"/><path d=\"M160 120 H300\" stroke=\"#e8e8ea\" stroke-width=\"3\"/></svg>\n";
}

}  // namespace

std::string title_from_message(const std::string& content) {
  std::string line = content.substr(0, content.find('\n'));
  line.erase(0, line.find_first_not_of(" \t\r"));
  // On a blank line the search finds nothing, and npos + 1 wraps to 0, so erasing from there is
  // valid and leaves an empty title.
  line.erase(line.find_last_not_of(" \t\r") + 1);
  const size_t limit = 60;
  if (line.size() <= limit) return line;
  // Cuts at the last blank within 60 bytes. If that blank lies before byte 20 the title would be
  // too short, so the cut moves to byte 60 and then back to the start of a UTF-8 character.
  size_t cut = line.rfind(' ', limit);
  if (cut == std::string::npos || cut < 20) cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "…";
}

// Counts four bytes as a token and rounds up: 5 bytes give 2, an empty text 0. Letters that take
// two bytes in UTF-8 count double.
int estimate_tokens(const std::string& text) { return static_cast<int>((text.size() + 3) / 4); }

// Built once and constant afterwards, so the pointers scripted_model returns stay valid while the
// program runs.
const std::vector<ScriptedModel>& scripted_models() {
  static const std::vector<ScriptedModel> models = {
      {"vesk-large", "Vesk Large 70B", true, true, ImageInput::Accepted, 32768},
      {"vesk-small", "Vesk Small 8B", true, false, ImageInput::Refused, 8192},
      {"vesk-legacy", "Vesk Legacy 13B", false, true, ImageInput::Refused, 4096},
      {"vesk-experimental", "Vesk Experimental", true, true, ImageInput::NotReady, 65536},
  };
  return models;
}

// An unknown id gives null, which stream_answer turns into a model_unavailable error.
const ScriptedModel* scripted_model(const std::string& id) {
  for (const auto& m : scripted_models())
    if (id == m.id) return &m;
  return nullptr;
}

// The tool checks are independent of each other, so one question can plan several tools. They run
// in the order they are added here: attachments, search, web, Python, file, artifact.
AnswerPlan plan_answer(const PlanInput& in) {
  AnswerPlan plan;
  std::string q = lower(in.question);
  std::string topic = topic_of(in.question);

  // When a question contains words for both errors, the second check wins and the result is
  // model_unavailable.
  if (has_any(q, {"context_length", "huge context"})) plan.error_code = "context_length";
  if (has_any(q, {"model_unavailable", "unavailable model"})) plan.error_code = "model_unavailable";

  // The first match wins, so the order sets the priority: "translate the contract" picks
  // contract-reviewer, not translator.
  if (has_any(q, {"contract", "clause"})) plan.auto_skill_key = "contract-reviewer";
  else if (has_any(q, {"translate", "translation"})) plan.auto_skill_key = "translator";
  else if (has_any(q, {"aml", "sanction", "compliance"})) plan.auto_skill_key = "compliance-reviewer";
  else if (has_any(q, {"policy", "policies", "procedure"})) plan.auto_skill_key = "policy-advisor";
  else if (has_any(q, {"csv", "data", "spreadsheet"})) plan.auto_skill_key = "data-analyst";
  else if (has_any(q, {"artifact", "page", "svg", "diagram"})) plan.auto_skill_key = "artifact-builder";
  else if (has_any(q, {"meeting", "minutes"})) plan.auto_skill_key = "meeting-summarizer";
  else if (has_any(q, {"report"})) plan.auto_skill_key = "report-writer";
  else plan.auto_skill_key = "general-assistant";

  if (has_any(q, {"think", "reason", "step by step", "why"}))
    plan.reasoning = "The question is about " + topic + ". First I check what the sources say, then I weigh "
                     "the figures against the internal limits, and finally I write a short, structured answer "
                     "with the open points at the end.";
  plan.long_answer = has_any(q, {"long answer", "essay"});
  plan.benchmark_answer = has_any(q, {"benchmark answer"});

  for (const auto& name : in.attachment_names)
    plan.tools.push_back({"attachment_read", {{"filename", name}}});
  // Inside a project every question is answered from the project's files first.
  if (in.in_project || has_any(q, {"search", "knowledge", "policy", "policies", "find", "basel", "according to"}))
    plan.tools.push_back({in.in_project ? "project_search" : "kb_search", {{"query", in.question}, {"top_k", 5}}});
  if (has_any(q, {"web", "internet", "online", "news", "latest"}))
    plan.tools.push_back({"web_search", {{"query", in.question}}});
  if (has_any(q, {"python", "calculate", "compute", "fail a tool"})) {
    // The code is shown to the user but not run; stream_answer returns a fixed output that has to
    // fit it.
    ToolPlan t{"python_run",
               {{"code", "rates = [0.148, 0.121, 0.093]\nfor r in rates:\n    print(f\"{r:.1%}\")\nprint(sum(rates) / len(rates))"}}};
    t.fails = q.find("fail a tool") != std::string::npos;
    plan.tools.push_back(t);
  }
  if (has_any(q, {"file", "csv", "export", "spreadsheet"})) {
    // "table" turns a file into CSV but does not ask for a file by itself: "export the table"
    // gives a CSV file, "show the table" none.
    bool csv = has_any(q, {"csv", "spreadsheet", "table"});
    ToolPlan t{"file_create", json::object()};
    t.file_name = csv ? "summary-table.csv" : "summary-report.md";
    t.file_content = csv ? csv_for(topic)
                         : "# " + topic + "\n\n## Summary\n\n- Liquidity coverage ratio: 148%\n- Net stable funding "
                                          "ratio: 121%\n\n## Next steps\n\n1. Review large exposures\n2. Update the "
                                          "stress scenarios\n";
    // The arguments carry just name and format. The content stays in t.file_content, from which
    // the caller stores the file, and so does not appear in the tool events; artifacts are handled
    // alike.
    t.arguments = {{"filename", t.file_name}, {"format", csv ? "csv" : "markdown"}};
    plan.tools.push_back(t);
  }
  if (has_any(q, {"artifact", "page", "html", "svg", "diagram", "drawing", "shareable"})) {
    ToolPlan t{"artifact_create", json::object()};
    // Checked from the most specific kind to the default: "an svg page" gives a drawing, "a
    // markdown page" a note, and "a page" the HTML dashboard.
    if (has_any(q, {"svg", "diagram", "drawing"})) {
      t.artifact_kind = "svg";
      t.artifact_title = "Flow diagram";
      t.artifact_content = svg_drawing(t.artifact_title);
    } else if (has_any(q, {"markdown"})) {
      t.artifact_kind = "markdown";
      t.artifact_title = "Briefing note";
      t.artifact_content = "# Briefing note\n\n" + topic + "\n\n- Point one\n- Point two\n";
    } else if (has_any(q, {"plain text"})) {
      t.artifact_kind = "text";
      t.artifact_title = "Plain note";
      t.artifact_content = topic + "\n\nA plain text note made by the assistant.\n";
    } else {
      t.artifact_kind = "html";
      t.artifact_title = "Quarterly dashboard";
      t.artifact_content = html_page(t.artifact_title);
    }
    t.arguments = {{"title", t.artifact_title}, {"kind", t.artifact_kind}};
    plan.tools.push_back(t);
  }
  return plan;
}

namespace {

// Every kind of block the chat draws, repeated until the answer passes 60 KB.
std::string benchmark_markdown() {
  std::string md = "# Liquidity review, desk by desk\n\n";
  // The size is checked before each section is added, so the text ends with a complete section,
  // somewhat above 61440 bytes. The desk number varies the figures: desk 12 shows an LCR of 142%.
  for (int i = 1; md.size() < 60 * 1024; ++i) {
    std::string n = std::to_string(i);
    md += "## Desk " + n + "\n\n"
          "The desk held its **liquidity coverage** above the floor all quarter; the *net stable funding* ratio "
          "moved within two points. Large exposures were reviewed against the `limit_" + n + "` table, and the "
          "[policy](https://example.org/policy) was applied as written.\n\n"
          "- Opening balance checked against the ledger\n- Stress scenario " + n + " rerun with the new haircuts\n"
          "  - nested note: collateral revalued\n- Committee sign-off pending\n\n"
          "1. Collect the positions\n2. Apply the haircuts\n3. Compare with the limits\n\n"
          "| Indicator | Value | Limit | Status |\n|---|---:|---:|:---:|\n"
          "| LCR | 14" + std::to_string(i % 10) + "% | 120% | ok |\n| NSFR | 121% | 100% | ok |\n"
          "| Large exposures | " + std::to_string(i % 5) + " | 2 | review |\n\n"
          "```python\ndef headroom(value, limit):\n    return value - limit\n\n\nprint(headroom(1.4" + n + ", 1.20))\n```\n\n"
          "> Figures are preliminary until the month-end close.\n\n";
  }
  return md;
}

}  // namespace

std::string write_answer(const PlanInput& in, const AnswerPlan& plan, const std::vector<ProducedItem>& produced) {
  // Returns before anything else is added, so tool results and project instructions do not appear
  // in this answer, and it takes precedence over long_answer.
  if (plan.benchmark_answer) return benchmark_markdown();
  std::string topic = topic_of(in.question);
  std::string md = "## " + topic + "\n\n";
  // The scripted model cannot truly follow instructions; it says which ones it was given, so people
  // (and tests) can see that a project's instructions reach it.
  if (!in.project_instructions.empty()) md += "> Following the project instructions: " + one_line(in.project_instructions) + "\n\n";
  md += "Here is what I found — in short, everything is within the limits, "
                   "with two points to watch.\n\n";
  // The heading is left out when nothing was produced. Items appear in the order they were made,
  // and a kind not listed below adds no line.
  if (!produced.empty()) {
    md += "### What I did\n\n";
    for (const auto& p : produced) {
      // A file link points to the file's name, while the other links use the item's id.
      if (p.kind == "file") md += "- Created the file [" + p.name + "](" + p.name + ")" + (p.detail.empty() ? "" : " (" + p.detail + ")") + "\n";
      else if (p.kind == "artifact") md += "- Built the " + p.detail + " [" + p.name + "](" + p.id + "), ready to share\n";
      else if (p.kind == "source") md += "- Read [" + p.name + "](" + p.id + ")" + (p.detail.empty() ? "" : ", " + p.detail) + "\n";
      else if (p.kind == "web") md += "- Checked [" + p.name + "](" + p.id + ") on the web\n";
      else if (p.kind == "attachment") md += "- Read your attachment [" + p.name + "](" + p.id + ")\n";
      else if (p.kind == "python") md += "- Ran a short Python check: `" + p.detail + "`\n";
    }
    md += "\n";
  }
  md += "### Key points\n\n1. The **liquidity coverage ratio** stands at 148%, well above the 120% floor.\n"
        "2. Large exposures need a *second look* before the committee → see the table.\n"
        "3. Готово: the stress scenarios are up to date.\n\n"
        "| Indicator | Value | Limit | Status |\n|---|---:|---:|:---:|\n"
        "| LCR | 148% | 120% | ✓ |\n| NSFR | 121% | 100% | ✓ |\n| Large exposures | 3 | 2 | review |\n\n"
        "```python\ndef headroom(value, limit):\n    return value - limit\n\nprint(headroom(1.48, 1.20))\n```\n";
  // Adds 40 numbered sections between the key points and the closing line.
  if (plan.long_answer) {
    for (int i = 1; i <= 40; ++i)
      md += "\n### Section " + std::to_string(i) + "\n\nThis part goes through the figures once more: the ratios, "
            "the limits, the exposures by desk and the actions that follow from them. Each paragraph stands on "
            "its own so the reader can stop at any point and still know where things stand.\n";
  }
  md += "\nAsk me to go deeper into any of these points.";
  return md;
}

// Ends a piece after every third blank or newline and keeps those characters, so the joined pieces
// equal the text: "a b c d" gives "a b c " and "d". Cutting after such a byte cannot split a UTF-8
// character.
std::vector<std::string> split_deltas(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  int words = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    cur += text[i];
    if (text[i] == ' ' || text[i] == '\n') {
      // Counts separators rather than words, so an empty line counts as well: "## Topic" followed
      // by two newlines is already a full piece.
      if (++words >= 3) {
        out.push_back(cur);
        cur.clear();
        words = 0;
      }
    }
  }
  // Keeps a last piece with fewer than three separators. An empty text gives no pieces, so the
  // caller's loop sends nothing.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace vesk
