// The event-stream writer: any event data (text, or JSON the body parser accepted) under any test
// shaping (split points, cut, extras). Whatever goes in, the bytes written must read back as exactly
// the events sent, in order, with their data intact.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/fields.h"
#include "http/sse.h"

using namespace vesk;

namespace {

class Sink : public StreamWriter {
 public:
  bool write(const std::string& bytes) override {
    if (bytes.empty()) __builtin_trap();  // a zero-length chunk would end a chunked answer early
    out += bytes;
    return true;
  }
  void abort() override { aborted = true; }
  std::string out;
  bool aborted = false;
};

struct Event {
  std::string name;
  std::string data;
};

std::vector<Event> read_back(const std::string& body) {
  std::vector<Event> events;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find("\n\n", pos);
    if (end == std::string::npos) __builtin_trap();  // every frame ends with a blank line
    std::string block = body.substr(pos, end - pos), name, data;
    pos = end + 2;
    size_t lpos = 0;
    while (lpos <= block.size()) {
      size_t nl = block.find('\n', lpos);
      std::string line = block.substr(lpos, nl == std::string::npos ? std::string::npos : nl - lpos);
      if (line.rfind("event: ", 0) == 0) name = line.substr(7);
      else if (line.rfind("data: ", 0) == 0) data += line.substr(6);
      if (nl == std::string::npos) break;
      lpos = nl + 1;
    }
    if (name.empty() || name == "heartbeat" || data == "[DONE]") continue;
    events.push_back({name, data});
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider in(bytes, size);
  std::optional<StreamFault> fault;
  if (in.ConsumeBool()) {
    StreamFault f;
    f.extras = in.ConsumeBool();
    // Split points pause 25 ms each, too slow for fuzzing; the server tests cover them.
    if (in.ConsumeBool()) f.cut_after_events = in.ConsumeIntegralInRange<int>(0, 6);
    fault = f;
  }
  static const char* names[] = {"message_start", "text_delta", "reasoning_delta", "tool_call_start", "sources", "error"};
  Sink sink;
  SseEmitter out(sink, fault);
  std::vector<Event> sent;
  size_t count = in.ConsumeIntegralInRange<size_t>(1, 6);
  for (size_t i = 0; i < count && out.open(); ++i) {
    std::string name = names[in.ConsumeIntegralInRange<size_t>(0, 5)];
    std::string text = in.ConsumeRandomLengthString(512);
    json data;
    if (in.ConsumeBool() && json_depth_within(text)) {
      data = json::parse(text, nullptr, false);
      if (data.is_discarded()) data = {{"delta", text}};
    } else {
      data = {{"delta", text}};
    }
    if (out.event(name, data)) sent.push_back({name, data.dump(-1, ' ', false, json::error_handler_t::replace)});
  }
  out.finish();
  std::vector<Event> got = read_back(sink.out);
  if (got.size() != sent.size()) __builtin_trap();
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i].name != sent[i].name || got[i].data != sent[i].data) __builtin_trap();
  return 0;
}
