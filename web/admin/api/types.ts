// Records of the administration API, under the server's own snake_case field names.

export interface Envelope<T> { items: T[] }
export interface PagedEnvelope<T> extends Envelope<T> { total: number }

// ---- Endpoints and models

export type ToolMode = 'native' | 'prompted' | null;

export interface EndpointModel {
  id: string;
  aliases?: string[];
  context_length?: number | null;
  tool_mode?: ToolMode;
  supports_vision?: boolean | null;
}

export interface Endpoint {
  id: string;
  name: string;
  base_url: string;
  api_key_set: boolean;
  enabled: boolean;
  weight: number;
  request_overrides: Record<string, unknown> | null;
  healthy: boolean | null;
  last_checked_at: string | null;
  last_error: string | null;
  models: EndpointModel[];
}

/** Body of create and update: `api_key` only when a new key was typed or the stored one is cleared. */
export interface EndpointBody {
  name: string;
  base_url: string;
  enabled: boolean;
  weight: number;
  request_overrides: Record<string, unknown>;
  /** A new key; null clears the stored one. */
  api_key?: string | null;
}

export interface ProbeResult {
  error: string | null;
  ttft_ms: number | null;
  tokens_per_s: number | null;
  supports_thinking_toggle: boolean | null;
  models: Array<{ id: string; tool_mode: ToolMode; supports_vision: boolean | null }>;
}

export interface MetricsBlock {
  in_flight: number;
  requests_total: number;
  errors_total: number;
  ttft_ms: { p50: number | null };
  tokens_per_s: { avg: number | null };
}

export interface EndpointMetrics extends MetricsBlock {
  window_minutes: number;
  per_model: Record<string, MetricsBlock>;
}

// ---- Metrics of the whole server

export interface OverviewMetrics extends MetricsBlock {
  active_users_24h: number;
  window_minutes: number;
}

export interface EndpointLoad {
  id: string;
  name: string;
  base_url: string;
  enabled: boolean;
  healthy: boolean | null;
  in_flight: number;
  ttft_ms: { p50: number | null; p95: number | null };
  tokens_per_s: { avg: number | null };
  requests: { total: number; errors: number };
  last_error: string | null;
  engine: {
    kind: string;
    gpu_cache_usage: number | null;
    requests_running: number;
    requests_waiting: number;
    prompt_tokens_total: number | null;
    generation_tokens_total: number | null;
  } | null;
}

export interface SystemMetrics {
  vesk: { version: string; uptime_s: number; started_at: string; sandbox: 'full' | 'unavailable' | 'runtime' | 'off' };
  host: {
    cpu: { percent: number | null; load_1: number | null; load_5: number | null; load_15: number | null; cores: number | null };
    memory: { used_bytes: number; total_bytes: number; process_rss_bytes: number; limit_bytes: number | null };
    disk: { free_bytes: number; total_bytes: number; path: string };
  };
  database: { size_bytes: number; engine: string };
  endpoints: EndpointLoad[];
}

// ---- Users, roles, departments

export interface AdminUser {
  id: string;
  username: string;
  display_name: string;
  role: { id: string; name: string; is_admin: boolean };
  department: { id: string; name: string } | null;
  is_active: boolean;
  legal_hold: boolean;
  last_login_at: string | null;
}

export interface UserQuery {
  q?: string;
  sort?: 'username' | 'display_name' | 'department' | 'role' | 'last_login_at';
  order?: 'asc' | 'desc';
  limit?: number;
  offset?: number;
}

export interface NewUserBody {
  username: string;
  display_name: string;
  password: string;
  role_id: string;
  department_id: string | null;
}

export interface UserPatch {
  username?: string;
  display_name?: string;
  role_id?: string;
  department_id?: string | null;
  is_active?: boolean;
}

export interface Role {
  id: string;
  name: string;
  is_admin: boolean;
  model_ids: string[];
  kb_ids: string[];
  tool_names: string[];
  skill_ids: string[];
}

