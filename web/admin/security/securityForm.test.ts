import { describe, expect, it } from 'vitest';
import { mapSignature, mapToRows, rowsToMap, type RoleMapRow } from './roleMap';
import { securityBody, securityForm, securityNumber, UNTOUCHED } from './securityForm';

const row = (group: string, roleId: string): RoleMapRow => ({ key: `${group}-${roleId}`, group, roleId });

describe('role map conversion', () => {
  it('skips blank groups, trims groups and lets a later row win for the same group', () => {
    expect(rowsToMap([row('  ad-analysts ', 'r1'), row('   ', 'r2'), row('ad-risk', 'r3'), row('ad-analysts', 'r4')]))
      .toEqual({ 'ad-analysts': 'r4', 'ad-risk': 'r3' });
  });

  it('compares maps whatever the order of their entries', () => {
    expect(mapSignature({ b: '1', a: '2' })).toBe(mapSignature({ a: '2', b: '1' }));
    expect(mapSignature({ a: '1' })).not.toBe(mapSignature({ a: '2' }));
    expect(mapSignature(undefined)).toBe(mapSignature({}));
    expect(rowsToMap(mapToRows({ x: 'r1', y: 'r2' }))).toEqual({ x: 'r1', y: 'r2' });
  });
});

describe('security save body', () => {
  it.each([['-3', 0], ['abc', 0], ['', 0], ['5.9', 5], ['12', 12], ['0', 0]])('the number %j saves as %i', (typed, saved) => {
    expect(securityNumber(typed)).toBe(saved);
  });

  const form = securityForm({ auth_lockout_attempts: 5, sso_oidc_client_secret_set: true } as never);

  it('sends an untouched secret not at all, a typed one as typed and a cleared one as null', () => {
    expect(securityBody(form, UNTOUCHED, UNTOUCHED)).not.toHaveProperty('sso_oidc_client_secret');
    expect(securityBody(form, { mode: 'typing', value: 's3cret' }, UNTOUCHED)).toMatchObject({ sso_oidc_client_secret: 's3cret' });
    expect(securityBody(form, { mode: 'cleared' }, UNTOUCHED)).toMatchObject({ sso_oidc_client_secret: null });
    expect(securityBody(form, UNTOUCHED, { mode: 'cleared' })).toMatchObject({ sso_ldap_bind_password: null });
    // An opened but empty field keeps what is stored.
    expect(securityBody(form, { mode: 'typing', value: '' }, UNTOUCHED)).not.toHaveProperty('sso_oidc_client_secret');
  });

  it('turns the number texts into numbers and an absent role map into an empty one', () => {
    const body = securityBody(form, UNTOUCHED, UNTOUCHED);
    expect(body.auth_lockout_attempts).toBe(5);
    expect(body.session_idle_minutes).toBe(0);
    expect(body.sso_ldap_role_map).toEqual({});
  });
});
