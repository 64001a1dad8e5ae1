#include <gtest/gtest.h>

#include "policy.h"
#include "startup_scripts.h"

using namespace brivan;

TEST(Policy, DirectivesInOrderWithTheStartupScriptHashes) {
  EXPECT_EQ(content_security_policy({"'sha256-AAA='", "'sha256-BBB='"}),
            "default-src 'self'; img-src 'self' data: blob:; font-src 'self'; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; frame-src 'self' http: https:; "
            "connect-src 'self' ipc: http://ipc.localhost http: https:");
}

TEST(Policy, ScriptHashIsTheBase64Sha256OfTheText) {
  EXPECT_EQ(script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(Policy, BridgeScriptCarriesTheKeyAsAJsonString) {
  const std::string script = bridge_script("ab\"c\\d");
  EXPECT_NE(script.find("const key = \"ab\\\"c\\\\d\";"), std::string::npos);
  EXPECT_NE(script.find("\"brivan://localhost/__bridge__/\""), std::string::npos);
  EXPECT_NE(script_hash(bridge_script("k1")), script_hash(bridge_script("k2")));
}

TEST(Permissions, OnlyMainAndViewerWindowsHoldTheSet) {
  const std::pair<const char*, bool> labels[] = {
      {"main", true},  {"viewer-files-12", true}, {"viewer-documents-a_b", true},
      {"viewer-", false}, {"Main", false}, {"settings", false}, {"", false}, {"xviewer-files-1", false},
  };
  for (const auto& [label, allowed] : labels) EXPECT_EQ(command_allowed(label, "diag_mode"), allowed) << label;
}

TEST(Permissions, GrantsTheListedCommandsAndNothingElse) {
  for (const char* cmd : {"plugin:store|load", "plugin:store|get", "plugin:store|save", "plugin:dialog|save",
                          "plugin:fs|read_file", "plugin:fs|write_file", "plugin:opener|open_url",
                          "plugin:clipboard-manager|read_image", "plugin:image|rgba", "plugin:image|size",
                          "plugin:window|get_all_windows", "plugin:window|set_focus", "plugin:window|set_title",
                          "plugin:webview|create_webview_window", "plugin:event|listen", "plugin:event|unlisten",
                          "diag_mode", "diag_report", "tls_inspect", "tls_trust", "tls_forget", "tls_stored",
                          "notify_send", "notify_withdraw"}) {
    EXPECT_TRUE(command_allowed("main", cmd)) << cmd;
    EXPECT_TRUE(command_allowed("viewer-files-1", cmd)) << cmd;
  }
  for (const char* cmd : {"plugin:clipboard-manager|write_text", "plugin:clipboard-manager|read_text",
                          "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|ask", "plugin:fs|remove",
                          "plugin:fs|read_dir", "plugin:shell|execute", "plugin:window|set_fullscreen",
                          "plugin:opener|open_path", "plugin:store", "diag_mode ", "DIAG_MODE"}) {
    EXPECT_FALSE(command_allowed("main", cmd)) << cmd;
  }
}
