#pragma once
#include <optional>
#include <string>

#include "http/http_types.h"

namespace vesk {
struct Services;
}

namespace vesk::audit {

// Appends one entry to the audit log: who did it (null for the system), what kind of event, a one-line
// summary without personal names and structured details. Throws when it cannot: call it inside the
// transaction of the change it records.
void record(Services& s, const std::optional<std::string>& user_id, const std::string& kind, const std::string& summary,
            const json& details = json::object());

// Every entry about or by a user, oldest first (for the export of one person's data).
json entries_of(Services& s, const std::string& user_id);

// Replaces the user's identity in their entries with a pseudonym; returns the pseudonym.
std::string pseudonymize(Services& s, const std::string& user_id);

}  // namespace vesk::audit
