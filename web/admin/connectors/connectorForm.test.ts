import { describe, expect, it } from 'vitest';
import type { Connector } from '../api';
import { connectorBody, connectorForm, isValidConnector, patternLines, uncPath } from './connectorForm';

const existing: Connector = {
  id: 'c1', kind: 'smb', name: 'Docs', kb_id: 'kb1', host: 'files', share: 'dept', path: 'a/b', domain: 'CORP',
  username: 'svc', password_set: true, schedule_minutes: 15, include_globs: ['**/*.pdf'], exclude_globs: [],
  max_file_mb: 20, delete_missing: true, enabled: false, last_run_at: null, last_status: null, last_error: null,
};

describe('connector form', () => {
  it.each([
    ['/a/b/', '\\\\files\\dept\\a\\b'],
    ['', '\\\\files\\dept'],
    ['///', '\\\\files\\dept'],
  ])('path %j shows as %s', (path, unc) => {
    expect(uncPath({ host: 'files', share: 'dept', path })).toBe(unc);
  });

  it.each([
    ['abc', '', 0, 50],
    ['-5', '0', 0, 0],
    ['30', '7.9', 30, 7],
  ])('schedule %j and size %j save as %d and %d', (schedule, size, minutes, mb) => {
    const body = connectorBody({ ...connectorForm(null), schedule_minutes: schedule, max_file_mb: size });
    expect([body.schedule_minutes, body.max_file_mb]).toEqual([minutes, mb]);
  });

  it('patterns keep only non-empty trimmed lines', () => {
    expect(patternLines('  **/*.pdf \r\n\r\n*.docx\r\n   \n')).toEqual(['**/*.pdf', '*.docx']);
  });

  it('an existing connector sends no password unless a new one is typed', () => {
    const form = connectorForm(existing);
    expect(form.include_globs).toBe('**/*.pdf');
    expect(connectorBody({ ...form, password: 'typed but not changing' })).not.toHaveProperty('password');
    expect(connectorBody({ ...form, changePassword: true, password: 'new' }).password).toBe('new');
    expect(connectorBody({ ...connectorForm(null), password: '' })).not.toHaveProperty('password');
  });

  it('needs a name, host, share and knowledge base', () => {
    const ok = { ...connectorForm(null), name: 'n', host: 'h', share: 's', kb_id: 'k' };
    expect(isValidConnector(ok)).toBe(true);
    for (const blank of ['name', 'host', 'share', 'kb_id'] as const) expect(isValidConnector({ ...ok, [blank]: ' '.repeat(blank === 'kb_id' ? 0 : 2) })).toBe(false);
  });
});
