#pragma once

namespace vesk {
class Db;
// Creates every table on an empty database; idempotent.
void apply_schema(Db& db);
}  // namespace vesk
