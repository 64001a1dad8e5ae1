/*
 * Answers requests for the embedded interface out of a table of Brotli-compressed records.
 * serve_asset drives the rest: it resolves the request path to a record, decompresses that record,
 * picks a content type and adds the headers. The table holds pointers into the record array, so
 * that array must outlive it. Nothing is cached here, so each request decompresses its record
 * again.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <stdexcept>

namespace brivan {

AssetTable::AssetTable(std::span<const AssetRecord> records) {
  // emplace keeps the first record when two share a path; later duplicates are ignored.
  for (const auto& r : records) by_path_.emplace(r.path, &r);
}

const AssetRecord* AssetTable::find(std::string_view path) const {
  auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : it->second;
}

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Table keys are absolute, so a missing leading slash is added. For example "/" is emptied and
// becomes "/index.html", while "docs/" becomes "/docs", which can still match "/docs.html".
std::string normalise(std::string_view p) {
  std::string path(p);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

}  // namespace

const AssetRecord* resolve_asset(const AssetTable& table, std::string_view request_path) {
  const std::string path = normalise(request_path);
  // An exact match wins over the derived names. Because the entry page comes last, an unknown path
  // still yields a record, and null is returned only if the table has no "/index.html".
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    if (const AssetRecord* r = table.find(candidate)) return r;
  }
  return nullptr;
}

std::string content_type_for(std::string_view path, std::string_view body) {
  static const std::pair<std::string_view, std::string_view> kByExtension[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
      {".txt", "text/plain"},
      {".bcmap", "application/octet-stream"},
  };
  for (const auto& [ext, type] : kByExtension) {
    // The dot is part of each suffix, so "a.mjs" does not match ".js" and the order of the rows
    // does not matter. The comparison is case-sensitive.
    if (ends_with(path, ext)) return std::string(type);
  }
  // Unknown extension: sniff the few formats the interface ships.
  auto starts = [&](std::string_view magic) { return body.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG")) return "image/png";
  if (starts("wOF2")) return "font/woff2";
  if (starts("<svg") || starts("<?xml")) return "image/svg+xml";
  if (starts("<!doctype html") || starts("<!DOCTYPE html") || starts("<html")) return "text/html";
  if (starts("%PDF")) return "application/pdf";
  return "application/octet-stream";
}

std::string decompress(const AssetRecord& record) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) throw std::runtime_error("brotli: out of memory");
  std::string out;
  const uint8_t* next_in = record.data;
  size_t avail_in = record.size;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  char buffer[64 * 1024];
  // The whole input is supplied up front, so a request for more input means the data is truncated;
  // it ends the loop and is reported as corrupt below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = reinterpret_cast<uint8_t*>(buffer);
    size_t avail_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // avail_out is the space left unused: with 1000 of the 65536 bytes still free, 64536 are
    // appended.
    out.append(buffer, sizeof buffer - avail_out);
  }
  // Released before the result is checked, so the corrupt case does not leak the decoder.
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) throw std::runtime_error(std::string("corrupt asset ") + record.path);
  return out;
}

AssetResponse serve_asset(const AssetTable& table, std::string_view request_path, const std::string& csp) {
  AssetResponse response;
  const AssetRecord* record = resolve_asset(table, request_path);
  if (!record) {
    response.status = 404;
    response.content_type = "text/plain";
    response.body = "not found";
    return response;
  }
  // The type and cache rule follow the record that answered, not the requested path. A missing
  // "/assets/old.js" that falls back to "/index.html" is therefore sent as HTML with "no-cache".
  response.path = record->path;
  response.body = decompress(*record);
  response.content_type = content_type_for(response.path, response.body);
  if (response.content_type == "text/html") {
    response.headers.emplace_back("Content-Security-Policy", csp);
  }
  // Names under /assets/ carry a content hash; everything else may change with a new build.
  response.headers.emplace_back("Cache-Control", response.path.starts_with("/assets/") ? "max-age=31536000, immutable"
                                                                                       : "no-cache");
  return response;
}

}  // namespace brivan
