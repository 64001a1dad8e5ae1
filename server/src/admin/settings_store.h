#pragma once
#include <string>

#include "http/http_types.h"

namespace vesk {

struct Services;

// The one record of global settings. Values are kept per key in the `settings` table as JSON text;
// keys never written read as their defaults. Secrets are sealed and never leave through the record.

// The record administrators read: every editable key except the three secrets, the `_set` flags of
// those secrets and the host's code execution isolation.
json settings_record(Services& s);
// Applies the editable keys present in `changes` (others are ignored) after checking every one of them;
// a bad value refuses the whole change with 422 and writes nothing.
void save_settings(Services& s, const json& changes);
// The current value of one editable key (a secret comes back opened; null when not set).
json setting(Services& s, const std::string& key);
std::string setting_text(Services& s, const std::string& key);
int64_t setting_number(Services& s, const std::string& key);
// Settings are kept in memory once read; whatever writes the table other than save_settings (an upgrade, a
// test setting up old data) calls this afterwards.
void forget_stored_settings(Services& s);
// The isolation this host offers for code the python_run tool would run ("full" or "none").
std::string code_execution_sandbox(Services& s);

}  // namespace vesk
