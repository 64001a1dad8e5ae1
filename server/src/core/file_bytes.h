#pragma once
#include <optional>
#include <string>

namespace vesk {

class Db;

// The bytes of a stored file live in a table of their own (see the schema); these are its only readers and writers.
void put_file_bytes(Db& db, const std::string& file_id, const std::string& bytes);
std::optional<std::string> file_bytes(Db& db, const std::string& file_id);

}  // namespace vesk
