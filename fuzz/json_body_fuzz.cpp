// Request-body validation: any bytes as the body of a JSON route. Reading every field kind must end
// in a value or a 422, and the 422 answer must serialise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/fields.h"
#include "http/http_types.h"

using namespace vesk;

// Parses the input once and runs each reader on the same BodyFields, each in its own try, so a
// refusal by one reader does not keep the next from running.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ctx ctx;
  ctx.body.assign(reinterpret_cast<const char*>(data), size);
  auto answer = [](const HttpError& e) {
    // A key can only be set on an object, so any other extra gives way to an empty one.
    json out = e.extra.is_object() ? e.extra : json::object();
    out["detail"] = e.detail;
    (void)out.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  try {
    BodyFields f(ctx.json_body());
    auto attempt = [&](auto&& read) {
      try {
        read();
      } catch (const HttpError& e) {
        // Only HttpError is caught: another exception type leaves the function and ends the run as
        // a crash.
        if (e.status != 422) __builtin_trap();
        answer(e);
      }
    };
    attempt([&] { f.text("username"); });
    attempt([&] { f.optional_text("title", {.max_length = 300}); });
    attempt([&] { f.choice("mode", {"insert", "send"}, "insert"); });
    attempt([&] { f.flag("regenerate", false); });
    attempt([&] { f.integer("top_k", 8, 1, 50); });
    attempt([&] { f.text_list("attachment_ids", 20); });
    attempt([&] {
      BodyFields nested = f.object("preferences");
      nested.only({"ui_language", "personal_instructions"});
      nested.choice("ui_language", {"en", "ru", "hy"}, "en");
    });
    attempt([&] { f.only({"username", "password"}); });
    attempt([&] { require_string(f.value(), "password", true); });
    attempt([&] { optional_string(f.value(), "model"); });
  } catch (const HttpError& e) {
    // Lands here when the body as a whole is refused, before a field is read.
    if (e.status != 422) __builtin_trap();
    answer(e);
  }
  return 0;
}
