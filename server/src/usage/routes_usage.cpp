#include "audit/audit_log.h"
#include "core/services.h"
#include "http/routes.h"
#include "usage/usage.h"

namespace vesk {

void register_usage_routes(Router& r, Services& s) {
  // The table, or the same table as a CSV file with format=csv.
  r.get("/api/v1/admin/usage", Access::Admin, [&s](Ctx& c) {
    std::string group_name = c.q("group_by").value_or("");
    auto group = group_name.empty() ? std::optional(UsageGroup::Department) : usage_group(group_name);
    if (!group) throw HttpError(400, "group_by must be one of department, user, model, day");
    DayRange range = usage_range(c.q("from"), c.q("to"), s.now());
    json table = usage_table(s, range, *group);
    std::string format = c.q("format").value_or("json");
    if (format == "csv") {
      // A copy of everyone's use leaves the server: it is recorded, with what it covers.
      audit::record(s, c.me(), "admin.usage.export", "Exported usage",
                    {{"from", range.from}, {"to", range.to}, {"group_by", group_name.empty() ? "department" : group_name}});
      c.headers.emplace_back("Content-Disposition", content_disposition("usage-" + range.from + "-" + range.to + ".csv"));
      c.send_bytes(usage_csv(table, *group), "text/csv; charset=utf-8");
      return;
    }
    if (format != "json") throw HttpError(400, "format must be json or csv");
    c.send(table);
  });
  r.get("/api/v1/admin/usage/summary", Access::Admin, [&s](Ctx& c) { c.send(usage_per_day(s, s.now())); });
}

}  // namespace vesk
