#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "startup_trace.h"

using namespace brivan;

TEST(StartupTrace, OneLineAtTheFirstScreenThenOneAfterASignIn) {
  std::string err;
  StartupTrace trace(true, 1000.0, [&](const std::string& s) { err += s; });
  trace.mark_at(StartupTrace::kWindowCreated, 1120.04);
  trace.mark_at(StartupTrace::kWindowMapped, 1300.0);
  trace.mark_at(StartupTrace::kWindowMapped, 1900.0);  // only the first counts
  trace.mark_at(StartupTrace::kEntryRequested, 1310.0);
  trace.mark_at(StartupTrace::kScriptEvaluated, 1800.0);
  trace.mark_at(StartupTrace::kFirstRender, 1850.0);
  trace.asset_served_at("/assets/index-abc.js", 1000, 1400.0);
  trace.asset_served_at("/assets/index-abc.css", 500, 1400.0);  // only scripts count
  trace.asset_served_at("/assets/Frame-f.js", 300, 2150.0);      // fetched after the screen was ready
  EXPECT_EQ(err, "") << "nothing before the first screen is ready";
  trace.mark_at(StartupTrace::kScreenReady, 2100.0, "login");
  ASSERT_TRUE(err.starts_with("STARTUP {") && err.ends_with("}\n")) << err;
  EXPECT_EQ(nlohmann::json::parse(err.substr(8)),
            nlohmann::json::parse(R"({"window_created_ms":120.0,"window_mapped_ms":300.0,"entry_requested_ms":310.0,
              "script_evaluated_ms":800.0,"first_render_ms":850.0,"screen_ready_ms":1100.0,"screen":"login",
              "script_br_bytes":1000,"scripts":["index-abc.js"]})"));

  err.clear();
  trace.mark_at(StartupTrace::kScreenReady, 2200.0, "login");
  EXPECT_EQ(err, "") << "later screens print nothing without a sign-in";
  trace.mark_at("signed_in", 5000.0);
  trace.asset_served_at("/assets/ChatPage-x.js", 24, 5100.0);
  trace.mark_at(StartupTrace::kScreenReady, 5650.0, "chat");
  EXPECT_EQ(nlohmann::json::parse(err.substr(8)),
            nlohmann::json::parse(R"({"screen":"chat","signed_in_ms":4000.0,"screen_ready_ms":4650.0,"after_sign_in_ms":650.0,
              "script_br_bytes":1324,"scripts":["index-abc.js","Frame-f.js","ChatPage-x.js"]})"));
}

TEST(StartupTrace, OffUnlessAskedFor) {
  for (const char* v : {static_cast<const char*>(nullptr), "", "0", "yes", "scroll", "TRUE"})
    EXPECT_FALSE(StartupTrace::enabled_in(v)) << (v ? v : "(unset)");
  EXPECT_TRUE(StartupTrace::enabled_in("1"));
  std::string err;
  StartupTrace off(false, 0, [&](const std::string& s) { err += s; });
  off.mark_at(StartupTrace::kScreenReady, 10, "login");
  EXPECT_EQ(err, "");
  const double start = StartupTrace::process_start_ms();
  EXPECT_LE(start, StartupTrace::now_ms());
  EXPECT_GT(start, StartupTrace::now_ms() - 3'600'000.0) << "this test process started within the hour";
}
