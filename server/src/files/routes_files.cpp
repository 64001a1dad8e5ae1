/*
 * Takes attachment uploads, sends stored items back as downloads, and lists or zips what the
 * signed-in user has in one conversation. Download handlers call load_item, which checks access
 * and reads the bytes, then send_download, which sets the headers. The list and the archive both
 * start from chat_assets, so they cover the same items. The handlers capture the Services object
 * by reference, so it must outlive the router.
 */
#include <set>

#include "chat/conversations.h"
#include "files/office.h"
#include "files/preview.h"
#include "core/records.h"
#include "http/routes.h"
#include "core/services.h"
#include "files/store.h"

namespace vesk {
namespace {

void send_download(Ctx& c, const StoredItem& item) {
  c.headers.emplace_back("Content-Disposition", content_disposition(item.filename));
  // Uploaders choose the bytes and often the type, so browsers are told not to guess another type,
  // such as HTML, from the content.
  c.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // Downloads are never rendered by the server's origin.
  c.headers.emplace_back("Content-Security-Policy", "default-src 'none'; sandbox");
  c.send_bytes(item.bytes, item.mime);
}

// Does no check of the conversation itself: both queries filter by conversation and owner, so a
// foreign id just yields an empty list. Callers run require_conversation first.
json chat_assets(Services& s, const User& u, const std::string& conv_id) {
  // Starts as an array so that a conversation without items is sent as [] and not as null.
  json items = json::array();
  auto files = s.db.query("SELECT id, source, filename, mime, size_bytes, created_at, message_id, title FROM stored_files "
                          "WHERE conversation_id = ? AND owner_id = ? AND source IN ('attachments', 'files') "
                          "ORDER BY created_at, id", {conv_id, u.id});
  for (const auto& f : files) {
    // The stored source is plural and serves load_item and the URLs, while "kind" is the singular
    // word for clients. The archive handler reads both.
    std::string source = f["source"];
    items.push_back({{"kind", source == "attachments" ? "attachment" : "file"},
                     {"id", f["id"]},
                     {"title", f["title"].is_string() ? f["title"] : f["filename"]},
                     {"filename", f["filename"]},
                     {"mime", f["mime"]},
                     {"size_bytes", f["size_bytes"]},
                     {"created_at", f["created_at"]},
                     {"message_id", f["message_id"]},
                     {"view", {{"source", source}, {"id", f["id"]}}},
                     {"download_url", download_url(source, f["id"])}});
  }
  // Artifacts follow all stored files; the two groups are each in time order but are not merged by
  // time.
  for (const auto& a : s.db.query("SELECT * FROM artifacts WHERE conversation_id = ? AND owner_id = ? ORDER BY created_at, id",
                                  {conv_id, u.id})) {
    items.push_back({{"kind", "artifact"},
                     {"id", a["id"]},
                     {"title", a["title"]},
                     {"filename", artifact_filename(a)},
                     {"mime", artifact_mime(a["kind"])},
                     {"size_bytes", a["content"].get<std::string>().size()},
                     {"created_at", a["created_at"]},
                     {"message_id", a["message_id"]},
                     {"view", {{"source", "artifacts"}, {"id", a["id"]}}},
                     {"download_url", download_url("artifacts", a["id"])}});
  }
  return items;
}

// A stored file name as one harmless archive entry name: no folders, no parent or current-folder
// names, no control characters, so unpacking the archive writes only inside its own folders.
std::string archive_entry_name(const std::string& filename) {
  std::string name;
  // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up could be negative, fail
  // the 0x20 test and vanish from names.
  for (unsigned char ch : filename) {
    if (ch == '/' || ch == '\\') name.clear();  // keep the last path segment only
    else if (ch >= 0x20 && ch != 0x7f) name += static_cast<char>(ch);
  }
  // "docs/" ends in a separator, so its name was cleared and becomes "file"; "../a\b.txt" has
  // become "b.txt" and is kept.
  if (name.find_first_not_of(". ") == std::string::npos) name = "file";  // "", ".", "..", blanks
  return name;
}

}  // namespace

void register_file_routes(Router& r, Services& s) {
  r.post("/api/v1/attachments", Access::SignedIn, [&s](Ctx& c) {
    auto file = c.file("file");
    if (!file) throw HttpError::validation("file", "Field required");
    // The server-wide body limit in app.cpp is at least 1 MB higher, so this is where the upload
    // limit itself is applied. The shift turns bytes into MB: 26214400 >> 20 is 25.
    if (file->content.size() > s.cfg.max_upload_bytes)
      throw HttpError(413, "The file is larger than the " + std::to_string(s.cfg.max_upload_bytes >> 20) + " MB limit");
    std::string name = file->filename;
    // Some clients send a whole path, with either separator: "C:\docs\plan.pdf" is stored as
    // "plan.pdf".
    auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.empty()) name = "attachment";
    std::string mime = file->content_type;
    // A missing or generic type says nothing about the content, so the file name decides instead.
    if (mime.empty() || mime == "application/octet-stream") mime = mime_for_filename(name);
    // No conversation is set here, so chat_assets does not list the upload until its row gets a
    // conversation_id.
    NewFile nf{"attachments", name, mime, file->content, c.me().id};
    std::string id = store_file(s, nf);
    c.send({{"id", id}, {"filename", name}, {"mime", mime}, {"size_bytes", file->content.size()}, {"created_at", s.now_iso()}}, 201);
  });

