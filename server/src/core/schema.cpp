/*
 * Brings a database, new or old, to the current layout. apply_schema first adds the kept counts
 * that an older database lacks, then runs the schema script, then moves file bytes out of
 * `stored_files`, and last adds the remaining newer columns. The later steps rely on tables the
 * script makes, and the script relies on the counts added before it, so the order matters. Each
 * change to an existing table is made after a look at the table's columns, so running it all again
 * on a database that is up to date changes no layout.
 */
#include "core/schema.h"

#include "core/db.h"

namespace vesk {

// JSON-valued columns hold JSON text. Stored bytes of every kind (attachments, generated files,
// knowledge documents, project files) live in one table, told apart by `source`, the viewer source name.
static const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS departments (
  id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, instructions TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS roles (
  id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, is_admin INTEGER NOT NULL DEFAULT 0,
  model_ids TEXT NOT NULL DEFAULT '[]', kb_ids TEXT NOT NULL DEFAULT '[]',
  tool_names TEXT NOT NULL DEFAULT '[]', skill_ids TEXT NOT NULL DEFAULT '[]');
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY, username TEXT NOT NULL UNIQUE COLLATE NOCASE, display_name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '', role_id TEXT NOT NULL REFERENCES roles(id),
  department_id TEXT REFERENCES departments(id) ON DELETE SET NULL,
  password_hash TEXT NOT NULL, must_change_password INTEGER NOT NULL DEFAULT 0,
  failed_attempts INTEGER NOT NULL DEFAULT 0, locked_until INTEGER, is_active INTEGER NOT NULL DEFAULT 1,
  legal_hold INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, last_login_at TEXT);
-- The identity at an OpenID Connect provider (issuer and subject) each account signs in as.
CREATE TABLE IF NOT EXISTS external_identities (
  issuer TEXT NOT NULL, subject TEXT NOT NULL, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  PRIMARY KEY (issuer, subject));
CREATE TABLE IF NOT EXISTS tokens (
  token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL, expires_ms INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0,
  last_seen_ms INTEGER);
CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id);
CREATE TABLE IF NOT EXISTS skills (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', about TEXT,
  icon TEXT, slug TEXT, source TEXT NOT NULL DEFAULT 'custom', builtin_key TEXT,
  is_default INTEGER NOT NULL DEFAULT 0, tool_names TEXT NOT NULL DEFAULT '[]',
  instructions TEXT NOT NULL DEFAULT '', kb_ids TEXT NOT NULL DEFAULT '[]', default_model TEXT,
  enabled INTEGER NOT NULL DEFAULT 1, position INTEGER NOT NULL DEFAULT 0);
