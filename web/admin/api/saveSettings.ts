import { api } from '@/api';
import type { Settings } from './types';

/** Every key a page may write, in the order the body carries them. */
export const EDITABLE_SETTINGS_KEYS = [
  'web_search_enabled', 'web_search_url', 'default_model', 'max_context_tokens', 'max_tokens',
  'summary_threshold_tokens', 'brand_name', 'global_instructions', 'rag_rerank_enabled', 'code_execution_enabled',
  'public_base_url', 'auth_local_enabled', 'auth_lockout_attempts', 'auth_lockout_minutes', 'session_idle_minutes',
  'sso_oidc_enabled', 'sso_oidc_name', 'sso_oidc_issuer', 'sso_oidc_client_id', 'sso_oidc_client_secret',
  'sso_oidc_scopes', 'sso_oidc_group_claim', 'sso_oidc_role_map', 'sso_oidc_auto_provision', 'sso_ldap_enabled',
  'sso_ldap_url', 'sso_ldap_start_tls', 'sso_ldap_bind_dn', 'sso_ldap_bind_password', 'sso_ldap_user_base',
  'sso_ldap_user_filter', 'sso_ldap_group_attr', 'sso_ldap_role_map', 'sso_ldap_auto_provision', 'pii_mask_cards',
  'audit_syslog_url', 'audit_syslog_format', 'audit_syslog_ca', 'audit_hec_url', 'audit_hec_token', 'ocr_enabled',
  'ocr_languages', 'rag_embedding_model', 'rag_rerank_model', 'retention_conversations_days',
  'retention_attachments_days', 'retention_audit_pseudonymize_days',
] as const satisfies ReadonlyArray<keyof Settings>;

export type EditableSettingsKey = (typeof EDITABLE_SETTINGS_KEYS)[number];
export type SettingsPatch = Partial<Pick<Settings, EditableSettingsKey>>;

/**
 * The PATCH body: the editable keys present in `source` (null included), in list
 * order. Read-only fields of a record read earlier never reach the server.
 */
export function settingsBody(source: object): SettingsPatch {
  const body: Record<string, unknown> = {};
  for (const key of EDITABLE_SETTINGS_KEYS) {
    if (Object.prototype.hasOwnProperty.call(source, key)) body[key] = (source as Record<string, unknown>)[key];
  }
  return body as SettingsPatch;
}

/** The one save of the settings record, shared by every page that edits it. */
export function saveSettings(source: object): Promise<void> {
  return api.patch<void>('/admin/settings', settingsBody(source));
}
