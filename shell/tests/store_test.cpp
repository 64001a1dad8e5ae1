#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "services.h"
#include "store.h"
#include "temp_dir.h"

using namespace brivan;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string uri_escape(const std::string& s) {
  gchar* e = g_uri_escape_string(s.c_str(), nullptr, TRUE);
  std::string out = e;
  g_free(e);
  return out;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(KvStore, RoundTripsThroughAPrivatePrettyPrintedFile) {
  TempDir tmp;
  const fs::path dir = prepare_data_dir(tmp / "pro.brivan.demo");
  const fs::path file = dir / "brivan.json";
  {
    KvStore s(file);
    EXPECT_FALSE(s.load().has_value());
    EXPECT_EQ(read_text(file), "{}\n") << "created empty when absent";
    s.set("brivan-session", "{\"state\":{\"token\":\"t\"},\"version\":0}");
    s.set("brivan-ui", "x");
    s.save();
  }
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_text(file),
            "{\n  \"brivan-session\": \"{\\\"state\\\":{\\\"token\\\":\\\"t\\\"},\\\"version\\\":0}\",\n  \"brivan-ui\": \"x\"\n}\n");
  KvStore again(file);
  again.load();
  EXPECT_EQ(again.get("brivan-ui"), (std::pair<KvStore::Json, bool>{"x", true}));
  EXPECT_EQ(again.get("missing"), (std::pair<KvStore::Json, bool>{nullptr, false}));
}

TEST(KvStore, SavesAtomicallyByReplacingTheFile) {
  TempDir tmp;
  const fs::path file = tmp / "brivan.json";
  KvStore s(file);
  s.load();
  s.set("a", "1");
  s.save();
  fs::create_hard_link(file, tmp / "before-save");
  s.set("a", "2");
  s.save();
  EXPECT_NE(read_text(tmp / "before-save").find("\"1\""), std::string::npos) << "old file untouched";
  EXPECT_NE(read_text(file).find("\"2\""), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 2) << "no temporary left";
}

TEST(KvStore, KeepsAnUnparsableFileAsideBeforeStartingFresh) {
  for (const std::string bad : {"{\"brivan-session\": \"trunc", "[1,2]", ""}) {
    TempDir tmp;
    const fs::path file = tmp / "brivan.json";
    write_text(file, bad);
    KvStore s(file);
    const auto aside = s.load();
    ASSERT_TRUE(aside.has_value()) << bad;
    EXPECT_EQ(aside->parent_path(), tmp.path);
    EXPECT_EQ(aside->filename().string().rfind("brivan.json.corrupt-", 0), 0u);
    EXPECT_EQ(read_text(*aside), bad) << "what the user had is kept";
    EXPECT_EQ(read_text(file), "{}\n");
    EXPECT_TRUE(s.data().empty());
  }
}

namespace {

class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest()
      : services({.data_dir = tmp / "data/pro.brivan.demo",
                  .scope = FsScope({tmp.path.string()}),
                  .product_name = "Brivan Demo",
                  .version = "0.2.6",
                  .identifier = "pro.brivan.demo",
                  .read_diag_env = [this] { return diag_env; },
                  .write_err = [this](const std::string& s) { err += s; }}) {}

  BridgeReply call(const std::string& cmd, json args = json::object()) {
    BridgeRequest r;
    r.label = "main";
    r.command = cmd;
    r.args = std::move(args);
    return services.call(r);
  }
  json ok(const std::string& cmd, json args = json::object()) {
    BridgeReply r = call(cmd, std::move(args));
    EXPECT_TRUE(r.ok) << cmd << ": " << r.error;
    return r.value;
  }

  TempDir tmp;
  const char* diag_env = nullptr;
  std::string err;
  Services services;
};

}  // namespace

