/*
 * Keeps skills as rows of the `skills` table and moves them between that table, the admin JSON and
 * SKILL.md packages. An admin body passes through `read_form` into a `Form`; a package skill
 * passes through `settle`, then `insert_doc` or `overwrite_doc`. On the way out, `admin_record`
 * shapes a row for the API and `doc_of` shapes it for `write_skill_md`. The database is the only
 * shared state, and `make_sole_default` follows the writes that mark a skill as default.
 * `install_builtins` has to run before `reset`, because it fills the `skill_factory` rows that
 * `reset` copies from.
 */
#include "core/json_lists.h"
#include "skills/skill_store.h"

#include <algorithm>

#include "auth/grants.h"
#include "catalog/catalog_data.h"
#include "core/crypto.h"
#include "core/records.h"
#include "core/services.h"
#include "files/office.h"
#include "http/fields.h"

namespace vesk::skills {
namespace {

// Both ways in use these limits: `read_form` hands them to the field reader, and `settle` applies
// them to imported documents, where a long description is cut but a long name, about text or
// instructions refuses that skill.
constexpr size_t kMaxName = 200, kMaxDescription = 1000, kMaxAbout = 50000, kMaxPrompt = 200000;

// Maps column names to API names (`instructions` goes out as `system_prompt`), parses the two list
// columns from their stored JSON and turns the integer switches into booleans. Create, update and
// list all answer with this shape.
json admin_record(const json& row) {
  return {{"id", row["id"]},
          {"slug", row["slug"]},
          {"name", row["name"]},
          {"description", row["description"]},
          {"icon", row["icon"].is_null() ? json("Sparkles") : row["icon"]},
          {"system_prompt", row["instructions"]},
          {"about", row["about"]},
          {"tool_names", parse_json_column(row["tool_names"], json::array())},
          {"kb_ids", parse_json_column(row["kb_ids"], json::array())},
          {"default_model", row["default_model"]},
          {"is_default", row["is_default"] != 0},
          {"enabled", row["enabled"] != 0},
          {"source", row["source"]},
          {"builtin_key", row["builtin_key"]}};
}

// Doubles as the existence check: callers run it before they write, so an unknown id ends in a 404
// with nothing changed.
json row_of(Services& s, const std::string& id) {
  auto row = s.db.one("SELECT * FROM skills WHERE id = ?", {id});
  if (!row) throw HttpError(404, "Skill not found");
  return *row;
}

// The statement must select a column called `id`, as that is the one read from each row.
std::vector<std::string> ids_of(Services& s, const char* sql) {
  std::vector<std::string> out;
  for (const auto& row : s.db.query(sql)) out.push_back(row["id"]);
  return out;
}

// Only one skill is preselected: choosing a new default takes the mark off the others.
void make_sole_default(Services& s, const std::string& id) {
  // Touches only the other rows, so the caller must have set the mark on `id` itself. When a
  // package holds several defaults, each one clears those before it and the last imported keeps
  // the mark.
  s.db.exec("UPDATE skills SET is_default = 0 WHERE id <> ?", {id});
}

int next_position(Services& s) {
  // MAX over an empty table is NULL, which COALESCE turns into -1, so the first skill gets 0; with
  // 4 as the highest position the next gets 5. Gaps left by deleted skills are not filled.
  return static_cast<int>((*s.db.one("SELECT COALESCE(MAX(position), -1) + 1 AS n FROM skills"))["n"].get<int64_t>());
}

bool slug_taken(Services& s, const std::string& slug) {
  return s.db.one("SELECT id FROM skills WHERE slug = ?", {slug}).has_value();
}

// `base`, or `base-2`, `base-3`… whichever is free.
std::string free_slug(Services& s, const std::string& base) {
  if (!slug_taken(s, base)) return base;
  // Counting starts at 2 because the bare name is the first: with `writer` and `writer-2` taken,
  // the result is `writer-3`. The answer holds only until the next insert, so each new row must be
  // written before another slug is asked for.
  for (int n = 2;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!slug_taken(s, candidate)) return candidate;
  }
}

// An admin body after checking. The lists are JSON arrays without duplicates, and `default_model`
// is JSON null when no model was chosen.
struct Form {
  std::string name, description, icon, system_prompt, about;
  json tool_names, kb_ids, default_model;
  bool is_default = false, enabled = true;
};

// Optional texts that are left out become empty and the switches take their defaults. Since
// `update` writes the whole form, a body without a description blanks the stored one instead of
// keeping it.
Form read_form(Services& s, const json& body) {
  BodyFields f(body);
  Form out;
  out.name = f.text("name", {.max_length = kMaxName});
  out.description = f.optional_text("description", {.allow_blank = true, .max_length = kMaxDescription}).value_or("");
  out.icon = f.optional_text("icon", {.allow_blank = true, .max_length = 64}).value_or("");
  if (out.icon.empty()) out.icon = "Sparkles";
  out.system_prompt = f.optional_text("system_prompt", {.allow_blank = true, .max_length = kMaxPrompt}).value_or("");
  out.about = f.optional_text("about", {.allow_blank = true, .max_length = kMaxAbout}).value_or("");
  // Keeps the order given and the first of any duplicates, so [a, b, a] is stored as [a, b]. An
  // unknown value is refused here, whereas an import drops it with a warning.
  auto checked = [&](const std::string& field, const std::vector<std::string>& known) {
    json list = json::array();
    for (const auto& v : f.text_list(field, 200)) {
      if (std::find(known.begin(), known.end(), v) == known.end()) f.refuse(field, "Value error, unknown value " + v, v);
      if (std::find(list.begin(), list.end(), json(v)) == list.end()) list.push_back(v);
    }
    return list;
  };
  out.tool_names = checked("tool_names", grantable_tools());
  // The known ids are read afresh for each request, so a knowledge base that has just been added
  // is accepted.
  out.kb_ids = checked("kb_ids", ids_of(s, "SELECT id FROM kbs"));
  auto model = f.optional_text("default_model", {.allow_blank = true, .max_length = 200});
  // A missing model and a blank one both become null.
  out.default_model = model && !model->empty() ? json(*model) : json(nullptr);
  out.is_default = f.flag("is_default", false);
  out.enabled = f.flag("enabled", true);
  return out;
}

// Fills in the workspace's own fields too, whatever the export mode; leaving them out of a
// portable file is up to `write_skill_md`, which is given the mode.
SkillDoc doc_of(const json& row) {
  SkillDoc d;
  d.name = row["name"];
  if (row["slug"].is_string()) d.slug = row["slug"].get<std::string>();
  d.description = row["description"].get<std::string>();
  d.icon = row["icon"].is_string() ? row["icon"].get<std::string>() : "Sparkles";
  if (row["about"].is_string()) d.about = row["about"].get<std::string>();
  d.tools = parse_json_column(row["tool_names"], json::array()).get<std::vector<std::string>>();
  d.kb_ids = parse_json_column(row["kb_ids"], json::array()).get<std::vector<std::string>>();
  // Set even when the column is null, so that "no model of its own" counts as a stated value and
  // not as an absent field.
  d.has_default_model = true;
  if (row["default_model"].is_string()) d.default_model = row["default_model"].get<std::string>();
  d.is_default = row["is_default"] != 0;
  d.enabled = row["enabled"] != 0;
  d.instructions = row["instructions"];
  return d;
}

// What of a package's skill this workspace can take as it is; the rest becomes a warning.
struct Settled {
  SkillDoc doc;
  std::vector<std::string> warnings;
};

// Only reads the database, so `preview` can call it freely, and `import` uses the same function to
// reach the same warnings and refusals.
Settled settle(Services& s, const ParsedSkill& p) {
  // The parser's warnings come first; those found here are added after them.
  Settled out{p.doc, p.warnings};
  SkillDoc& d = out.doc;
  // A list the file leaves out stays unset, and an overwrite then keeps the stored one. A list
  // whose entries are all unknown becomes empty but stays set, so an overwrite does clear the
  // stored tools.
  if (d.tools) {
    std::vector<std::string> known;
    for (const auto& t : *d.tools) {
      const auto& tools = grantable_tools();
      if (std::find(tools.begin(), tools.end(), t) != tools.end()) {
        // A repeated tool is dropped without a warning, as nothing is lost by it.
        if (std::find(known.begin(), known.end(), t) == known.end()) known.push_back(t);
      } else {
        out.warnings.push_back("The tool \"" + t + "\" is unknown here and was left out");
      }
    }
    d.tools = known;
  }
  if (d.kb_ids) {
    std::vector<std::string> kbs = ids_of(s, "SELECT id FROM kbs"), known;
    for (const auto& id : *d.kb_ids) {
      if (std::find(kbs.begin(), kbs.end(), id) != kbs.end()) known.push_back(id);
      else out.warnings.push_back("The knowledge base \"" + id + "\" does not exist here and was left out");
    }
    d.kb_ids = known;
  }
  // Both callers catch this error around a single item, so one oversized skill does not stop the
  // others in the package.
  if (d.name.size() > kMaxName) throw PackageError{422, "The name is longer than " + std::to_string(kMaxName) + " characters"};
  if (d.description && d.description->size() > kMaxDescription) d.description->resize(kMaxDescription);
  if (d.about && d.about->size() > kMaxAbout) throw PackageError{422, "The about text is too long"};
  if (d.instructions.size() > kMaxPrompt) throw PackageError{422, "The instructions are too long"};
  return out;
}

// A skill without a slug never conflicts: it is imported as a new one even when an installed skill
// has the same name.
std::optional<json> installed_with_slug(Services& s, const std::optional<std::string>& slug) {
  if (!slug) return std::nullopt;
  return s.db.one("SELECT * FROM skills WHERE slug = ?", {*slug});
}

// Unset becomes JSON null, which keeps an absent text apart from an empty one.
json opt_text(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// Fields the file leaves out get starting values: empty description, no tools or knowledge bases,
// switched on, not the default. The source is `custom` even if the file was exported from a
// built-in skill. The slug is a separate argument because the one in the document may already be
// taken.
void insert_doc(Services& s, const std::string& id, const SkillDoc& d, const std::string& slug) {
  s.db.exec("INSERT INTO skills (id, name, description, about, icon, slug, source, builtin_key, is_default, tool_names, "
            "instructions, kb_ids, default_model, enabled, position) VALUES (?, ?, ?, ?, ?, ?, 'custom', NULL, ?, ?, ?, ?, ?, ?, ?)",
            {id, d.name, d.description.value_or(""), opt_text(d.about), d.icon.value_or("Sparkles"), slug,
             d.is_default.value_or(false), json(d.tools.value_or(std::vector<std::string>{})),
             d.instructions, json(d.kb_ids.value_or(std::vector<std::string>{})),
             d.has_default_model ? opt_text(d.default_model) : json(nullptr), d.enabled.value_or(true), next_position(s)});
  if (d.is_default.value_or(false)) make_sole_default(s, id);
}

// Replaces what the file carries and keeps the rest (its id, source, place, and the fields a portable
// file leaves out), so role grants and conversations still point at it.
void overwrite_doc(Services& s, const std::string& id, const SkillDoc& d) {
  // The stored row supplies the value for each unset field. Its list columns go back exactly as
  // they were stored, without being parsed.
  json row = row_of(s, id);
  // Name and instructions are replaced every time, as the document has no unset state for them.
  // The slug is not in the statement: it is what matched the file to this row.
  s.db.exec("UPDATE skills SET name = ?, description = ?, about = ?, icon = ?, tool_names = ?, instructions = ?, "
            "kb_ids = ?, default_model = ?, is_default = ?, enabled = ? WHERE id = ?",
            {d.name, d.description ? json(*d.description) : row["description"], d.about ? json(*d.about) : row["about"],
             d.icon ? json(*d.icon) : row["icon"], d.tools ? json(*d.tools) : row["tool_names"], d.instructions,
             d.kb_ids ? json(*d.kb_ids) : row["kb_ids"],
             d.has_default_model ? opt_text(d.default_model) : row["default_model"],
             d.is_default ? json(*d.is_default) : row["is_default"], d.enabled ? json(*d.enabled) : row["enabled"], id});
  if (d.is_default.value_or(false)) make_sole_default(s, id);
}

}  // namespace

// Works in three steps inside one transaction: refresh the factory rows, install what is missing,
// then make sure a default exists. A built-in counts as installed if either its key or its
// `skill-` id is present, so running this at every start adds nothing twice.
void install_builtins(Services& s) {
  s.db.transaction([&] {
    // The order of `builtin_skills()` becomes the library order, and also decides which built-in
    // is first in line as the default.
    int position = 0;
    for (const auto& b : builtin_skills()) {
      json tools = b.tools;
      std::string prompt = std::string("You are the ") + b.name + " of the organisation. " + b.description +
                           "\nAnswer in the language of the question, cite the sources you used, and say plainly "
                           "when you do not know.";
      // The conflict clause updates `skill_factory` alone. Edited rows in `skills` keep their text
      // until someone resets them.
      s.db.exec("INSERT INTO skill_factory (builtin_key, name, description, about, icon, tool_names, instructions, position) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(builtin_key) DO UPDATE SET name = excluded.name, "
                "description = excluded.description, about = excluded.about, icon = excluded.icon, "
                "tool_names = excluded.tool_names, instructions = excluded.instructions, position = excluded.position",
                {b.key, b.name, b.description, b.about, b.icon, tools, prompt, position});
      ++position;
    }
    // A fresh database gets every built-in; one that has them keeps the administrators' edits.
    s.db.exec("INSERT INTO skills (id, name, description, about, icon, slug, source, builtin_key, is_default, tool_names, "
              "instructions, position) SELECT 'skill-' || f.builtin_key, f.name, f.description, f.about, f.icon, "
              "f.builtin_key, 'builtin', f.builtin_key, 0, f.tool_names, f.instructions, f.position FROM skill_factory f "
              "WHERE NOT EXISTS (SELECT 1 FROM skills k WHERE k.builtin_key = f.builtin_key) "
              "AND NOT EXISTS (SELECT 1 FROM skills k WHERE k.id = 'skill-' || f.builtin_key)");
    // With no default chosen yet, the first built-in is the one preselected.
    if (!s.db.one("SELECT id FROM skills WHERE is_default = 1"))
      s.db.exec("UPDATE skills SET is_default = 1 WHERE id = (SELECT id FROM skills WHERE source = 'builtin' "
                "ORDER BY position LIMIT 1)");
  });
}

json list(Services& s) {
  json items = json::array();
  // Positions can be equal, for example between a built-in and a custom skill, and the name then
  // settles the order.
  for (const auto& row : s.db.query("SELECT * FROM skills ORDER BY position, name")) items.push_back(admin_record(row));
  return {{"items", items}};
}

json create(Services& s, const json& body) {
  // The body is checked before the transaction opens, so a refused form writes nothing.
  Form f = read_form(s, body);
  std::string id = new_id("skill");
  s.db.transaction([&] {
    std::string base = slugify(f.name);
    // A name with no usable letters or digits gives an empty slug, and the new id stands in for
    // it.
    std::string slug = free_slug(s, base.empty() ? id : base);
    s.db.exec("INSERT INTO skills (id, name, description, about, icon, slug, source, builtin_key, is_default, tool_names, "
              "instructions, kb_ids, default_model, enabled, position) VALUES (?, ?, ?, ?, ?, ?, 'custom', NULL, ?, ?, ?, ?, ?, ?, ?)",
              {id, f.name, f.description, f.about, f.icon, slug, f.is_default, f.tool_names, f.system_prompt, f.kb_ids,
               f.default_model, f.enabled, next_position(s)});
    if (f.is_default) make_sole_default(s, id);
  });
  // Reads the row back, so the answer shows what was stored, including the slug and position
  // chosen here.
  return admin_record(row_of(s, id));
}

json update(Services& s, const std::string& id, const json& body) {
  // The row itself is not needed; the call makes an unknown id a 404 before the body is looked at.
  row_of(s, id);
  Form f = read_form(s, body);
  s.db.transaction([&] {
    // Slug, source and position stay as they are. A renamed skill therefore keeps its slug, and a
    // package exported earlier still matches it on import.
    s.db.exec("UPDATE skills SET name = ?, description = ?, about = ?, icon = ?, instructions = ?, tool_names = ?, "
              "kb_ids = ?, default_model = ?, is_default = ?, enabled = ? WHERE id = ?",
              {f.name, f.description, f.about, f.icon, f.system_prompt, f.tool_names, f.kb_ids, f.default_model,
               f.is_default, f.enabled, id});
    if (f.is_default) make_sole_default(s, id);
  });
  return admin_record(row_of(s, id));
}

void remove(Services& s, const std::string& id) {
  json row = row_of(s, id);
  if (row["source"] == "builtin")
    throw HttpError(409, "Built-in skills cannot be deleted. Turn one off, or reset it to its factory definition.");
  // The row and the roles' references to it go together, so a failure halfway cannot leave roles
  // naming a deleted skill.
  s.db.transaction([&] {
    s.db.exec("DELETE FROM skills WHERE id = ?", {id});
    // Roles stop naming it; conversations keep their history (their skill id simply no longer resolves).
    remove_from_id_lists(s.db, "roles", "skill_ids", id);
  });
}

void reset(Services& s, const std::string& id) {
  json row = row_of(s, id);
  if (row["source"] != "builtin" || !row["builtin_key"].is_string())
    throw HttpError(409, "Only built-in skills have a factory definition");
  auto factory = s.db.one("SELECT * FROM skill_factory WHERE builtin_key = ?", {row["builtin_key"]});
  if (!factory) throw HttpError(409, "This build no longer ships that skill");
  // The slug, switches, knowledge bases, default model and position are not written, so a skill
  // that was turned off stays off after a reset.
  s.db.exec("UPDATE skills SET name = ?, description = ?, about = ?, icon = ?, tool_names = ?, instructions = ? "
            "WHERE id = ?",
            {(*factory)["name"], (*factory)["description"], (*factory)["about"], (*factory)["icon"],
             (*factory)["tool_names"], (*factory)["instructions"], id});
}

// Writes nothing. A conflict is reported only against installed skills, not between two items of
// the same package.
json preview(Services& s, const Package& package) {
  json items = json::array(), errors = json::array();
  for (const auto& item : package.items) {
    try {
      Settled st = settle(s, item.skill);
      const SkillDoc& d = st.doc;
      auto installed = installed_with_slug(s, d.slug);
      items.push_back({{"filename", item.filename},
                       {"skill", {{"name", d.name},
                                  {"slug", opt_text(d.slug)},
                                  {"description", d.description.value_or("")},
                                  {"icon", d.icon.value_or("Sparkles")},
                                  {"tool_names", d.tools.value_or(std::vector<std::string>{})},
                                  {"body_chars", utf8_length(d.instructions)}}},
                       {"warnings", st.warnings},
                       {"conflict", installed ? json{{"id", (*installed)["id"]}, {"name", (*installed)["name"]}} : json(nullptr)}});
    } catch (const PackageError& e) {
      errors.push_back({{"filename", item.filename}, {"message", e.message}});
    }
  }
  // Files the reader could not parse are listed after the skills that `settle` refused.
  for (const auto& e : package.errors) errors.push_back({{"filename", e.filename}, {"message", e.message}});
  return {{"items", items}, {"errors", errors}};
}

json import(Services& s, const Package& package, OnConflict mode) {
  // Everything is settled before the transaction starts, so a package with no usable skill is
  // refused before any write.
  std::vector<Settled> settled;
  for (const auto& item : package.items) {
    try {
      settled.push_back(settle(s, item.skill));
    } catch (const PackageError&) {
      // Listed by the preview; the readable skills still import.
    }
  }
  if (settled.empty()) {
    std::string why = package.errors.empty() ? "" : ": " + package.errors.front().filename + " — " + package.errors.front().message;
    throw HttpError(422, "No skill could be read from this file" + why);
  }
  json created = json::array(), updated = json::array(), skipped = json::array();
  s.db.transaction([&] {
    for (auto& st : settled) {
      SkillDoc& d = st.doc;
      // Looked up inside the loop, so it also finds a skill inserted a moment ago from the same
      // package; a second item with that slug is handled as a conflict too.
      auto installed = installed_with_slug(s, d.slug);
      // Skips just this skill; the rest of the package is still imported. A match implies that the
      // document has a slug, so reading it here is valid.
      if (installed && mode == OnConflict::Fail) {
        skipped.push_back(*d.slug);
      } else if (installed && mode == OnConflict::Overwrite) {
        overwrite_doc(s, (*installed)["id"], d);
        updated.push_back((*installed)["id"]);
      } else {
        // Reached when nothing matches, in any mode, or when a match is to be kept beside the new
        // skill.
        std::string id = new_id("skill");
        std::string base = d.slug ? *d.slug : slugify(d.name);
        if (base.empty()) base = id;
        // With `writer` installed, the copy gets `writer-copy`, or `writer-copy-2` if that is
        // taken as well, and its name gains " (copy)" so that people can tell the two apart.
        std::string slug = installed ? free_slug(s, base + "-copy") : free_slug(s, base);
        if (installed) d.name += " (copy)";
        insert_doc(s, id, d, slug);
        created.push_back(id);
      }
    }
  });
  return {{"created", created}, {"updated", updated}, {"skipped", skipped}};
}

std::string export_one(Services& s, const std::string& id, ExportMode mode, std::string& filename) {
  json row = row_of(s, id);
  // `filename` is an output: the slug, or the id when the slug is null or empty, followed by
  // `.md`.
  filename = (row["slug"].is_string() && !row["slug"].get<std::string>().empty() ? row["slug"].get<std::string>() : id) + ".md";
  return write_skill_md(doc_of(row), mode);
}

std::string export_many(Services& s, const std::vector<std::string>& ids, ExportMode mode) {
  std::vector<ZipEntry> entries;
  std::vector<std::string> folders;
  for (const auto& id : ids) {
    // One unknown id ends the whole export with a 404, before any archive is built.
    json row = row_of(s, id);
    // The folder name must be a valid slug; otherwise it is made from the id, with `skill` as the
    // last resort.
    std::string folder = row["slug"].is_string() && valid_slug(row["slug"]) ? row["slug"].get<std::string>() : slugify(id);
    if (folder.empty()) folder = "skill";
    // Two skills never share a folder, or the second would hide the first on import.
    std::string unique = folder;
    // Each try is compared with all the folders used so far: a second `writer` goes into
    // `writer-2`, a third into `writer-3`.
    for (int n = 2; std::find(folders.begin(), folders.end(), unique) != folders.end(); ++n)
      unique = folder + "-" + std::to_string(n);
    folders.push_back(unique);
    entries.push_back({unique + "/SKILL.md", write_skill_md(doc_of(row), mode)});
  }
  return zip_write(entries);
}

}  // namespace vesk::skills
