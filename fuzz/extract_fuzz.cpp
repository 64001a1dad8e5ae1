// Uploaded documents: any bytes under a name of every readable kind, through the text extraction that
// ingestion runs and the preview the viewer asks for. Both must give text or a reason, never crash, and
// stay within their inflate and cell budgets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/preview.h"
#include "ingest/extract.h"

using namespace vesk;

namespace {
// The first byte picks the name, so one corpus reaches every reader (and content sniffing for "upload").
const char* const kNames[] = {"a.docx", "a.xlsx", "a.pptx", "a.pdf",  "a.html", "a.csv",
                              "a.json", "a.md",   "a.txt",  "upload", "a.py",   "a.xml"};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string name = kNames[data[0] % kNameCount];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Extraction got = extract_text(name, bytes);
  if (got.outcome != Extraction::Outcome::Text && got.reason.empty()) __builtin_trap();

  StoredItem item;
  item.source = "fuzz";
  item.id = "f1";
  item.filename = name;
  item.mime = mime_for_filename(name);
  item.title = name;
  item.bytes = bytes;
  item.download_url = "/files/f1";
  const json preview = build_preview(item);  // an exception escaping here is a fault too
  (void)preview.dump(-1, ' ', false, json::error_handler_t::replace);
  return 0;
}