TEST_F(ServicesTest, StoreCommandsFollowTheBridgeProtocol) {
  const json rid = ok("plugin:store|load", {{"path", "brivan.json"}, {"options", {{"autoSave", true}}}});
  EXPECT_EQ(ok("plugin:store|load", {{"path", "brivan.json"}}), rid) << "opened once per run";
  EXPECT_EQ(ok("plugin:store|get_store", {{"path", "brivan.json"}}), rid);
  EXPECT_EQ(ok("plugin:store|get", {{"rid", rid}, {"key", "k"}}), json::array({nullptr, false}));
  ok("plugin:store|set", {{"rid", rid}, {"key", "k"}, {"value", "v1"}});
  ok("plugin:store|set", {{"rid", rid}, {"key", "j"}, {"value", "v2"}});
  EXPECT_EQ(ok("plugin:store|get", {{"rid", rid}, {"key", "k"}}), json::array({"v1", true}));
  EXPECT_EQ(ok("plugin:store|keys", {{"rid", rid}}), json::array({"k", "j"}));
  EXPECT_EQ(ok("plugin:store|entries", {{"rid", rid}}), json::parse(R"([["k","v1"],["j","v2"]])"));
  EXPECT_EQ(ok("plugin:store|length", {{"rid", rid}}), 2);
  // Auto-save: every change is on disk when the call completes.
  EXPECT_EQ(json::parse(read_text(tmp / "data/pro.brivan.demo/brivan.json")), json::parse(R"({"k":"v1","j":"v2"})"));
  EXPECT_EQ(ok("plugin:store|delete", {{"rid", rid}, {"key", "k"}}), true);
  EXPECT_EQ(ok("plugin:store|delete", {{"rid", rid}, {"key", "k"}}), false);
  EXPECT_EQ(ok("plugin:store|has", {{"rid", rid}, {"key", "j"}}), true);
  ok("plugin:store|save", {{"rid", rid}});
  EXPECT_EQ(json::parse(read_text(tmp / "data/pro.brivan.demo/brivan.json")), json::parse(R"({"j":"v2"})"));
}

TEST_F(ServicesTest, StoreRefusesBadCallsWithAReason) {
  const std::pair<const char*, json> cases[] = {
      {"plugin:store|load", {{"path", "../escape.json"}}},
      {"plugin:store|load", {{"path", "/etc/x.json"}}},
      {"plugin:store|load", json::object()},
      {"plugin:store|get", {{"rid", 999}, {"key", "k"}}},
      {"plugin:store|get", {{"rid", "one"}, {"key", "k"}}},
      {"plugin:store|frobnicate", {{"rid", 1}}},
  };
  for (const auto& [cmd, args] : cases) {
    BridgeReply r = call(cmd, args);
    EXPECT_FALSE(r.ok) << cmd << " " << args.dump();
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_FALSE(fs::exists(tmp / "data/escape.json"));
}

TEST_F(ServicesTest, FilesAreReadAndWrittenInsideTheScope) {
  write_text(tmp / "in.txt", std::string("a\0b", 3));
  BridgeReply read = call("plugin:fs|read_file", {{"path", (tmp / "in.txt").string()}});
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.bytes, std::string("a\0b", 3));

  BridgeRequest write;
  write.command = "plugin:fs|write_file";
  write.raw = true;
  write.body = "csv,data\n";
  write.headers["path"] = uri_escape((tmp / "out file é.csv").string());
  BridgeReply wrote = services.call(write);
  ASSERT_TRUE(wrote.ok) << wrote.error;
  EXPECT_EQ(read_text(tmp / "out file é.csv"), "csv,data\n");

  write.headers["path"] = uri_escape("/etc/brivan-test.csv");
  EXPECT_FALSE(services.call(write).ok);
  // Inside the scope, but the application's own directory: its files change through their commands.
  fs::create_directories(tmp / "data/pro.brivan.demo");
  for (const char* own : {"data/pro.brivan.demo/trusted-certificates.json", "data/pro.brivan.demo/brivan.json"}) {
    write.headers["path"] = uri_escape((tmp / own).string());
    const BridgeReply refused = services.call(write);
    EXPECT_FALSE(refused.ok) << own;
    EXPECT_FALSE(fs::exists(tmp / own)) << own;
  }
  EXPECT_FALSE(call("plugin:fs|read_file", {{"path", "/etc/hostname"}}).ok);
}

