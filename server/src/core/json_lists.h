#pragma once
#include <string>

#include "core/db.h"

namespace vesk {

// Takes `value` out of a column that holds a JSON array of ids, in every row that names it: what a
// deleted record leaves behind in the lists that granted or referred to it. `table` and `column`
// are names from the code, never from a request.
inline void remove_from_id_lists(Db& db, const char* table, const char* column, const std::string& value) {
  const std::string t = table, c = column;
  db.exec("UPDATE " + t + " SET " + c + " = (SELECT json_group_array(value) FROM json_each(" + t + "." + c +
              ") WHERE value <> ?) WHERE EXISTS (SELECT 1 FROM json_each(" + t + "." + c + ") WHERE value = ?)",
          {value, value});
}

}  // namespace vesk