export type RoleBody = Omit<Role, 'id'>;

export interface Department {
  id: string;
  name: string;
  instructions: string | null;
  users_count?: number;
}

export interface DepartmentBody { name: string; instructions: string }

// ---- Skills

export interface AdminSkill {
  id: string;
  slug: string | null;
  name: string;
  description: string;
  icon: string;
  system_prompt: string | null;
  about: string | null;
  tool_names: string[];
  kb_ids: string[];
  default_model: string | null;
  is_default: boolean;
  enabled?: boolean;
  source?: string;
  builtin_key?: string;
}

export interface SkillBody {
  name: string;
  description: string;
  icon: string;
  system_prompt: string;
  about: string;
  tool_names: string[];
  kb_ids: string[];
  default_model: string | null;
  is_default: boolean;
  enabled: boolean;
}

export interface SkillImportPreview {
  items: Array<{
    skill: { name: string; slug: string | null; description: string; icon: string; tool_names: string[]; body_chars: number };
    warnings: string[];
    conflict: { name: string } | null;
  }>;
  errors: Array<{ filename: string; message: string }>;
}

export type ConflictMode = 'fail' | 'suffix' | 'overwrite';

export interface SkillImportResult { created: unknown[]; updated: unknown[]; skipped: unknown[] }

export type ExportMode = 'portable' | (string & {});

// ---- Knowledge bases

export interface KbBody { name: string; description: string; department_ids: string[] }
export interface AdminKb extends KbBody { id: string; [field: string]: unknown }

export interface ReindexRecord {
  status: 'running' | 'done' | 'error';
  total_docs: number;
  done_docs: number;
  error?: string;
}

export interface MoveBody { folder_ids?: string[]; document_ids?: string[]; target_folder_id: string | null }

// ---- Audit and retention

export interface AuditEntry {
  id: string;
  ts: string;
  user: { username: string } | null;
  kind: string;
  summary: string;
  details: unknown;
}

export interface AuditQuery {
  user_id?: string;
  kind?: string;
  from?: string;
  to?: string;
  q?: string;
  limit?: number;
  offset?: number;
}

/** The newest entry of the audit chain, as verification, exports and deliveries hand it out. */
export interface ChainHead { seq: number; hash: string }

export interface AuditVerification {
  ok: boolean;
  checked: number;
  last_hash?: string;
  first_bad_id?: string;
  head?: ChainHead;
  /** Present when an earlier head was given: whether the chain still reaches it. */
  earlier_head?: ChainHead & { on_chain: boolean };
}

/** `dropped`: entries given up for good; `pending`: entries written and not yet delivered (still being tried). */
export interface AuditSink {
  name: string; enabled: boolean; delivered: number; dropped: number; pending: number; last_error: string | null;
}

export interface RetentionPolicy {
  department_id: string | null;
  conversations_days: number;
  attachments_days: number;
  audit_pseudonymize_days: number;
}

/** What a retention run would remove now (a dry run): the counts of a run, nothing changed. */
export type RetentionPreview = Pick<RetentionRun, 'conversations_deleted' | 'attachments_deleted' | 'audit_pseudonymized'>;

export interface RetentionRun {
  id: string;
  started_at: string;
  status: 'running' | 'ok' | 'error';
  conversations_deleted: number;
  attachments_deleted: number;
  audit_pseudonymized: number;
  error: string | null;
}

// ---- Settings and status

