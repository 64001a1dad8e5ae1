import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { CompliancePage } from './CompliancePage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

describe('CompliancePage', () => {
  it('puts a workspace default in front of a list without one and sends it on save', async () => {
    const server = fakeServer({
      'GET /admin/retention/policies': { items: [{ department_id: 'd2', conversations_days: 5, attachments_days: 0, audit_pseudonymize_days: 0 }] },
      'GET /admin/departments': { items: [{ id: 'd1', name: 'Ops', instructions: '' }, { id: 'd2', name: 'Risk', instructions: '' }] },
      'GET /admin/retention/runs': { items: [] },
      'PUT /admin/retention/policies': (call: { body: unknown }) => call.body,
    });
    renderAt('/', <CompliancePage />);
    const days = await screen.findByLabelText('Conversations (days) — Workspace default');
    fireEvent.change(days, { target: { value: '2.7' } });
    fireEvent.change(screen.getByLabelText('Attachments (days) — Risk'), { target: { value: '-1' } });
    fireEvent.change(screen.getByLabelText('Add department policy'), { target: { value: 'd1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add department policy' }));
    expect(await screen.findByText('Every department already has its own policy.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Save policies' }));
    expect(await screen.findByText('Retention policies saved')).toBeInTheDocument();
    expect(server.of('PUT', '/admin/retention/policies')[0].body).toEqual({
      items: [
        { department_id: null, conversations_days: 2, attachments_days: 0, audit_pseudonymize_days: 0 },
        { department_id: 'd2', conversations_days: 5, attachments_days: 0, audit_pseudonymize_days: 0 },
        { department_id: 'd1', conversations_days: 0, attachments_days: 0, audit_pseudonymize_days: 0 },
      ],
    });
  });
});
