import { describe, expect, it } from 'vitest';
import { settingsBody, type Settings } from '../api';
import { isValidPublicAddress, numberTexts, settingsToSave } from './settingsForm';

const record = {
  web_search_enabled: false, web_search_url: '', default_model: 'm1', max_context_tokens: 32768, max_tokens: 1024,
  summary_threshold_tokens: 8192, brand_name: 'Vesk', global_instructions: '', rag_rerank_enabled: false,
  code_execution_enabled: false, public_base_url: '', auth_local_enabled: true, auth_lockout_attempts: 5,
  sso_oidc_role_map: { admins: 'r1' }, retention_conversations_days: 90,
  // Read-only fields of the record.
  audit_hec_token_set: true, sso_oidc_client_secret_set: false, sso_ldap_bind_password_set: false, code_execution_sandbox: 'full',
} as unknown as Settings;

describe('settings save body', () => {
  it('carries only editable keys that are present, null included, in key order', () => {
    const body = settingsBody({ zzz: 1, default_model: null, audit_hec_token_set: true, brand_name: 'B', web_search_enabled: true });
    expect(Object.entries(body)).toEqual([['web_search_enabled', true], ['default_model', null], ['brand_name', 'B']]);
  });

  it('the settings page sends back keys it does not edit and never the read-only ones', () => {
    const body = settingsBody(settingsToSave({ ...record, public_base_url: ' https://vesk.example.org// ' }, numberTexts(record)));
    expect(body).toMatchObject({ auth_lockout_attempts: 5, sso_oidc_role_map: { admins: 'r1' }, retention_conversations_days: 90 });
    expect(body.public_base_url).toBe('https://vesk.example.org');
    for (const key of ['audit_hec_token_set', 'sso_oidc_client_secret_set', 'sso_ldap_bind_password_set', 'code_execution_sandbox']) {
      expect(body).not.toHaveProperty(key);
    }
  });

  it('numbers are saved as typed: 0 stays 0, empty or letters give 0', () => {
    const saved = settingsToSave(record, { max_tokens: '0', max_context_tokens: '', summary_threshold_tokens: 'abc' });
    expect([saved.max_tokens, saved.max_context_tokens, saved.summary_threshold_tokens]).toEqual([0, 0, 0]);
    expect(settingsToSave(record, { ...numberTexts(record), max_tokens: '2048' }).max_tokens).toBe(2048);
  });
});

describe('public address', () => {
  it.each([
    ['', true], ['   ', true], ['https://vesk.example.org/', true], ['http://10.0.0.1:8080', true],
    ['ftp://vesk.example.org', false], ['vesk.example.org', false], ['HTTPS://vesk', false], ['https://', false],
  ])('%j valid: %s', (text, valid) => {
    expect(isValidPublicAddress(text)).toBe(valid);
  });

  it('blanks are saved as the empty string', () => {
    expect(settingsToSave({ ...record, public_base_url: '   ' }, numberTexts(record)).public_base_url).toBe('');
  });
});