export interface Settings {
  web_search_enabled: boolean;
  web_search_url: string;
  default_model: string | null;
  max_context_tokens: number;
  max_tokens: number;
  summary_threshold_tokens: number;
  brand_name: string;
  global_instructions: string;
  rag_rerank_enabled: boolean;
  code_execution_enabled: boolean;
  public_base_url: string;
  auth_local_enabled: boolean;
  auth_lockout_attempts: number;
  auth_lockout_minutes: number;
  session_idle_minutes: number;
  sso_oidc_enabled: boolean;
  sso_oidc_name: string;
  sso_oidc_issuer: string;
  sso_oidc_client_id: string;
  sso_oidc_client_secret?: string | null;
  sso_oidc_scopes: string;
  sso_oidc_group_claim: string;
  sso_oidc_role_map: Record<string, string>;
  sso_oidc_auto_provision: boolean;
  sso_ldap_enabled: boolean;
  sso_ldap_url: string;
  sso_ldap_start_tls: boolean;
  sso_ldap_bind_dn: string;
  sso_ldap_bind_password?: string | null;
  sso_ldap_user_base: string;
  sso_ldap_user_filter: string;
  sso_ldap_group_attr: string;
  sso_ldap_role_map: Record<string, string>;
  sso_ldap_auto_provision: boolean;
  pii_mask_cards: boolean;
  audit_syslog_url: string;
  audit_syslog_format: string;
  audit_syslog_ca: string;
  audit_hec_url: string;
  audit_hec_token?: string | null;
  ocr_enabled: boolean;
  ocr_languages: string;
  rag_embedding_model: string;
  rag_rerank_model: string;
  retention_conversations_days: number;
  retention_attachments_days: number;
  retention_audit_pseudonymize_days: number;
  // Read-only: the server tells which secrets are stored, never their values.
  audit_hec_token_set: boolean;
  sso_oidc_client_secret_set: boolean;
  sso_ldap_bind_password_set: boolean;
  code_execution_sandbox: string;
}

export interface SetupStatus {
  endpoints: { state: string; total: number; healthy: number; unchecked: number };
  models: { total: number };
  knowledge: { kbs: number; documents_ready: number; documents_error: number };
  org: { users: number; departments: number };
  web_search: { enabled: boolean; configured: boolean };
  code_execution: { enabled: boolean; sandbox: string };
  default_model_set: boolean;
  database: { engine: string };
  backups: { visible: boolean };
}

export interface LdapTestResult { ok: boolean; error?: string; entries?: string[] }

// ---- Usage

export interface UsageCounts {
  requests: number;
  prompt_tokens: number;
  completion_tokens: number;
  reasoning_tokens: number;
  tool_calls: number;
  errors: number;
}

export type UsageGroup = 'department' | 'user' | 'model' | 'day';
export interface UsageQuery { from: string; to: string; group_by: UsageGroup }
export interface UsageTable { rows: Array<UsageCounts & { key: string; label: string }>; totals?: UsageCounts }
export interface UsageSummary { rows: Array<{ key: string; label: string; requests: number }> }

// ---- Connectors

export interface Connector {
  id: string;
  kind: 'smb';
  name: string;
  kb_id: string;
  host: string;
  share: string;
  path: string;
  domain: string;
  username: string;
  password_set: boolean;
  schedule_minutes: number;
  include_globs: string[];
  exclude_globs: string[];
  max_file_mb: number;
  delete_missing: boolean;
  enabled: boolean;
  last_run_at: string | null;
  last_status: 'ok' | 'error' | 'running' | null;
  last_error: string | null;
}

export interface ConnectorBody {
  kind: 'smb';
  name: string;
  kb_id: string;
  host: string;
  share: string;
  path: string;
  domain: string;
  username: string;
  schedule_minutes: number;
  include_globs: string[];
  exclude_globs: string[];
  max_file_mb: number;
  delete_missing: boolean;
  enabled: boolean;
  /** A new password; null clears the stored one. */
  password?: string | null;
}

export interface ConnectorRun {
  id: string;
  started_at: string;
  status: 'ok' | 'error' | 'running';
  /** `failed`: files the share would not give; absent in runs recorded before it was counted. */
  stats: { added: number; updated: number; deleted: number; skipped: number; failed?: number } | null;
  error: string | null;
}

export interface ConnectorTestResult { ok: boolean; entries: string[]; error?: string }
