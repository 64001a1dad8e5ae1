#pragma once
#include "http/http_types.h"

namespace vesk {

struct Services;

namespace retention {

// {items: [{department_id, conversations_days, attachments_days, audit_pseudonymize_days}]} in saved order.
json policies(Services& s);
// Replaces every policy at once; 422 for a bad row, an unknown department or a department named twice.
json save_policies(Services& s, const json& body);

// One pass over every person's data: conversations and attachments older than their department's policy
// (or the workspace default) are deleted and their audit entries pseudonymised; people under legal hold
// are left untouched. The run and its counts are recorded; 409 while another pass runs.
json run(Services& s);
// What a run would do now, changing nothing and recording no run: {conversations_deleted, attachments_deleted,
// audit_pseudonymized}.
json preview(Services& s);
// The newest runs first: {items: [{id, started_at, status, conversations_deleted, attachments_deleted,
// audit_pseudonymized, error}]}.
json runs(Services& s, int64_t limit);
// Whether a day has passed since the last run, or (before the first) since `since_ms` (the schedule's test).
bool due(Services& s, int64_t since_ms);

}  // namespace retention
}  // namespace vesk
