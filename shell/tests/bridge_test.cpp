/*
 * Checks the two steps that take a page's call in: parsing path, headers and body into a request
 * or a refusal, and reading the body from a stream. A refusal comes back as a reply with a status,
 * 403 for a bad key or a command the window may not use and 400 for arguments that are not a JSON
 * object, so the tests first look at which alternative the variant holds.
 */
#include <gtest/gtest.h>

#include "bridge.h"

using namespace brivan;

namespace {

const std::string kKey = "0123456789abcdefghij";

std::variant<BridgeRequest, BridgeReply> parse(const std::string& path, std::map<std::string, std::string> headers,
                                               const std::string& body = "{}", const std::string& label = "main") {
  return parse_bridge_call(kKey, label, path, headers, body);
}

}  // namespace

TEST(BridgeCall, RefusesAMissingOrWrongKey) {
  // No header, an empty key, a key of the right length that differs only in the case of its last
  // letter, and the right key with one character too many.
  for (const auto& headers : std::vector<std::map<std::string, std::string>>{
           {}, {{"brivan-key", ""}}, {{"brivan-key", "0123456789abcdefghiJ"}}, {{"brivan-key", kKey + "x"}}}) {
    auto r = parse("/__bridge__/diag_mode", headers);
    ASSERT_TRUE(std::holds_alternative<BridgeReply>(r));
    EXPECT_EQ(std::get<BridgeReply>(r).status, 403);
    EXPECT_EQ(std::get<BridgeReply>(r).error, "invalid bridge key");
  }
}

TEST(BridgeCall, RefusesCommandsOutsideTheWindowsPermissionSet) {
  // The key is right here, so the refusal can only come from the permission check. The error shows
  // the decoded name: %3A is ":" and %7C is "|".
  auto outside = parse("/__bridge__/plugin%3Aclipboard-manager%7Cwrite_text", {{"brivan-key", kKey}});
  ASSERT_TRUE(std::holds_alternative<BridgeReply>(outside));
  EXPECT_EQ(std::get<BridgeReply>(outside).error, "plugin:clipboard-manager|write_text not allowed on window main");
  auto other_window = parse("/__bridge__/diag_mode", {{"brivan-key", kKey}}, "{}", "automation-1");
  ASSERT_TRUE(std::holds_alternative<BridgeReply>(other_window));
  EXPECT_EQ(std::get<BridgeReply>(other_window).status, 403);
}

TEST(BridgeCall, DecodesJsonArgumentsAndRawBodies) {
  auto json_call = parse("/__bridge__/plugin%3Astore%7Cget", {{"brivan-key", kKey}, {"content-type", "application/json"}},
                         R"({"rid":1,"key":"brivan-session"})", "viewer-files-3");
  ASSERT_TRUE(std::holds_alternative<BridgeRequest>(json_call));
  const auto& r = std::get<BridgeRequest>(json_call);
  EXPECT_EQ(r.command, "plugin:store|get");
  EXPECT_EQ(r.label, "viewer-files-3");
  EXPECT_EQ(r.args["key"], "brivan-session");

  // The length is given because the first byte is zero and would otherwise end the string at once.
  const std::string bytes("\x00\xff\x10", 3);
  auto raw = parse("/__bridge__/plugin:fs%7Cwrite_file",
                   {{"brivan-key", kKey}, {"content-type", "application/octet-stream"}, {"path", "%2Fhome%2Fa.csv"}}, bytes);
  ASSERT_TRUE(std::holds_alternative<BridgeRequest>(raw));
  EXPECT_TRUE(std::get<BridgeRequest>(raw).raw);
  EXPECT_EQ(std::get<BridgeRequest>(raw).body, bytes);
  // Unlike the command in the address, the header value is handed on still percent-encoded.
  EXPECT_EQ(std::get<BridgeRequest>(raw).headers.at("path"), "%2Fhome%2Fa.csv");

  // Broken JSON, then valid JSON that is an array or a string: arguments must be an object.
  for (const std::string bad : {"{not json", "[1]", "\"text\""}) {
    auto r2 = parse("/__bridge__/diag_report", {{"brivan-key", kKey}}, bad);
    ASSERT_TRUE(std::holds_alternative<BridgeReply>(r2)) << bad;
    EXPECT_EQ(std::get<BridgeReply>(r2).status, 400);
  }
  // An empty body is no error, so a command without arguments can be sent without one.
  EXPECT_TRUE(std::holds_alternative<BridgeRequest>(parse("/__bridge__/diag_mode", {{"brivan-key", kKey}}, "")));
}

TEST(BridgeBody, AFailedReadGivesNoBodyRatherThanACutOne) {
  const std::string payload(200'000, 'b');
  std::string error;
  // With no free function the stream only borrows the bytes, so the payload must outlive it.
  GInputStream* whole = g_memory_input_stream_new_from_data(payload.data(), static_cast<gssize>(payload.size()), nullptr);
  EXPECT_EQ(read_body(whole, error), payload);
  g_object_unref(whole);

  // A stream that fails as it is read (here: closed underneath the reader).
  GInputStream* broken = g_memory_input_stream_new_from_data(payload.data(), static_cast<gssize>(payload.size()), nullptr);
  g_input_stream_close(broken, nullptr, nullptr);
  // No value, rather than an empty string, lets a caller tell a failed read from an empty body.
  EXPECT_EQ(read_body(broken, error), std::nullopt);
  EXPECT_FALSE(error.empty());
  g_object_unref(broken);
}
