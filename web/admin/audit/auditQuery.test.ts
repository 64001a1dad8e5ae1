import { describe, expect, it } from 'vitest';
import { auditQuery, exportParams, pageRange, readOffset, withFilter, withOffset } from './auditQuery';
import { deliveryBody, deliveryValue, testDescription } from './deliveryForm';

const params = (s: string) => new URLSearchParams(s);

describe('audit filters in the location', () => {
  it.each([['', 0], ['offset=100', 100], ['offset=-50', 0], ['offset=abc', 0], ['offset=', 0]])('%s reads offset %d', (q, n) => {
    expect(readOffset(params(q))).toBe(n);
  });

  it('asks for the set filters only, 50 per page', () => {
    expect(auditQuery(params('kind=login&q=&user_id=u1&offset=50'))).toEqual({ kind: 'login', user_id: 'u1', limit: 50, offset: 50 });
  });

  it('a changed filter returns to the first page; an emptied one leaves the location', () => {
    const onThirdPage = params('kind=login&q=x&offset=100');
    expect(withFilter(onThirdPage, 'kind', 'admin_action').toString()).toBe('kind=admin_action&q=x');
    expect(withFilter(onThirdPage, 'q', '').toString()).toBe('kind=login');
    expect(withOffset(params('kind=login&offset=50'), 0).toString()).toBe('kind=login');
    expect(withOffset(params('kind=login'), 50).toString()).toBe('kind=login&offset=50');
  });

  it.each([[0, 0, 0, 0], [0, 120, 1, 50], [100, 120, 101, 120]])('offset %d of %d shows %d–%d', (offset, total, from, to) => {
    expect(pageRange(offset, total)).toEqual({ from, to });
  });

  it('exports take only the dates', () => {
    expect(exportParams(params('user_id=u&kind=login&q=x&from=2026-01-01&to=2026-02-01')))
      .toEqual({ from: '2026-01-01', to: '2026-02-01' });
    expect(exportParams(params('kind=login'))).toEqual({});
  });
});

describe('delivery settings', () => {
  it('a field shows the edit, else the record, else the default', () => {
    expect(deliveryValue('audit_syslog_format', {}, undefined)).toBe('rfc5424');
    expect(deliveryValue('audit_syslog_format', {}, { audit_syslog_format: 'cef' })).toBe('cef');
    expect(deliveryValue('audit_syslog_url', { audit_syslog_url: '' }, { audit_syslog_url: 'udp://x:514' })).toBe('');
  });

  it.each([
    ['keep', 'ignored', {}],
    ['set', '', {}],  // "Change" without typing keeps the stored token
    ['set', 'tok', { audit_hec_token: 'tok' }],
    ['clear', '', { audit_hec_token: null }],
  ] as const)('token mode %s with %j', (mode, token, extra) => {
    expect(deliveryBody({ audit_hec_url: 'http://h' }, mode, token)).toEqual({ audit_hec_url: 'http://h', ...extra });
  });

  it('the test reports every sink, and success when there are none', () => {
    const line = (name: string, ok: boolean) => `${name}: ${ok ? 'delivered' : 'failed'}`;
    expect(testDescription([], line)).toEqual({ ok: true, description: '' });
    expect(testDescription([{ name: 'syslog', ok: true }, { name: 'hec', ok: false }], line))
      .toEqual({ ok: false, description: 'syslog: delivered · hec: failed' });
  });
});
