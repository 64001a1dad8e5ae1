// Asset lookup of the desktop shell: any request path against a small table, as the web view sends it.
// Every path answers an entry of the table (deep links get the entry page), and only HTML carries the
// content security policy.
#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "assets.h"

using namespace brivan;

namespace {

const AssetTable& table() {
  static std::deque<std::string> paths, blobs;
  static std::vector<AssetRecord> records;
  static AssetTable t = [] {
    const std::pair<const char*, const char*> files[] = {
        {"/index.html", "<!doctype html><div id=root></div>"},
        {"/assets/app-1a2b.js", "export const x = 1;"},
        {"/assets/app-1a2b.css", "body{margin:0}"},
        {"/guide/index.html", "<!doctype html><p>guide</p>"},
        {"/about.html", "<!doctype html><p>about</p>"},
        {"/brand/wave-logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
        {"/fonts/inter.woff2", "wOF2\x00\x01"},
    };
    for (const auto& [path, content] : files) {
      std::string text(content);
      std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
      size_t n = out.size();
      BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(), reinterpret_cast<const uint8_t*>(text.data()), &n,
                            reinterpret_cast<uint8_t*>(out.data()));
      out.resize(n);
      paths.push_back(path);
      blobs.push_back(std::move(out));
      records.push_back({paths.back().c_str(), reinterpret_cast<const unsigned char*>(blobs.back().data()),
                         blobs.back().size()});
    }
    return AssetTable(records);
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);
  const AssetRecord* record = resolve_asset(table(), path);
  if (!record) __builtin_trap();  // the entry page answers every unknown path
  AssetResponse r = serve_asset(table(), path, "default-src 'self'");
  bool html = r.content_type.starts_with("text/html");
  bool has_policy = false;
  for (const auto& [name, value] : r.headers) has_policy |= name == "Content-Security-Policy";
  if (html != has_policy) __builtin_trap();
  (void)content_type_for(path, r.body);
  return 0;
}
