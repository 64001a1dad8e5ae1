// Bridge decoding of the desktop shell: a page's call (command path, headers, body) as any bytes, the
// Z85 key encoding and the key comparison. Every call must end in a request or a refusal.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "bridge.h"
#include "z85.h"

using namespace brivan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const std::string key = "0123456789abcdefABCD";

  // Z85: four bytes in, five alphabet characters out.
  std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
  raw.resize(raw.size() / 4 * 4);
  std::string encoded = z85_encode(raw);
  if (encoded.size() != raw.size() / 4 * 5) __builtin_trap();
  for (char c : encoded)
    if (std::string(kZ85Alphabet).find(c) == std::string::npos) __builtin_trap();

  std::string label = in.ConsumeRandomLengthString(32);
  std::string path = in.ConsumeBool() ? std::string(kBridgePath) + in.ConsumeRandomLengthString(128)
                                      : in.ConsumeRandomLengthString(128);
  std::map<std::string, std::string> headers;
  std::string presented = in.ConsumeBool() ? key : in.ConsumeRandomLengthString(24);
  if (key_matches(key, presented) != (presented == key)) __builtin_trap();
  headers["brivan-key"] = presented;
  if (in.ConsumeBool()) headers["content-type"] = in.ConsumeBool() ? "application/octet-stream" : "application/json";
  size_t extra = in.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < extra; ++i) headers[in.ConsumeRandomLengthString(16)] = in.ConsumeRandomLengthString(32);
  std::string body = in.ConsumeRemainingBytesAsString();

  auto result = parse_bridge_call(key, label, path, headers, body);
  if (auto* req = std::get_if<BridgeRequest>(&result)) {
    if (!req->raw && !req->args.is_object()) __builtin_trap();
    for (const char* name : {"path", "url", "key", "label"}) {
      try {
        (void)string_arg(*req, name);
      } catch (const std::runtime_error&) {
      }
    }
  } else {
    const auto& reply = std::get<BridgeReply>(result);
    if (reply.ok || reply.status < 400) __builtin_trap();
  }
  return 0;
}