-- The shipped definition of each built-in skill, refreshed from the build on every start: what a reset
-- brings back after administrators edited the installed copy in `skills`.
CREATE TABLE IF NOT EXISTS skill_factory (
  builtin_key TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL, about TEXT, icon TEXT,
  tool_names TEXT NOT NULL DEFAULT '[]', instructions TEXT NOT NULL DEFAULT '', position INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS kbs (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'ready', department_ids TEXT NOT NULL DEFAULT '[]',
  embedding_model TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL, document_count INTEGER NOT NULL DEFAULT 0,
  chunk_count INTEGER NOT NULL DEFAULT 0, pending_count INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS kb_folders (
  id TEXT PRIMARY KEY, kb_id TEXT NOT NULL REFERENCES kbs(id) ON DELETE CASCADE,
  parent_id TEXT REFERENCES kb_folders(id) ON DELETE CASCADE, name TEXT NOT NULL,
  file_count INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY, owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', instructions TEXT NOT NULL DEFAULT '',
  is_shared INTEGER NOT NULL DEFAULT 0, department_id TEXT REFERENCES departments(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS project_folders (
  id TEXT PRIMARY KEY, project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  parent_id TEXT REFERENCES project_folders(id) ON DELETE CASCADE, name TEXT NOT NULL,
  file_count INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS conversations (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL DEFAULT '', project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
  skill_id TEXT, model TEXT, summary TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
-- A person's conversations newest first, holding what the listing shows, so the listing reads no table row.
CREATE INDEX IF NOT EXISTS conversations_listed ON conversations(user_id, updated_at DESC, id, title, project_id);
DROP INDEX IF EXISTS conversations_user;
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL, role TEXT NOT NULL, content TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL,
  attachments TEXT NOT NULL DEFAULT '[]', tool_calls TEXT NOT NULL DEFAULT '[]',
  sources TEXT NOT NULL DEFAULT '[]', usage TEXT, folded INTEGER NOT NULL DEFAULT 0,
  reasoning TEXT, reasoning_ms INTEGER, skill_id TEXT, skill_name TEXT, model TEXT, endpoint_name TEXT);
CREATE INDEX IF NOT EXISTS messages_conversation ON messages(conversation_id, seq);
CREATE TABLE IF NOT EXISTS stored_files (
  id TEXT PRIMARY KEY, source TEXT NOT NULL, owner_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  conversation_id TEXT REFERENCES conversations(id) ON DELETE SET NULL, message_id TEXT,
  kb_id TEXT REFERENCES kbs(id) ON DELETE CASCADE, project_id TEXT REFERENCES projects(id) ON DELETE CASCADE,
  folder_id TEXT, filename TEXT NOT NULL, mime TEXT NOT NULL, size_bytes INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'ready', error TEXT, skip_reason TEXT, title TEXT, path TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL, chunk_count INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS stored_files_conversation ON stored_files(conversation_id);
-- The bytes of each stored file, apart from the rows that listings, counts and the ingestion queue walk: kept
-- inline, small files filled those rows' pages, so every scan of the table read every file.
CREATE TABLE IF NOT EXISTS file_bytes (
  file_id TEXT PRIMARY KEY REFERENCES stored_files(id) ON DELETE CASCADE, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS artifacts (
  id TEXT PRIMARY KEY, owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  conversation_id TEXT REFERENCES conversations(id) ON DELETE SET NULL, message_id TEXT,
  title TEXT NOT NULL, kind TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, content TEXT NOT NULL,
  visibility TEXT NOT NULL DEFAULT 'private', expires_at TEXT, share_token TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS customizations (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  preferences TEXT NOT NULL DEFAULT '{}', profile TEXT NOT NULL DEFAULT '{}');
-- A folder's files by name as uploads look them up (names compare without case); folder counts come from it alone.
CREATE INDEX IF NOT EXISTS stored_files_kb_name ON stored_files(kb_id, source, folder_id, filename COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS stored_files_project_name ON stored_files(project_id, source, folder_id, filename COLLATE NOCASE);
-- What a base's or project's counts read, so they are summed from the index alone.
CREATE INDEX IF NOT EXISTS stored_files_kb_counts ON stored_files(kb_id, source, status, chunk_count);
CREATE INDEX IF NOT EXISTS stored_files_project_counts ON stored_files(project_id, source, status, chunk_count);
CREATE INDEX IF NOT EXISTS stored_files_pending ON stored_files(status) WHERE status IN ('queued', 'parsing', 'embedding');
-- The ingestion queue in arrival order.
CREATE INDEX IF NOT EXISTS stored_files_queue ON stored_files(status) WHERE status = 'queued';
-- A folder's subfolders by name, as uploads look them up (the id held too, so a look-up reads the index alone).
CREATE INDEX IF NOT EXISTS kb_folders_children ON kb_folders(kb_id, parent_id, name COLLATE NOCASE, id);
CREATE INDEX IF NOT EXISTS project_folders_children ON project_folders(project_id, parent_id, name COLLATE NOCASE, id);
-- The folder list in its order, from the index alone: a tree of ten thousand folders is listed after every batch of
-- an upload, and fetching each folder's row, then sorting thousands of equal names, cost more than the batch.
CREATE INDEX IF NOT EXISTS kb_folders_listing ON kb_folders(kb_id, name, id, parent_id, file_count);
CREATE INDEX IF NOT EXISTS project_folders_listing ON project_folders(project_id, name, id, parent_id, file_count);
DROP INDEX IF EXISTS kb_folders_name;
DROP INDEX IF EXISTS project_folders_name;
DROP INDEX IF EXISTS stored_files_kb;
DROP INDEX IF EXISTS stored_files_project;
DROP INDEX IF EXISTS kb_folders_kb;
DROP INDEX IF EXISTS project_folders_project;
-- Passages of ingested documents and their full-text index (kept in step by the triggers).
CREATE TABLE IF NOT EXISTS chunks (
  id INTEGER PRIMARY KEY, file_id TEXT NOT NULL REFERENCES stored_files(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL, page INTEGER, text TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS chunks_file ON chunks(file_id, seq);
CREATE VIRTUAL TABLE IF NOT EXISTS chunks_fts USING fts5(
  text, content='chunks', content_rowid='id', tokenize='porter unicode61 remove_diacritics 2');
-- Index segments merge eight at a time rather than four: each batch of ingestion writes one, and merging them
-- four at a time rewrote a large base's passages once more for every fourfold growth; searches read no slower.
INSERT INTO chunks_fts(chunks_fts, rank) VALUES ('automerge', 8);
CREATE TRIGGER IF NOT EXISTS chunks_added AFTER INSERT ON chunks BEGIN
  INSERT INTO chunks_fts(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER IF NOT EXISTS chunks_removed AFTER DELETE ON chunks BEGIN
  INSERT INTO chunks_fts(chunks_fts, rowid, text) VALUES ('delete', old.id, old.text);
END;
-- Each folder's number of files directly inside it, kept by the files themselves: an upload's refresh reads the
-- folder list after every batch, and counting a large tree's files then cost more than the batch.
CREATE TRIGGER IF NOT EXISTS stored_files_filed AFTER INSERT ON stored_files WHEN new.folder_id IS NOT NULL BEGIN
  UPDATE kb_folders SET file_count = file_count + 1 WHERE id = new.folder_id AND new.source = 'documents';
  UPDATE project_folders SET file_count = file_count + 1 WHERE id = new.folder_id AND new.source = 'project-files';
END;
CREATE TRIGGER IF NOT EXISTS stored_files_unfiled AFTER DELETE ON stored_files WHEN old.folder_id IS NOT NULL BEGIN
  UPDATE kb_folders SET file_count = file_count - 1 WHERE id = old.folder_id AND old.source = 'documents';
  UPDATE project_folders SET file_count = file_count - 1 WHERE id = old.folder_id AND old.source = 'project-files';
END;
CREATE TRIGGER IF NOT EXISTS stored_files_refiled AFTER UPDATE OF folder_id, source ON stored_files
WHEN old.folder_id IS NOT new.folder_id OR old.source IS NOT new.source BEGIN
  UPDATE kb_folders SET file_count = file_count - 1 WHERE id = old.folder_id AND old.source = 'documents';
  UPDATE project_folders SET file_count = file_count - 1 WHERE id = old.folder_id AND old.source = 'project-files';
  UPDATE kb_folders SET file_count = file_count + 1 WHERE id = new.folder_id AND new.source = 'documents';
  UPDATE project_folders SET file_count = file_count + 1 WHERE id = new.folder_id AND new.source = 'project-files';
END;
-- Each file's number of passages, kept by the passages themselves, so counting a base's passages reads no passage.
CREATE TRIGGER IF NOT EXISTS chunks_counted AFTER INSERT ON chunks BEGIN
  UPDATE stored_files SET chunk_count = chunk_count + 1 WHERE id = new.file_id;
END;
CREATE TRIGGER IF NOT EXISTS chunks_uncounted AFTER DELETE ON chunks BEGIN
  UPDATE stored_files SET chunk_count = chunk_count - 1 WHERE id = old.file_id;
END;
-- Each base's numbers of documents, of their passages and of documents on their way, kept by the documents: the
-- base list is read after every batch of an upload, and counting a large base's documents then cost more than the
-- batch. One statement serves a change within a base and a move between bases alike.
CREATE TRIGGER IF NOT EXISTS stored_files_kb_added AFTER INSERT ON stored_files WHEN new.source = 'documents' BEGIN
  UPDATE kbs SET document_count = document_count + 1, chunk_count = chunk_count + new.chunk_count,
    pending_count = pending_count + (new.status IN ('queued', 'parsing', 'embedding')) WHERE id = new.kb_id;
END;
CREATE TRIGGER IF NOT EXISTS stored_files_kb_removed AFTER DELETE ON stored_files WHEN old.source = 'documents' BEGIN
  UPDATE kbs SET document_count = document_count - 1, chunk_count = chunk_count - old.chunk_count,
    pending_count = pending_count - (old.status IN ('queued', 'parsing', 'embedding')) WHERE id = old.kb_id;
END;
CREATE TRIGGER IF NOT EXISTS stored_files_kb_changed AFTER UPDATE OF source, kb_id, status, chunk_count ON stored_files
WHEN old.source = 'documents' OR new.source = 'documents' BEGIN
  UPDATE kbs SET
    document_count = document_count + (new.source = 'documents' AND id IS new.kb_id) - (old.source = 'documents' AND id IS old.kb_id),
    chunk_count = chunk_count + CASE WHEN new.source = 'documents' AND id IS new.kb_id THEN new.chunk_count ELSE 0 END
                              - CASE WHEN old.source = 'documents' AND id IS old.kb_id THEN old.chunk_count ELSE 0 END,
    pending_count = pending_count
      + (new.source = 'documents' AND id IS new.kb_id AND new.status IN ('queued', 'parsing', 'embedding'))
      - (old.source = 'documents' AND id IS old.kb_id AND old.status IN ('queued', 'parsing', 'embedding'))
  WHERE id IN (old.kb_id, new.kb_id);
END;
CREATE TABLE IF NOT EXISTS shortcuts (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  command TEXT NOT NULL, text TEXT NOT NULL, mode TEXT NOT NULL, created_at TEXT NOT NULL,
  UNIQUE (user_id, command));
-- `self_hosted`: the endpoint is this server's own OpenAI-compatible interface (the scripted demo model),
-- so its address follows the address the server listens on at each start.
CREATE TABLE IF NOT EXISTS endpoints (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, base_url TEXT NOT NULL, api_key_sealed TEXT,
  enabled INTEGER NOT NULL DEFAULT 1, weight REAL NOT NULL DEFAULT 1, request_overrides TEXT,
  healthy INTEGER, last_checked_at TEXT, last_error TEXT, created_at TEXT NOT NULL,
  self_hosted INTEGER NOT NULL DEFAULT 0);
-- `name`: the display name the endpoint gives the model, if any. `answers`: whether the model answered
-- the last probe's questions (0: only with server errors); null when it was not asked.
CREATE TABLE IF NOT EXISTS endpoint_models (
  endpoint_id TEXT NOT NULL REFERENCES endpoints(id) ON DELETE CASCADE, model_id TEXT NOT NULL,
  aliases TEXT NOT NULL DEFAULT '[]', context_length INTEGER, tool_mode TEXT, supports_vision INTEGER,
  position INTEGER NOT NULL DEFAULT 0, name TEXT, answers INTEGER, PRIMARY KEY (endpoint_id, model_id));
-- The audit log: append-only, each entry chained to the one before by `prev_hash`. Retention may only
-- pseudonymise an entry (drop who and the particulars, keeping their digests), never remove one.
CREATE TABLE IF NOT EXISTS audit_log (
  seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, ts TEXT NOT NULL, user_id TEXT, username TEXT,
  kind TEXT NOT NULL, summary TEXT NOT NULL, details TEXT NOT NULL DEFAULT '{}',
  subject_digest TEXT NOT NULL, details_digest TEXT NOT NULL, pseudonymized INTEGER NOT NULL DEFAULT 0,
  prev_hash TEXT NOT NULL, hash TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS audit_log_ts ON audit_log(ts);
CREATE INDEX IF NOT EXISTS audit_log_user ON audit_log(user_id, seq);
CREATE INDEX IF NOT EXISTS audit_log_kind ON audit_log(kind, seq);
-- Where each collector's delivery stands: entries up to `cursor` went out; failed attempts are retried.
CREATE TABLE IF NOT EXISTS audit_sinks (
  name TEXT PRIMARY KEY, target TEXT NOT NULL DEFAULT '', cursor INTEGER NOT NULL DEFAULT 0,
  delivered INTEGER NOT NULL DEFAULT 0, dropped INTEGER NOT NULL DEFAULT 0, last_error TEXT);
CREATE TABLE IF NOT EXISTS retention_policies (
  position INTEGER NOT NULL, department_id TEXT UNIQUE, conversations_days INTEGER NOT NULL DEFAULT 0,
  attachments_days INTEGER NOT NULL DEFAULT 0, audit_pseudonymize_days INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS retention_runs (
  id TEXT PRIMARY KEY, started_at TEXT NOT NULL, finished_at TEXT, status TEXT NOT NULL,
  conversations_deleted INTEGER NOT NULL DEFAULT 0, attachments_deleted INTEGER NOT NULL DEFAULT 0,
  audit_pseudonymized INTEGER NOT NULL DEFAULT 0, error TEXT);
CREATE TABLE IF NOT EXISTS connectors (
  id TEXT PRIMARY KEY, kind TEXT NOT NULL DEFAULT 'smb', name TEXT NOT NULL, kb_id TEXT NOT NULL,
  host TEXT NOT NULL, share TEXT NOT NULL, path TEXT NOT NULL DEFAULT '', domain TEXT NOT NULL DEFAULT '',
  username TEXT NOT NULL DEFAULT '', password_sealed TEXT, schedule_minutes INTEGER NOT NULL DEFAULT 60,
  include_globs TEXT NOT NULL DEFAULT '[]', exclude_globs TEXT NOT NULL DEFAULT '[]',
  max_file_mb INTEGER NOT NULL DEFAULT 50, delete_missing INTEGER NOT NULL DEFAULT 0,
  enabled INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS connector_runs (
  id TEXT PRIMARY KEY, connector_id TEXT NOT NULL REFERENCES connectors(id) ON DELETE CASCADE,
  started_at TEXT NOT NULL, finished_at TEXT, status TEXT NOT NULL, stats TEXT, error TEXT);
CREATE INDEX IF NOT EXISTS connector_runs_connector ON connector_runs(connector_id, started_at);
-- What each connector brought in: the file's place in the share, the document made of it and its fingerprint.
CREATE TABLE IF NOT EXISTS connector_files (
  connector_id TEXT NOT NULL REFERENCES connectors(id) ON DELETE CASCADE, rel_path TEXT NOT NULL,
  document_id TEXT NOT NULL, size_bytes INTEGER NOT NULL, mtime INTEGER NOT NULL, sha256 TEXT NOT NULL,
  PRIMARY KEY (connector_id, rel_path));
-- The latest reindex of each knowledge base. `last_rowid` bounds the documents it covers (those present when
-- it started) and `cursor_rowid` is how far it got, so a restart resumes where it stopped.
CREATE TABLE IF NOT EXISTS kb_reindex (
  kb_id TEXT PRIMARY KEY REFERENCES kbs(id) ON DELETE CASCADE, status TEXT NOT NULL, model TEXT NOT NULL,
  total_docs INTEGER NOT NULL, done_docs INTEGER NOT NULL DEFAULT 0, cursor_rowid INTEGER NOT NULL DEFAULT 0,
  last_rowid INTEGER NOT NULL, error TEXT, started_at TEXT NOT NULL, finished_at TEXT);
-- One row per answer: the lasting account of use. No references: the account outlives people and models.
CREATE TABLE IF NOT EXISTS usage_records (
  id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, day TEXT NOT NULL, user_id TEXT, department_id TEXT,
  model TEXT NOT NULL DEFAULT '', prompt_tokens INTEGER NOT NULL DEFAULT 0, completion_tokens INTEGER NOT NULL DEFAULT 0,
  reasoning_tokens INTEGER NOT NULL DEFAULT 0, tool_calls INTEGER NOT NULL DEFAULT 0, errors INTEGER NOT NULL DEFAULT 0);
-- Covers every grouping of the usage table, so a range is summed from the index alone.
CREATE INDEX IF NOT EXISTS usage_records_day ON usage_records(
  day, department_id, user_id, model, prompt_tokens, completion_tokens, reasoning_tokens, tool_calls, errors);
)SQL";

namespace {

// Adds a count the schema keeps to a table of an older database, filled once from what it counts.
void add_kept_count(Db& db, const std::string& table, const std::string& column, const std::string& fill) {
  if (!db.one("SELECT 1 AS x FROM sqlite_master WHERE type = 'table' AND name = ?", {table}) ||
      db.one("SELECT 1 AS x FROM pragma_table_info(?) WHERE name = ?", {table, column}))
    return;
  // The new column and its values must arrive together. SQLite rolls back an ALTER TABLE like any
  // other write, so a failure while filling takes the column away again. Were the column committed
  // alone, the next run would find it, return early, and leave every count at 0 for the triggers
  // to add to.
  db.transaction([&] {
    // Table and column names cannot be bound as parameters, so they are joined into the text; the
    // callers below pass literals. SQLite accepts a NOT NULL column on an existing table when it
    // has a default that is not null, and the 0 also stands in each row until the next statement
    // fills it.
    db.exec("ALTER TABLE " + table + " ADD COLUMN " + column + " INTEGER NOT NULL DEFAULT 0");
    // `fill` is a subquery that refers to the row being updated by its table name, so it is worked
    // out anew for each row: a file with three rows in `chunks` gets a chunk_count of 3. There is
    // no WHERE because every existing row needs its starting value. The result must never be null,
    // as the column does not allow it; COUNT gives 0 when nothing matches, but SUM needs a
    // COALESCE.
    db.exec("UPDATE " + table + " SET " + column + " = (" + fill + ")");
  });
}

}  // namespace

// On a new database the kept counts are skipped because their tables are absent, the script
// creates everything, and the steps after it find nothing to move or add. On an older one each
// step does what is still undone. No transaction spans the whole function: each kept count and the
// move of file bytes has its own, so a run that stops halfway keeps the steps it finished, and the
// next run goes on from there.
void apply_schema(Db& db) {
  // Counts that indexes and triggers of the schema name come first, for databases made before them.
  add_kept_count(db, "stored_files", "chunk_count", "SELECT COUNT(*) FROM chunks WHERE file_id = stored_files.id");
  // Counts the files directly inside a folder, as the triggers stored_files_filed,
  // stored_files_unfiled and stored_files_refiled do afterwards. A folder with two files of its
  // own and a subfolder with three gets 2, not 5. Files outside any folder have a null folder_id,
  // which equals no id, so they are counted nowhere here. The index kb_folders_listing holds this
  // column, so the script could not create it on an older database without this step.
  add_kept_count(db, "kb_folders", "file_count",
                 "SELECT COUNT(*) FROM stored_files f WHERE f.kb_id = kb_folders.kb_id AND f.source = 'documents' "
                 "AND f.folder_id = kb_folders.id");
  // The three counts of a base share this condition so that they speak of the same set of
  // documents. It has to agree with the triggers on `stored_files` that keep the counts from then
  // on, which also look at rows whose source is 'documents' and match them to the base by kb_id. A
  // starting value counted by another rule would stay wrong by the same difference, since the
  // triggers add and subtract and never count afresh.
  const std::string base_documents = "FROM stored_files f WHERE f.kb_id = kbs.id AND f.source = 'documents'";
  // Documents of any status count here, those still waiting as well as those ready. A base with
  // five documents of which two are queued starts with a document_count of 5, and the pending
  // count below gives it 2.
  add_kept_count(db, "kbs", "document_count", "SELECT COUNT(*) " + base_documents);
  // Sums the chunk_count of the base's documents instead of counting rows of `chunks`, so it needs
  // the first call of this function to have added and filled that column. Documents with 4, 0 and
  // 7 passages give 11. SUM over no rows is null, which the NOT NULL column would refuse, so
  // COALESCE turns it into 0 for a base without documents.
  add_kept_count(db, "kbs", "chunk_count", "SELECT COALESCE(SUM(f.chunk_count), 0) " + base_documents);
  // The three statuses must be the same ones the stored_files_kb triggers test. Those triggers
  // move the count by the difference between the old and the new status: going from 'queued' to
  // 'parsing' adds 1 and takes 1 away, while going from 'parsing' to 'ready' only takes 1 away. A
  // new status for a document on its way therefore has to be added here, in those triggers and in
  // the index stored_files_pending alike.
  add_kept_count(db, "kbs", "pending_count",
                 "SELECT COUNT(*) " + base_documents + " AND f.status IN ('queued', 'parsing', 'embedding')");
  // The same count for the folders of projects, where the source is 'project-files' and the owner
  // of the folder is a project. The index project_folders_listing holds it, so it too comes before
  // the script. Projects themselves keep no totals in their rows: require_project counts a
  // project's files when it is asked, and the index stored_files_project_counts holds the columns
  // for such sums.
  add_kept_count(db, "project_folders", "file_count",
                 "SELECT COUNT(*) FROM stored_files f WHERE f.project_id = project_folders.project_id "
                 "AND f.source = 'project-files' AND f.folder_id = project_folders.id");
  // IF NOT EXISTS goes by name alone, so a table, index or trigger that is already there stays as
  // it was, even when its definition in the script has changed. A column added to a CREATE TABLE
  // therefore reaches older databases only through a step of this function: before this line when
  // an index of the script names it, otherwise in the list at the end. A changed index needs a new
  // name, with a DROP for the old one, as the script does for several.
  db.exec_script(kSchema);
  // Databases made when file bytes were kept in the file rows move them to their own table once.
  if (db.one("SELECT 1 AS x FROM pragma_table_info('stored_files') WHERE name = 'data'"))
    db.transaction([&] {
      // This has to follow the script, which creates `file_bytes`. OR IGNORE leaves out a row
      // whose file already has bytes in the new table, keeping those, and also a row whose data is
      // null, which the NOT NULL column would refuse; without it one such row would undo the whole
      // move. The ids come from `stored_files` itself, so each copied row refers to a file that
      // exists.
      db.exec("INSERT OR IGNORE INTO file_bytes (file_id, data) SELECT id, data FROM stored_files");
      // The old column is also the sign that the move is still to be done, so it goes in the same
      // transaction as the copy: either the bytes are in their new place and the column is gone,
      // or nothing has changed and the next run tries again. SQLite refuses to drop a column that
      // an index or a trigger uses, so nothing in the script may name `data` of `stored_files`.
      db.exec("ALTER TABLE stored_files DROP COLUMN data");
    });
  // Columns later versions added to tables of older databases.
  struct Added {
    // `type` is whatever follows the column name in the ALTER statement, so it carries the
    // constraints and the default too, as in "INTEGER NOT NULL DEFAULT 0". SQLite can add neither
    // a UNIQUE nor a PRIMARY KEY column this way, and a NOT NULL one needs a default that is not
    // null. The members point at string literals, which outlive the loop.
    const char *table, *column, *type;
  };
  // Each entry repeats a column of the script's CREATE TABLE, and the two must agree, or new and
  // old databases would differ. The script has run by now, so all the tables named here exist.
  // Rows already present read as the default, or as null without one: an old endpoint gets a
  // self_hosted of 0 and an old message a null model. No values have to be filled in, so each
  // column is added by itself without a transaction, and a run cut short leaves the rest to the
  // next one.
  for (const Added& a : {Added{"tokens", "last_seen_ms", "INTEGER"}, Added{"endpoints", "self_hosted", "INTEGER NOT NULL DEFAULT 0"},
                         Added{"endpoint_models", "name", "TEXT"}, Added{"endpoint_models", "answers", "INTEGER"},
                         Added{"messages", "folded", "INTEGER NOT NULL DEFAULT 0"}, Added{"messages", "reasoning", "TEXT"},
                         Added{"messages", "reasoning_ms", "INTEGER"}, Added{"messages", "skill_id", "TEXT"},
                         Added{"messages", "skill_name", "TEXT"}, Added{"messages", "model", "TEXT"},
                         Added{"messages", "endpoint_name", "TEXT"}})
    if (!db.one("SELECT 1 AS x FROM pragma_table_info(?) WHERE name = ?", {a.table, a.column}))
      db.exec(std::string("ALTER TABLE ") + a.table + " ADD COLUMN " + a.column + " " + a.type);
}

}  // namespace vesk
