import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { adminApi, adminKeys, type ReindexRecord } from '../api';
import { KnowledgeAdminPage } from './KnowledgeAdminPage';

beforeAll(() => Promise.all([loadNamespace('admin'), loadNamespace('knowledge')]));
afterEach(() => vi.unstubAllGlobals());

const base = {
  id: 'kb1', name: 'Policies', description: '', status: 'ready', document_count: 4, chunk_count: 9,
  embedding_model: 'bge-m3', needs_reindex: true, department_ids: [],
};

function serve(progress: () => ReindexRecord, status: () => string = () => 'ready') {
  return fakeServer({
    'GET /kb': () => ({ items: [{ ...base, status: status() }] }),
    'GET /admin/settings': { rag_embedding_model: 'e5-large' },
    'GET /admin/kb/kb1/reindex': () => progress(),
    'POST /admin/kb/kb1/reindex': { status: 'running', total_docs: 4, done_docs: 0 },
  });
}

const toast = (text: string) => screen.queryByText(text)?.closest('[data-sonner-toast]') ?? null;

describe('KnowledgeAdminPage reindex', () => {
  it('follows a reindex started here through its progress to finished', async () => {
    let record: ReindexRecord = { status: 'running', total_docs: 4, done_docs: 1 };
    const server = serve(() => record);
    renderAt('/admin/knowledge/kb1', <KnowledgeAdminPage />);
    expect(await screen.findByText(/Indexed with bge-m3, while retrieval now runs on e5-large\./)).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Reindex' }));
    expect(await screen.findByText('Reindexing — 1 of 4 documents')).toBeInTheDocument();
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '25');
    expect(screen.queryByText(/Indexed with/)).toBeNull(); // the warning gives way to the progress
    expect(screen.getByRole('button', { name: /Reindex$/ })).toBeDisabled();
    // Notifications load with the first one, so the notice may arrive a moment after the progress.
    await waitFor(() => expect(toast('Reindex started')).not.toBeNull());

    const listReads = server.of('GET', '/kb').length;
    record = { status: 'done', total_docs: 4, done_docs: 4 };
    await waitFor(() => expect(toast('Reindex finished')).not.toBeNull());
    expect(server.of('GET', '/kb').length).toBeGreaterThan(listReads);
    expect(screen.queryByText(/Reindexing —/)).toBeNull();
    const polls = server.of('GET', '/admin/kb/kb1/reindex').length;
    await new Promise((r) => setTimeout(r, 2000));
    expect(server.of('GET', '/admin/kb/kb1/reindex').length).toBe(polls); // following stopped
  });

  it('reports a failure seen after running, and stays quiet about an outcome it never saw running', async () => {
    let record: ReindexRecord = { status: 'error', total_docs: 4, done_docs: 2, error: 'old failure' };
    let status = 'indexing';
    serve(() => record, () => status);
    renderAt('/admin/knowledge/kb1', <KnowledgeAdminPage />);
    await waitFor(() => expect(screen.getAllByText('Indexing').length).toBeGreaterThan(0));
    // An indexing base is followed, but its last reindex ended before this page was opened.
    await screen.findByText(/Indexed with/);
    expect(toast('Reindex failed')).toBeNull();

    record = { status: 'running', total_docs: 0, done_docs: 0 };
    fireEvent.click(screen.getByRole('button', { name: 'Reindex' }));
    expect(await screen.findByText('Reindexing — 0 of 0 documents')).toBeInTheDocument();
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '0');
    record = { status: 'error', total_docs: 0, done_docs: 0, error: 'disk full' };
    status = 'error';
    await waitFor(() => expect(toast('Reindex failed')?.textContent).toContain('disk full'));
  });
});

describe('KnowledgeAdminPage delete', () => {
  const connector = (name: string, kb_id: string) => ({ id: `c-${name}`, name, kb_id });

  it('names the connectors that fill a base and does not offer the delete while they do', async () => {
    fakeServer({
      'GET /kb': { items: [base] },
      'GET /admin/settings': {},
      'GET /admin/kb/kb1/reindex': { status: 'idle', total_docs: 0, done_docs: 0 },
      'GET /admin/connectors': { items: [connector('Share B', 'kb1'), connector('Other', 'kb2'), connector('Share A', 'kb1')] },
    });
    renderAt('/admin/knowledge/kb1', <KnowledgeAdminPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('dialog');
    expect(await within(dialog).findByText(/Connectors fill this knowledge base: Share B, Share A\./)).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Delete' })).toBeDisabled();
  });

  it('refreshes the roles and skills the server stopped naming the deleted base in', async () => {
    const server = fakeServer({
      'GET /kb': { items: [base] },
      'GET /admin/settings': {},
      'GET /admin/kb/kb1/reindex': { status: 'idle', total_docs: 0, done_docs: 0 },
      'GET /admin/connectors': { items: [] },
      'GET /admin/roles': { items: [] },
      'GET /admin/skills': { items: [] },
      'DELETE /admin/kb/kb1': null,
    });
    const { client } = renderAt('/admin/knowledge/kb1', <KnowledgeAdminPage />);
    // A role sheet and the skills page read these earlier in the visit.
    await client.fetchQuery({ queryKey: adminKeys.roles, queryFn: adminApi.listRoles });
    await client.fetchQuery({ queryKey: adminKeys.skills, queryFn: adminApi.listSkills });
    fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('dialog');
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Delete' })).toBeEnabled());
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(server.of('DELETE', '/admin/kb/kb1')).toHaveLength(1));
    await waitFor(() => {
      expect(client.getQueryState(adminKeys.roles)?.isInvalidated).toBe(true);
      expect(client.getQueryState(adminKeys.skills)?.isInvalidated).toBe(true);
    });
  });
});
