import { describe, expect, it } from 'vitest';
import {
  checkAddress, formatLockTime, lockDeadline, normaliseProviders, oidcWaitMs, passwordProblem,
} from './rules';

describe('checkAddress', () => {
  it.each([
    ['  https://vesk.example.com//  ', { ok: true, address: 'https://vesk.example.com' }],
    ['HTTP://10.0.0.5:8000/', { ok: true, address: 'HTTP://10.0.0.5:8000' }],
    ['   ', { ok: false, error: 'empty' }],
    ['///', { ok: false, error: 'empty' }],
    ['vesk.example.com', { ok: false, error: 'scheme' }],
    ['ftp://vesk.example.com', { ok: false, error: 'scheme' }],
  ])('%j', (raw, expected) => {
    expect(checkAddress(raw)).toEqual(expected);
  });
});

describe('normaliseProviders', () => {
  it('offers password sign-in unless the server says exactly false, and LDAP only on exactly true', () => {
    expect(normaliseProviders({})).toEqual({ local: true, ldap: false, oidc: [] });
    expect(normaliseProviders({ local: 0, ldap: 'true' })).toEqual({ local: true, ldap: false, oidc: [] });
    expect(normaliseProviders({ local: false, ldap: true })).toEqual({ local: false, ldap: true, oidc: [] });
    expect(normaliseProviders(null)).toEqual({ local: true, ldap: false, oidc: [] });
  });

  it('keeps providers with a non-empty id and falls back to the id for the name', () => {
    const raw = { oidc: [{ id: 'entra', name: 'Microsoft Entra' }, { id: 'kc', name: '' }, { id: '' }, { name: 'x' }, null, 'okta', { id: 7 }] };
    expect(normaliseProviders(raw).oidc).toEqual([{ id: 'entra', name: 'Microsoft Entra' }, { id: 'kc', name: 'kc' }]);
    expect(normaliseProviders({ oidc: { id: 'entra' } }).oidc).toEqual([]);
  });
});

describe('lock countdown', () => {
  it.each([[90_000, '1:30'], [5_000, '0:05'], [4_001, '0:05'], [60_000, '1:00'], [0, '0:00'], [-50, '0:00'], [600_000, '10:00']])(
    '%i ms shows %s', (ms, text) => expect(formatLockTime(ms)).toBe(text),
  );

  it('takes only a parsable deadline in the future', () => {
    const now = Date.parse('2026-01-01T10:00:00Z');
    expect(lockDeadline('2026-01-01T10:01:30Z', now)).toBe(now + 90_000);
    expect(lockDeadline('2026-01-01T09:59:59Z', now)).toBeNull();
    expect(lockDeadline('2026-01-01T10:00:00Z', now)).toBeNull();
    expect(lockDeadline('soon', now)).toBeNull();
    expect(lockDeadline(null, now)).toBeNull();
  });
});

describe('organisation sign-in deadline', () => {
  it.each([[900, 300_000], [120, 120_000], [undefined, 300_000], ['60', 300_000], [Number.NaN, 300_000], [Infinity, 300_000]])(
    'expires_in %s waits %i ms', (expiresIn, ms) => expect(oidcWaitMs(expiresIn)).toBe(ms),
  );
});

describe('passwordProblem', () => {
  it.each([
    ['', '', '', 'required'],
    ['current-secret', '', 'x', 'required'],
    ['', 'a-long-new-password', 'a-long-new-password', 'required'],
    ['current-secret', 'short', 'other', 'tooShort'],
    ['current-secret', '11-chars-xx', '11-chars-xx', 'tooShort'],
    ['same-password-1', 'same-password-1', 'different', 'same'],
    ['current-secret', 'a-long-new-password', 'a-long-new-passwor', 'mismatch'],
    ['current-secret', 'a-long-new-password', '', 'mismatch'],
    ['current-secret', 'a-long-new-password', 'a-long-new-password', null],
    ['current-secret', '12-chars-xxx', '12-chars-xxx', null],
  ])('(%j, %j, %j) → %s', (current, next, confirm, problem) => {
    expect(passwordProblem(current, next, confirm)).toBe(problem);
  });
});
