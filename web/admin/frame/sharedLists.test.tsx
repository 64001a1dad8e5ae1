// Pages and sheets that read the same list share its cache entry: whichever fills it first, every other
// reader must find what it needs there.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { AdminConsole } from './AdminConsole';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const server = {
  'GET /admin/skills': { items: [{ id: 's1', slug: 'memo', name: 'Memo', description: '', icon: 'Sparkles', system_prompt: null,
    about: null, tool_names: [], kb_ids: [], default_model: null, is_default: false, enabled: true, source: 'custom' }] },
  'GET /admin/roles': { items: [{ id: 'r1', name: 'Analyst', is_admin: false, model_ids: [], kb_ids: [], tool_names: [], skill_ids: [] }] },
  'GET /admin/departments': { items: [{ id: 'd1', name: 'Risk', instructions: null, users_count: 0 }] },
  'GET /admin/endpoints': { items: [{ id: 'e1', name: 'dc-a', base_url: 'http://10.0.0.5:8000/v1', api_key_set: false, enabled: true,
    weight: 1, request_overrides: null, healthy: true, last_checked_at: null, last_error: null,
    models: [{ id: 'model-one', aliases: [], context_length: 8192, tool_mode: 'native', supports_vision: false }] }] },
  'GET /admin/settings': { brand_name: 'Acme', sso_oidc_issuer: 'https://idp.test', audit_syslog_url: 'tcp://siem.test:514' },
  'GET /kb': { items: [{ id: 'kb1', name: 'Credit', description: '', status: 'ready', document_count: 3, department_ids: [] }] },
  'GET /admin/connectors': { items: [{ id: 'c1', kind: 'smb', name: 'Share', kb_id: 'kb1', host: 'h', share: 's', path: '', domain: '',
    username: '', password_set: false, schedule_minutes: 0, include_globs: [], exclude_globs: [], max_file_mb: 50,
    delete_missing: false, enabled: true, last_run_at: null, last_status: null, last_error: null }] },
  'GET /admin/users': { items: [], total: 0 },
  'GET /admin/retention/policies': { items: [] },
  'GET /admin/retention/runs': { items: [] },
  'GET /admin/audit/sinks/status': { sinks: [] },
  'GET /admin/audit': { items: [], total: 0 },
};

interface Reader { name: string; path: string; open?: string; sees: () => Promise<unknown> }

const inDialog = async (text: string) => within(await screen.findByRole('dialog')).findByText(text);
const option = (name: string) => screen.findByRole('option', { name });
// The page being left may still be drawn for a moment: look again until the table holds the text.
const table = (text: string) => waitFor(() => within(screen.getByRole('table')).getByText(text));

/** Every reader of each list that more than one page reads. */
const READERS: Record<string, Reader[]> = {
  skills: [
    { name: 'skills page', path: '/admin/skills', sees: () => table('Memo') },
    { name: 'role sheet', path: '/admin/roles', open: 'New role', sees: () => inDialog('Memo') },
  ],
  roles: [
    { name: 'roles page', path: '/admin/roles', sees: () => table('Analyst') },
    { name: 'user sheet', path: '/admin/users', open: 'New user', sees: () => option('Analyst') },
  ],
  departments: [
    { name: 'departments page', path: '/admin/departments', sees: () => table('Risk') },
    { name: 'user sheet', path: '/admin/users', open: 'New user', sees: () => option('Risk') },
    { name: 'compliance page', path: '/admin/compliance', sees: () => option('Risk') },
    { name: 'knowledge base form', path: '/admin/knowledge', open: 'New knowledge base', sees: () => inDialog('Risk') },
  ],
  endpoints: [
    { name: 'endpoints page', path: '/admin/endpoints', sees: () => table('dc-a') },
    { name: 'role sheet', path: '/admin/roles', open: 'New role', sees: () => inDialog('model-one') },
    { name: 'skill sheet', path: '/admin/skills', open: 'New skill', sees: () => option('model-one') },
    { name: 'settings page', path: '/admin/settings', sees: () => option('model-one') },
  ],
  settings: [
    { name: 'settings page', path: '/admin/settings', sees: () => screen.findByDisplayValue('Acme') },
    { name: 'security page', path: '/admin/security', sees: () => screen.findByDisplayValue('https://idp.test') },
    { name: 'audit delivery', path: '/admin/audit', sees: () => screen.findByDisplayValue('tcp://siem.test:514') },
  ],
  'knowledge bases': [
    { name: 'knowledge page', path: '/admin/knowledge', sees: () => screen.findByText('Credit') },
    { name: 'role sheet', path: '/admin/roles', open: 'New role', sees: () => inDialog('Credit') },
    { name: 'skill sheet', path: '/admin/skills', open: 'New skill', sees: () => inDialog('Credit') },
    { name: 'connectors page', path: '/admin/connectors', sees: () => table('Credit') },
  ],
};

async function visit(reader: Reader) {
  if (!reader.open) {
    expect(await reader.sees()).toBeTruthy();
    return;
  }
  fireEvent.click(await screen.findByRole('button', { name: reader.open }));
  expect(await reader.sees()).toBeTruthy();
  fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
}

const firstReaders = Object.entries(READERS).flatMap(([list, readers]) =>
  readers.map((first) => ({ list, first, rest: readers.filter((r) => r !== first) })));

describe('lists shared between pages', () => {
  // The first reader fills the cache; the others read what it stored (still fresh) without asking again.
  it.each(firstReaders.map((c) => [c.list, c.first.name, c] as const))('%s filled by the %s', async (_list, _name, { first, rest }) => {
    fakeServer(server);
    const { router } = renderAt(first.path, [{ path: '/admin/*', element: <AdminConsole /> }]);
    await visit(first);
    for (const next of rest) {
      await router.navigate(next.path);
      await visit(next);
    }
    expect(screen.queryByText('This page could not be shown')).toBeNull();
  });
});
