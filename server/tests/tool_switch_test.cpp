// The workspace's switches for web search and code execution, on top of the role's tool grants.
#include "harness.h"

namespace vesk::test {
namespace {

class ToolSwitchTest : public ServerTest {};

// Each case sends the same message in a new conversation, so only the settings and the role's
// grants can change which tools get called.
TEST_F(ToolSwitchTest, ScriptedModelUsesASwitchedToolOnlyWhenTheRoleAlsoGrantsIt) {
  const std::string admin = login("admin"), analyst = login("analyst");
  // The search URL travels with the two flags because another case sends a different URL, and
  // every case patches the same settings record.
  const json both_on = {{"web_search_enabled", true}, {"web_search_url", "http://search.internal:8080/search"},
                        {"code_execution_enabled", true}};
  const json both_tools = {"web_search", "python_run"};
  // A braced list of plain strings such as {"web_search"} becomes a JSON array, while a list of
  // name and value pairs becomes an object.
  const struct {
    const char* what;
    json settings, grants;
    bool web, python;
  } cases[] = {
      {"switched on and granted", both_on, both_tools, true, true},
      {"switched off, granted", {{"web_search_enabled", false}, {"code_execution_enabled", false}}, both_tools, false, false},
      {"web search on without an endpoint", {{"web_search_enabled", true}, {"web_search_url", ""}, {"code_execution_enabled", true}},
       both_tools, false, true},
      {"switched on, nothing granted", both_on, json::array(), false, false},
      {"switched on, only web search granted", both_on, {"web_search"}, true, false},
      {"switched on, only code granted", both_on, {"python_run"}, false, true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(patch("/api/v1/admin/settings", c.settings, admin)->status, 200) << c.what;
    // The grants are written straight to the role's row as JSON text, for example ["python_run"],
    // replacing those of the case before.
    services().db.exec("UPDATE roles SET tool_names = ? WHERE id = 'role-analyst'", {c.grants.dump()});
    auto conv = post("/api/v1/conversations", json::object(), analyst);
    ASSERT_EQ(conv->status, 201);
    auto events = chat({{"conversation_id", body(conv)["id"]}, {"content", "Check the latest news online and calculate the ratio in python"}},
                       analyst);
    // One answer may start several tool calls, so each flag is OR-ed over all events and a later
    // call cannot clear it.
    bool web = false, python = false;
    for (const auto& e : events) {
      if (e.name != "tool_call_start") continue;
      web = web || e.data["name"] == "web_search";
      python = python || e.data["name"] == "python_run";
    }
    EXPECT_EQ(web, c.web) << c.what;
    EXPECT_EQ(python, c.python) << c.what;
    EXPECT_EQ(events.back().name, "message_end") << c.what;  // the answer goes on without the tool
  }
}

}  // namespace
}  // namespace vesk::test
