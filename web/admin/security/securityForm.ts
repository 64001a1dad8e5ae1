import type { Settings } from '../api';
import type { RoleMap } from './roleMap';

export const SECURITY_NUMBER_KEYS = ['auth_lockout_attempts', 'auth_lockout_minutes', 'session_idle_minutes'] as const;
type NumberKey = (typeof SECURITY_NUMBER_KEYS)[number];

export interface SecurityForm {
  auth_local_enabled: boolean;
  auth_lockout_attempts: string;
  auth_lockout_minutes: string;
  session_idle_minutes: string;
  pii_mask_cards: boolean;
  sso_oidc_enabled: boolean;
  sso_oidc_name: string;
  sso_oidc_client_id: string;
  sso_oidc_issuer: string;
  sso_oidc_scopes: string;
  sso_oidc_group_claim: string;
  sso_oidc_auto_provision: boolean;
  sso_oidc_role_map: RoleMap;
  sso_ldap_enabled: boolean;
  sso_ldap_url: string;
  sso_ldap_start_tls: boolean;
  sso_ldap_bind_dn: string;
  sso_ldap_user_base: string;
  sso_ldap_group_attr: string;
  sso_ldap_user_filter: string;
  sso_ldap_auto_provision: boolean;
  sso_ldap_role_map: RoleMap;
}

/** A secret field's state: untouched (not sent), a typed value (sent as typed) or cleared (sent as null). */
export type SecretState = { mode: 'untouched' } | { mode: 'typing'; value: string } | { mode: 'cleared' };
export const UNTOUCHED: SecretState = { mode: 'untouched' };

type Record_ = Partial<Settings> & Record<string, unknown>;

const text = (v: unknown) => (typeof v === 'string' ? v : '');
const numberText = (v: unknown) => (v == null ? '' : String(v));
const roleMap = (v: unknown): RoleMap => (v && typeof v === 'object' && !Array.isArray(v) ? { ...(v as RoleMap) } : {});

export function securityForm(r: Record_): SecurityForm {
  return {
    auth_local_enabled: r.auth_local_enabled === true,
    auth_lockout_attempts: numberText(r.auth_lockout_attempts),
    auth_lockout_minutes: numberText(r.auth_lockout_minutes),
    session_idle_minutes: numberText(r.session_idle_minutes),
    pii_mask_cards: r.pii_mask_cards === true,
    sso_oidc_enabled: r.sso_oidc_enabled === true,
    sso_oidc_name: text(r.sso_oidc_name),
    sso_oidc_client_id: text(r.sso_oidc_client_id),
    sso_oidc_issuer: text(r.sso_oidc_issuer),
    sso_oidc_scopes: text(r.sso_oidc_scopes),
    sso_oidc_group_claim: text(r.sso_oidc_group_claim),
    sso_oidc_auto_provision: r.sso_oidc_auto_provision === true,
    sso_oidc_role_map: roleMap(r.sso_oidc_role_map),
    sso_ldap_enabled: r.sso_ldap_enabled === true,
    sso_ldap_url: text(r.sso_ldap_url),
    sso_ldap_start_tls: r.sso_ldap_start_tls === true,
    sso_ldap_bind_dn: text(r.sso_ldap_bind_dn),
    sso_ldap_user_base: text(r.sso_ldap_user_base),
    sso_ldap_group_attr: text(r.sso_ldap_group_attr),
    sso_ldap_user_filter: text(r.sso_ldap_user_filter),
    sso_ldap_auto_provision: r.sso_ldap_auto_provision === true,
    sso_ldap_role_map: roleMap(r.sso_ldap_role_map),
  };
}

/** A base-10 whole number; anything that is not a finite number above 0 saves as 0. */
export function securityNumber(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

/**
 * The body of the one settings save. A secret switched to typing but left empty is treated as untouched:
 * "Clear" stays the one way to remove a stored secret.
 */
export function securityBody(form: SecurityForm, oidcSecret: SecretState, ldapPassword: SecretState): Record<string, unknown> {
  const body: Record<string, unknown> = { ...form };
  for (const key of SECURITY_NUMBER_KEYS) body[key] = securityNumber(form[key as NumberKey]);
  const secret = (key: string, state: SecretState) => {
    if (state.mode === 'cleared') body[key] = null;
    else if (state.mode === 'typing' && state.value !== '') body[key] = state.value;
  };
  secret('sso_oidc_client_secret', oidcSecret);
  secret('sso_ldap_bind_password', ldapPassword);
  return body;
}
