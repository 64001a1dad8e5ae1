/*
 * Stores a file's bytes as a blob under the file's id, replacing those already there, and reads
 * them back by the same id.
 */
#include "core/file_bytes.h"

#include "core/db.h"

namespace vesk {

void put_file_bytes(Db& db, const std::string& file_id, const std::string& bytes) {
  db.exec("INSERT INTO file_bytes (file_id, data) VALUES (?, ?) ON CONFLICT (file_id) DO UPDATE SET data = excluded.data",
          {file_id, SqlValue::blob(bytes)});
}

std::optional<std::string> file_bytes(Db& db, const std::string& file_id) {
  return db.bytes("SELECT data FROM file_bytes WHERE file_id = ?", {file_id});
}

}  // namespace vesk
