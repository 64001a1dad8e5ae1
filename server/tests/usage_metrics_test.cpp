/*
 * Checks the usage tables, the live metrics and the parsers beneath them. The fixture's cases
 * empty the usage records, then either write records at chosen times or hold real chats with the
 * demo model or a fake endpoint, and read the figures back through the admin API. Direct records
 * make dates and token counts exact, while chats prove that the recording itself happens. The last
 * two tests need no server and feed sample text straight to the host and engine parsers.
 */
#include "core/clock.h"
#include "fake_openai.h"
#include "harness.h"
#include "metrics/engine.h"
#include "metrics/host.h"
#include "usage/usage.h"

namespace vesk::test {
namespace {

// The text must be a valid ISO time, since the result is dereferenced without a check.
int64_t at(const std::string& iso) { return *ms_from_iso(iso); }

// Requests made through this fixture carry the admin's login unless a case signs in someone else
// to test roles or chat as them.
class UsageTest : public ServerTest {
 protected:
  std::string admin;
  // The base set-up has to run first: GoogleTest does not call it for an override, and both the
  // login and services() rely on it.
  void SetUp() override {
    ServerTest::SetUp();
    admin = login("admin");
    // Only the records a case makes count: seeding may have answered demo conversations.
    services().db.exec("DELETE FROM usage_records");
  }
  // The fixed 1 and 2 come back as reasoning_tokens and tool_calls, so in any group of these
  // records the first equals the number of requests and the second is twice that.
  void add(const std::string& user, const std::string& model, const std::string& when, int64_t prompt = 10,
           int64_t completion = 5, bool error = false) {
    record_usage(services(), {user, model, prompt, completion, 1, 2, error}, at(when));
  }
  // The query goes into the URL as it stands, so callers must percent-encode it. The check is an
  // EXPECT because GoogleTest's ASSERT macros only work in functions returning void.
  json table(const std::string& query) {
    auto r = get("/api/v1/admin/usage?" + query, admin);
    EXPECT_EQ(r->status, 200) << query << " " << r->body;
    return body(r);
  }
  // Adds the fake as an endpoint, grants its models to the analyst's role (roles reach only the models
  // they are granted) and makes fake-chat the default model. Returns the endpoint's id.
  std::string connect(const FakeOpenAi& fake) {
    auto ep = post("/api/v1/admin/endpoints", {{"name", "gpu-fake"}, {"base_url", fake.base_url()}}, admin);
    EXPECT_EQ(ep->status, 201) << ep->body;
    std::string id = body(ep)["id"];
    // The probe's answer lists the endpoint's models, and their ids are what the role is granted
    // below.
    auto probe = post("/api/v1/admin/endpoints/" + id + "/probe", json::object(), admin);
    EXPECT_EQ(probe->status, 200) << probe->body;
    json roles = body(get("/api/v1/admin/roles", admin));
    json models = body(probe).value("models", json::array());
    // Each role is copied, so it can be edited and sent back. New ids are appended to the models
    // it already has, and the id is dropped because the path names the role.
    for (json role : roles["items"]) {
      if (role["id"] != "role-analyst") continue;
      for (const auto& m : models) role["model_ids"].push_back(m["id"]);
      role.erase("id");
      EXPECT_EQ(patch("/api/v1/admin/roles/role-analyst", role, admin)->status, 200);
    }
    // Chats that name no model now go to the fake.
    EXPECT_EQ(patch("/api/v1/admin/settings", {{"default_model", "fake-chat"}}, admin)->status, 200);
    return id;
  }
  // Returns a pointer into t, so the table must outlive it; a temporary will do only within a
  // single expression. A key with no row gives nullptr.
  static const json* row(const json& t, const std::string& key) {
    for (const auto& r : t["rows"])
      if (r["key"] == key) return &r;
    return nullptr;
  }
};

TEST_F(UsageTest, EachGroupingSumsTheRecordsOfTheRange) {
  // The four records inside March add up to 100 + 10 + 7 + 1 = 118 prompt and 40 + 4 + 3 + 1 = 48
  // completion tokens.
  add("user-analyst", "vesk-large", "2026-03-01T09:00:00Z", 100, 40);
  add("user-analyst", "vesk-small", "2026-03-02T09:00:00Z", 10, 4, true);
  add("user-newhire", "vesk-large", "2026-03-02T10:00:00Z", 7, 3);
  add("user-admin", "vesk-large", "2026-03-03T11:00:00Z", 1, 1);  // no department
  add("user-admin", "vesk-large", "2026-04-01T11:00:00Z");          // outside the range

  struct Case {
    const char* group;
    const char* key;
    const char* label;
    int requests, prompt, errors;
  };
  // For example, dept-risk holds both of the analyst's records: 100 + 10 = 110 prompt tokens and
  // one error. vesk-large crosses departments: 100 + 7 + 1 = 108. A user without a department
  // falls under the empty key.
  const Case cases[] = {
      {"department", "dept-risk", "Risk Management", 2, 110, 1},
      {"department", "dept-ops", "Operations", 1, 7, 0},
      {"department", "", "", 1, 1, 0},
      {"user", "user-analyst", "Arev Analyst", 2, 110, 1},
      {"user", "user-admin", "Ada Admin", 1, 1, 0},
      {"model", "vesk-large", "vesk-large", 3, 108, 0},
      {"model", "vesk-small", "vesk-small", 1, 10, 1},
      {"day", "2026-03-02", "2026-03-02", 2, 17, 1},
      {"day", "2026-03-03", "2026-03-03", 1, 1, 0},
  };
  for (const auto& c : cases) {
    json t = table(std::string("from=2026-03-01&to=2026-03-31&group_by=") + c.group);
    const json* r = row(t, c.key);
    // Stops the test when the row is missing, because r is dereferenced below.
    ASSERT_TRUE(r) << c.group << " " << c.key << " " << t.dump();
    EXPECT_EQ((*r)["label"], c.label) << c.group;
    EXPECT_EQ((*r)["requests"], c.requests) << c.group << " " << c.key;
    EXPECT_EQ((*r)["prompt_tokens"], c.prompt) << c.group << " " << c.key;
    EXPECT_EQ((*r)["errors"], c.errors) << c.group << " " << c.key;
    EXPECT_EQ((*r)["reasoning_tokens"], c.requests);
    EXPECT_EQ((*r)["tool_calls"], 2 * c.requests);
    // The totals must be the same whichever way the records are grouped.
    EXPECT_EQ(t["totals"]["requests"], 4) << c.group;
    EXPECT_EQ(t["totals"]["completion_tokens"], 48) << c.group;
  }
  // Days come in calendar order, the other groupings busiest first.
  json days = table("from=2026-03-01&to=2026-03-31&group_by=day");
  ASSERT_EQ(days["rows"].size(), 3u);
  EXPECT_EQ(days["rows"][0]["key"], "2026-03-01");
  EXPECT_EQ(days["rows"][2]["key"], "2026-03-03");
  EXPECT_EQ(table("from=2026-03-01&to=2026-03-31&group_by=model")["rows"][0]["key"], "vesk-large");
}

TEST_F(UsageTest, RangesAreWholeUtcDaysWithBothEndsIncluded) {
  add("user-analyst", "m", "2026-03-09T23:59:59.999Z");   // last moment of the 9th
  add("user-analyst", "m", "2026-03-10T00:30:00+03:00");  // 21:30 on the 9th in UTC
  add("user-analyst", "m", "2026-03-10T00:00:00Z");       // first moment of the 10th
  add("user-analyst", "m", "2026-03-08T23:59:59Z");

  struct Case {
    const char* from;
    const char* to;
    int requests;
  };
  // The %2B is an encoded plus sign; a bare + in a query would be decoded as a space and spoil the
  // offset. 01:00 at +03:00 is 22:00 UTC on the 9th, so that case finds the same two records as
  // the first.
  const Case cases[] = {
      {"2026-03-09", "2026-03-09", 2},                   // one day: from and to are the same day
      {"2026-03-09", "2026-03-10", 3},                   // the last day is counted whole
      {"2026-03-10", "2026-03-31", 1},
      {"2026-03-01", "2026-03-08", 1},
      {"2026-03-10T01:00:00%2B03:00", "2026-03-09", 2},  // an ISO time counts as its UTC day (the 9th)
      {"2026-03-11", "2026-03-31", 0},
  };
  for (const auto& c : cases) {
    json t = table(std::string("group_by=day&from=") + c.from + "&to=" + c.to);
    EXPECT_EQ(t["totals"]["requests"], c.requests) << c.from << " .. " << c.to;
  }
}

TEST_F(UsageTest, BadQueriesAreRefusedClearly) {
  // Each query is wrong in one way. The grouping must match as a whole, so a known name with SQL
  // after it is refused like an unknown one, and a well-formed date must also exist: there is no
  // 30 February.
  for (const char* q : {"group_by=week", "group_by=day;DROP%20TABLE%20users", "from=2026-02-30", "from=yesterday",
                        "from=2026-03-10&to=2026-03-09", "format=xml"}) {
    auto r = get(std::string("/api/v1/admin/usage?") + q, admin);
    EXPECT_EQ(r->status, 400) << q;
    EXPECT_TRUE(body(r)["detail"].is_string()) << q;
  }
  // Nothing given: the last 30 days by department.
  add("user-analyst", "m", iso_from_ms(services().now()));
  // Today is one of the 30 days, so the range starts 29 days back and this record falls just
  // before it.
  add("user-analyst", "m", iso_from_ms(services().now() - 30LL * 86400000));
  json t = table("");
  EXPECT_EQ(t["totals"]["requests"], 1);
  EXPECT_EQ(t["rows"][0]["key"], "dept-risk");
  // An analyst may not read it.
  EXPECT_EQ(get("/api/v1/admin/usage", login("analyst"))->status, 403);
}

TEST_F(UsageTest, SummaryHasEveryOneOfTheLastThirtyDays) {
  int64_t now = services().now();
  add("user-analyst", "m", iso_from_ms(now));
  add("user-analyst", "m", iso_from_ms(now));
  add("user-analyst", "m", iso_from_ms(now - 29LL * 86400000));
  add("user-analyst", "m", iso_from_ms(now - 30LL * 86400000));  // a day too old
  // Rows run from oldest to newest: index 0 is 29 days ago and index 29 is today. Days without
  // records are present with zeros, so a chart needs no gap filling.
  json rows = body(get("/api/v1/admin/usage/summary", admin))["rows"];
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows[29]["key"], utc_day(now));
  EXPECT_EQ(rows[29]["requests"], 2);
  EXPECT_EQ(rows[0]["key"], utc_day(now, -29));
  EXPECT_EQ(rows[0]["requests"], 1);
  EXPECT_EQ(rows[1]["requests"], 0);
}

TEST_F(UsageTest, CsvCarriesTheTableAndDisarmsFormulas) {
  // A spreadsheet would run a cell that starts with = as a formula. The export puts an apostrophe
  // before it, and the comma and quotes in the name also force CSV quoting with doubled quotes.
  services().db.exec("UPDATE departments SET name = '=HYPERLINK(\"x\",\"y\")' WHERE id = 'dept-risk'");
  add("user-analyst", "m", "2026-03-01T09:00:00Z", 100, 40);
  // The same person, after leaving the department: their later usage has none.
  services().db.exec("UPDATE users SET department_id = NULL WHERE id = 'user-analyst'");
  // The department is settled when the record is written, not looked up from the user at reading
  // time. The earlier 100 and 40 tokens therefore stay with dept-risk, while these 7 and 3 go to
  // no department.
  add("user-analyst", "m", "2026-03-01T10:00:00Z", 7, 3);
  auto r = get("/api/v1/admin/usage?from=2026-03-01&to=2026-03-01&group_by=department&format=csv", admin);
  ASSERT_EQ(r->status, 200);
  // Searching backwards from position 0 is a prefix test, so a charset after the type is allowed.
  EXPECT_EQ(r->get_header_value("Content-Type").rfind("text/csv", 0), 0u);
  EXPECT_NE(r->get_header_value("Content-Disposition").find("usage-2026-03-01-2026-03-01.csv"), std::string::npos);
  // Compares the whole file, CRLF line ends included. The last line also has an empty key, so only
  // its label sets it apart from the row without a department. Its sums are 7 + 100 = 107 and 3 +
  // 40 = 43.
  EXPECT_EQ(r->body,
            "key,label,requests,prompt_tokens,completion_tokens,reasoning_tokens,tool_calls,errors\r\n"
            ",No department,1,7,3,1,2,0\r\n"
            "dept-risk,\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\",1,100,40,1,2,0\r\n"
            ",Total,2,107,43,2,4,0\r\n");
}

// Chats through the demo model and a real endpoint are both counted, with the endpoint's own token figures.
TEST_F(UsageTest, EveryChatIsRecorded) {
  std::string analyst = login("analyst");
  // Opens a new conversation for each message and names no model, so the reply comes from whatever
  // the default is at that moment: the demo model first, the fake once connect() has run.
  auto talk = [&](const std::string& text) {
    auto c = post("/api/v1/conversations", json::object(), analyst);
    EXPECT_EQ(c->status, 201);
    return chat({{"conversation_id", body(c)["id"]}, {"content", text}}, analyst);
  };
  talk("Hello there");
  json by_model = table("group_by=model");
  // A single row also shows that nothing from seeding is left in the table.
  ASSERT_EQ(by_model["rows"].size(), 1u);
  EXPECT_GT(by_model["rows"][0]["completion_tokens"].get<int>(), 0);

  FakeOpenAi fake;
  connect(fake);
  auto events = talk("How are you?");
  // Starts as JSON null, so the check after the loop fails if the stream carried no usage event.
  json sent_usage;
  for (const auto& e : events)
    if (e.name == "usage") sent_usage = e.data;
  ASSERT_TRUE(sent_usage.is_object());
  // Kept in a variable because fake_row points into it across several statements.
  json by_model_now = table("group_by=model");
  const json* fake_row = row(by_model_now, "fake-chat");
  ASSERT_TRUE(fake_row);
  EXPECT_EQ((*fake_row)["requests"], 1);
  EXPECT_EQ((*fake_row)["prompt_tokens"], sent_usage["prompt_tokens"]);
  EXPECT_EQ((*fake_row)["completion_tokens"], sent_usage["completion_tokens"]);
  // Grouped by user, the demo chat and the fake's chat come together: 1 + 1.
  EXPECT_EQ(row(table("group_by=user"), "user-analyst")->at("requests"), 2);
}

// Live figures: the overview and the server's load reflect a routed call; the engine's own page is read.
TEST_F(UsageTest, MetricsReflectRoutedCallsAndTheHost) {
  // The fake serves this text as its engine page. The values all differ, so a figure read from the
  // wrong line shows up below.
  FakeOpenAi fake({.engine_metrics = "# HELP vllm:gpu_cache_usage_perc KV cache use\n"
                                     "vllm:gpu_cache_usage_perc{model_name=\"fake-chat\"} 0.25\n"
                                     "vllm:num_requests_running{model_name=\"fake-chat\"} 3\n"
                                     "vllm:num_requests_waiting{model_name=\"fake-chat\"} 1\n"
                                     "vllm:prompt_tokens_total{model_name=\"fake-chat\"} 1200\n"
                                     "vllm:generation_tokens_total{model_name=\"fake-chat\"} 3400\n"});
  connect(fake);
  std::string analyst = login("analyst");
  auto c = post("/api/v1/conversations", json::object(), analyst);
  chat({{"conversation_id", body(c)["id"]}, {"content", "Hi"}}, analyst);

  json overview = body(get("/api/v1/admin/metrics/overview", admin));
  EXPECT_EQ(overview["requests_total"], 1);
  EXPECT_EQ(overview["errors_total"], 0);
  // The call has ended by now, so it must have been taken off the in-flight count again.
  EXPECT_EQ(overview["in_flight"], 0);
  EXPECT_GE(overview["active_users_24h"].get<int>(), 2);  // both signed in, the analyst also asked
  EXPECT_TRUE(overview["ttft_ms"]["p50"].is_number());
  EXPECT_EQ(overview["window_minutes"], EndpointMetrics::kWindowMinutes);

  json sys = body(get("/api/v1/admin/system/metrics", admin));
  EXPECT_FALSE(sys["vesk"]["version"].get<std::string>().empty());
  EXPECT_TRUE(ms_from_iso(sys["vesk"]["started_at"]).has_value());
  EXPECT_EQ(sys["vesk"]["sandbox"], "off");
  EXPECT_GT(sys["host"]["cpu"]["cores"].get<int>(), 0);
  EXPECT_TRUE(sys["host"]["cpu"]["percent"].is_number());
  EXPECT_GT(sys["host"]["memory"]["total_bytes"].get<int64_t>(), 0);
  EXPECT_GT(sys["host"]["memory"]["process_rss_bytes"].get<int64_t>(), 0);
  EXPECT_GT(sys["host"]["disk"]["total_bytes"].get<int64_t>(), 0);
  EXPECT_GT(sys["database"]["size_bytes"].get<int64_t>(), 0);
  // The checks below index both endpoints, so the test stops here if the count is off.
  ASSERT_EQ(sys["endpoints"].size(), 2u);  // the demo's own, which the call did not go to, and the fake
  EXPECT_EQ(sys["endpoints"][0]["name"], "vesk-demo");
  EXPECT_EQ(sys["endpoints"][0]["requests"]["total"], 0);
  EXPECT_TRUE(sys["endpoints"][0]["engine"].is_null());
  const json& load = sys["endpoints"][1];
  EXPECT_EQ(load["name"], "gpu-fake");
  EXPECT_EQ(load["requests"]["total"], 1);
  EXPECT_TRUE(load["ttft_ms"]["p95"].is_number());
  // The kind is recognised from the metric names, as the page does not state it elsewhere. The
  // figures are those of the text given to the fake above.
  EXPECT_EQ(load["engine"]["kind"], "vLLM");
  EXPECT_EQ(load["engine"]["gpu_cache_usage"], 0.25);
  EXPECT_EQ(load["engine"]["requests_running"], 3);
  EXPECT_EQ(load["engine"]["generation_tokens_total"], 3400);
}

TEST(HostMetrics, ParsersReadTheKernelsAccounts) {
  // The total is 100 + 50 + 800 + 50 = 1000. Idle is 800 plus the 50 spent waiting for I/O, and
  // the per-core cpu0 line must not be added.
  auto cpu = parse_proc_stat("cpu  100 0 50 800 50 0 0 0 0 0\ncpu0 1 2 3 4\n");
  ASSERT_TRUE(cpu);
  EXPECT_EQ(cpu->total, 1000u);
  EXPECT_EQ(cpu->idle, 850u);
  // Of 1000 ticks passed, 750 were idle, which leaves 250 busy: 25%. With no ticks passed there is
  // nothing to divide by, so the result is empty, not zero.
  EXPECT_EQ(cpu_percent({1000, 850}, {2000, 1600}), 25.0);
  EXPECT_FALSE(cpu_percent({1000, 850}, {1000, 850}));  // no time passed
  EXPECT_FALSE(parse_proc_stat("intr 1 2 3\n"));

  auto mem = parse_meminfo("MemTotal:       16000 kB\nMemFree:  1000 kB\nMemAvailable:   4000 kB\n");
  ASSERT_TRUE(mem);
  // The file counts in kB and the result is in bytes. Used memory is total less available, 16000 -
  // 4000, not total less free, which would count reclaimable cache as used.
  EXPECT_EQ(mem->total, 16000u * 1024);
  EXPECT_EQ(mem->used, 12000u * 1024);
  // Without that line, free, buffers and cached stand in for it: 10 + 5 + 25 = 40, which leaves 60
  // used.
  auto old = parse_meminfo("MemTotal: 100 kB\nMemFree: 10 kB\nBuffers: 5 kB\nCached: 25 kB\n");  // no MemAvailable
  ASSERT_TRUE(old);
  EXPECT_EQ(old->used, 60u * 1024);
  EXPECT_FALSE(parse_meminfo(""));

  EXPECT_EQ(parse_vm_rss("Name:\tvesk\nVmRSS:\t   2048 kB\n"), 2048u * 1024);
  auto l = parse_loadavg("0.52 1.04 2.00 1/234 5678\n");
  ASSERT_TRUE(l);
  EXPECT_DOUBLE_EQ(l->five, 1.04);

  struct Limit {
    const char* text;
    std::optional<uint64_t> expected;
  };
  const uint64_t host = 8ull << 30;
  // A limit counts only when it can bind on this 8 GiB host, as 2147483648 (2 GiB) does. A number
  // above the host's memory means no limit, and so do "max", empty text and digits too many for 64
  // bits.
  for (const auto& c : {Limit{"max\n", std::nullopt}, Limit{"9223372036854771712\n", std::nullopt},
                        Limit{"2147483648\n", 2147483648ull}, Limit{"", std::nullopt}, Limit{"99999999999999999999999", std::nullopt}})
    EXPECT_EQ(parse_memory_limit(c.text, host), c.expected) << c.text;
}

TEST(EngineMetrics, KnownEnginesAreReadAndOthersAreNull) {
  struct Case {
    const char* text;
    const char* kind;  // nullptr: no engine figures
    double cache;
    int running, waiting;
  };
  // With several models on one engine, the cache figure is the highest (0.75 of 0.5 and 0.75)
  // while request counts are summed (2 + 1 = 3). Braces inside a quoted label must not end the
  // label list, and 1.3 is passed on without being cut to 1. Broken lines and NaN are skipped; if
  // no usable figure remains, the result is null even though the names look like vLLM's.
  const Case cases[] = {
      {"vllm:gpu_cache_usage_perc{model_name=\"a\"} 0.5\nvllm:gpu_cache_usage_perc{model_name=\"b\"} 0.75\n"
       "vllm:num_requests_running{model_name=\"a\"} 2\nvllm:num_requests_running{model_name=\"b\"} 1\n"
       "vllm:num_requests_waiting{model_name=\"a\"} 4.0\n",
       "vLLM", 0.75, 3, 4},
      {"vllm:kv_cache_usage_perc{engine=\"0\",model_name=\"a {x}\"} 1.3\n", "vLLM", 1.3, 0, 0},
      {"sglang:token_usage{name=\"x\"} 0.1\nsglang:num_running_reqs 5\nsglang:num_queue_reqs 2\n", "SGLang", 0.1, 5, 2},
      {"llamacpp:kv_cache_usage_ratio 0.2\nllamacpp:requests_processing 1\nllamacpp:requests_deferred 0\n", "llama.cpp", 0.2, 1, 0},
      {"# only comments\nprocess_cpu_seconds_total 12\n", nullptr, 0, 0, 0},
      {"vllm:num_requests_running{broken 1\nvllm:num_requests_running NaN\n{}\n garbage\n", nullptr, 0, 0, 0},
      {"<html>not metrics</html>", nullptr, 0, 0, 0},
  };
  for (const auto& c : cases) {
    json e = parse_engine_metrics(c.text);
    if (!c.kind) {
      EXPECT_TRUE(e.is_null()) << c.text << " -> " << e.dump();
      continue;
    }
    // Must hold before the fields are read, since indexing by name fails on anything but an object
    // or null.
    ASSERT_TRUE(e.is_object()) << c.text;
    EXPECT_EQ(e["kind"], c.kind);
    EXPECT_DOUBLE_EQ(e["gpu_cache_usage"].get<double>(), c.cache) << c.text;
    EXPECT_EQ(e["requests_running"], c.running) << c.text;
    EXPECT_EQ(e["requests_waiting"], c.waiting) << c.text;
    // A missing token total is null, unlike a missing request count, which reads as 0 in the
    // kv_cache_usage_perc case.
    EXPECT_TRUE(e["prompt_tokens_total"].is_null());  // not published in these fixtures
  }
}

}  // namespace
}  // namespace vesk::test