  // Each download route fixes the source, so an attachment's id asked for here is answered with
  // 404.
  r.get("/api/v1/files/([^/]+)/download", Access::SignedIn,
        [&s](Ctx& c) { send_download(c, load_item(s, c.me(), "files", c.params[0])); });
  r.get("/api/v1/attachments/([^/]+)/download", Access::SignedIn,
        [&s](Ctx& c) { send_download(c, load_item(s, c.me(), "attachments", c.params[0])); });
  r.get("/api/v1/kb/documents/([^/]+)/download", Access::SignedIn,
        [&s](Ctx& c) { send_download(c, load_item(s, c.me(), "documents", c.params[0])); });
  r.get("/api/v1/projects/([^/]+)/files/([^/]+)/download", Access::SignedIn, [&s](Ctx& c) {
    require_project(s, c.me(), c.params[0]);
    send_download(c, load_item(s, c.me(), "project-files", c.params[1]));
  });

  r.get("/api/v1/chats/([^/]+)/assets", Access::SignedIn, [&s](Ctx& c) {
    require_conversation(s, c.me(), c.params[0]);
    c.send({{"items", chat_assets(s, c.me(), c.params[0])}});
  });

  r.get("/api/v1/chats/([^/]+)/assets/archive", Access::SignedIn, [&s](Ctx& c) {
    require_conversation(s, c.me(), c.params[0]);
    std::vector<ZipEntry> entries;
    // Holds names with their folder, so the same file name under uploaded/ and generated/ does not
    // clash.
    std::set<std::string> used;
    for (const auto& a : chat_assets(s, c.me(), c.params[0])) {
      std::string kind = a["kind"];
      std::string folder = kind == "attachment" ? "uploaded/" : kind == "file" ? "generated/" : "artifacts/";
      // Bytes are loaded per item and kept until the zip is written. If an item disappears after
      // the listing, load_item throws and the whole request fails.
      StoredItem item = load_item(s, c.me(), a["view"]["source"], a["id"]);
      std::string base = archive_entry_name(item.filename);
      std::string name = folder + base;
      // Each try starts again from base, so suffixes never pile up: a second "report.pdf" becomes
      // "report (2).pdf" and a third "report (3).pdf". Without a dot the number goes at the end.
      for (int n = 2; used.count(name); ++n) {
        auto dot = base.rfind('.');
        name = folder + base.substr(0, dot) + " (" + std::to_string(n) + ")" + (dot == std::string::npos ? "" : base.substr(dot));
      }
      used.insert(name);
      entries.push_back({name, item.bytes});
    }
    c.headers.emplace_back("Content-Disposition", content_disposition("chat-data.zip"));
    c.send_bytes(zip_write(entries), "application/zip");
  });
}

}  // namespace vesk