TEST_F(ServicesTest, DiagnosticsCommands) {
  diag_env = "scroll";
  EXPECT_EQ(ok("diag_mode"), "scroll");
  diag_env = nullptr;
  EXPECT_EQ(ok("diag_mode"), "");
  ok("diag_report", {{"report", {{"mode", "idle"}, {"scroll", nullptr}}}});
  EXPECT_EQ(err, "DIAG {\"mode\":\"idle\",\"scroll\":null}\n");
  EXPECT_FALSE(call("diag_report").ok) << "a missing report refuses the call";
  EXPECT_EQ(err, "DIAG {\"mode\":\"idle\",\"scroll\":null}\n");
}

TEST_F(ServicesTest, ImagesAreServedByResourceId) {
  const auto rid = services.add_image({2, 1, std::string("\x01\x02\x03\xff\x04\x05\x06\x80", 8)});
  EXPECT_EQ(ok("plugin:image|size", {{"rid", rid}}), json::parse(R"({"width":2,"height":1})"));
  EXPECT_EQ(call("plugin:image|rgba", {{"rid", rid}}).bytes, std::string("\x01\x02\x03\xff\x04\x05\x06\x80", 8));
  ok("plugin:resources|close", {{"rid", rid}});
  EXPECT_FALSE(call("plugin:image|size", {{"rid", rid}}).ok);
}

TEST_F(ServicesTest, PathHelpersAnswerLikeThePagesPathModule) {
  const std::tuple<const char*, json, json> cases[] = {
      {"plugin:path|join", {{"paths", {"/home/u", "docs", "../Downloads/a.pdf"}}}, "/home/u/Downloads/a.pdf"},
      {"plugin:path|join", {{"paths", {"a", "/b/"}}}, "a/b"},
      {"plugin:path|normalize", {{"path", "/a/./b//c/../d/"}}, "/a/b/d"},
      {"plugin:path|normalize", {{"path", ""}}, "."},
      {"plugin:path|dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"plugin:path|dirname", {{"path", "c.txt"}}, "."},
      {"plugin:path|basename", {{"path", "/a/b/report.tar.gz"}}, "report.tar.gz"},
      {"plugin:path|basename", {{"path", "/a/b/report.pdf"}, {"ext", ".pdf"}}, "report"},
      {"plugin:path|extname", {{"path", "/a/b/report.tar.gz"}}, "gz"},
      {"plugin:path|is_absolute", {{"path", "/a"}}, true},
      {"plugin:path|is_absolute", {{"path", "a/b"}}, false},
      {"plugin:path|resolve_directory", {{"directory", "appData"}, {"path", "x/y.json"}},
       (tmp / "data/pro.brivan.demo/x/y.json").string()},
      {"plugin:path|resolve_directory", {{"directory", 21}}, std::string(g_get_home_dir())},
  };
  for (const auto& [cmd, args, want] : cases) EXPECT_EQ(ok(cmd, args), want) << cmd << " " << args.dump();
  for (const auto& [cmd, args] : std::initializer_list<std::pair<const char*, json>>{
           {"plugin:path|extname", {{"path", "/a/Makefile"}}},
           {"plugin:path|dirname", {{"path", "/"}}},
           {"plugin:path|join", {{"paths", {"a", 5}}}},
           {"plugin:path|resolve_directory", {{"directory", 999}}},
       }) {
    BridgeReply r = call(cmd, args);
    EXPECT_FALSE(r.ok) << cmd << " " << args.dump();
    EXPECT_FALSE(r.error.empty());
  }
}

TEST_F(ServicesTest, GrantedCommandsWithoutAFacilitySayNotSupported) {
  for (const char* cmd : {"plugin:fs|open", "plugin:fs|write", "plugin:menu|new", "plugin:tray|get_by_id",
                          "plugin:image|from_bytes", "plugin:image|new", "plugin:app|tauri_version"}) {
    ASSERT_TRUE(Services::handles(cmd)) << cmd;
    BridgeReply r = call(cmd, {{"rid", 1}});
    EXPECT_FALSE(r.ok) << cmd;
    EXPECT_EQ(r.status, 501) << cmd;
    EXPECT_EQ(r.error, std::string("not supported: ") + cmd);
  }
}

TEST_F(ServicesTest, DroppedFileReadsAreBoundedToRegularFiles) {
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  BridgeReply r = call("plugin:fs|read_file", {{"path", (tmp / "pipe").string()}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.starts_with("not a regular file: ")) << r.error;
}
