import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import type { Endpoint } from '../api';
import { EndpointsPage } from './EndpointsPage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const endpoint: Endpoint = {
  id: 'e1', name: 'gpu-01', base_url: 'http://10.0.0.5:8000/v1', api_key_set: true, enabled: true, weight: 1,
  request_overrides: null, healthy: null, last_checked_at: null, last_error: null,
  models: [{ id: 'qwen', aliases: ['qwen-latest'], context_length: 32768, tool_mode: 'native', supports_vision: false }],
};

describe('EndpointsPage', () => {
  it('saves an edit without the stored key and closes the sheet once the list is fresh', async () => {
    const server = fakeServer({
      'GET /admin/endpoints': { items: [endpoint] },
      'PATCH /admin/endpoints/e1': (call: { body: unknown }) => ({ ...endpoint, ...(call.body as object) }),
    });
    renderAt('/', <EndpointsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Edit gpu-01' }));
    const sheet = await screen.findByRole('dialog');
    fireEvent.change(within(sheet).getByLabelText('Name'), { target: { value: ' gpu-01b ' } });
    fireEvent.click(within(sheet).getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('Endpoint updated')).toBeInTheDocument();
    expect(server.of('PATCH', '/admin/endpoints/e1')[0].body).toEqual({
      name: 'gpu-01b', base_url: endpoint.base_url, enabled: true, weight: 1, request_overrides: {},
    });
    expect(server.of('GET', '/admin/endpoints')).toHaveLength(2);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
  });

  it('refuses invalid overrides before sending anything and keeps the input', async () => {
    const server = fakeServer({ 'GET /admin/endpoints': { items: [] } });
    renderAt('/', <EndpointsPage />);
    fireEvent.click((await screen.findAllByRole('button', { name: 'New endpoint' }))[0]);
    const sheet = await screen.findByRole('dialog');
    fireEvent.change(within(sheet).getByLabelText('Name'), { target: { value: 'n' } });
    fireEvent.change(within(sheet).getByLabelText('Base URL'), { target: { value: 'http://h/v1' } });
    fireEvent.change(within(sheet).getByLabelText(/Request overrides/), { target: { value: '[1]' } });
    expect(within(sheet).getByText('Must be a JSON object.')).toBeInTheDocument();
    fireEvent.click(within(sheet).getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('Request overrides must be valid JSON')).toBeInTheDocument();
    expect(server.of('POST', '/admin/endpoints')).toHaveLength(0);
    expect(within(sheet).getByLabelText('Name')).toHaveValue('n');
  });

  it('a probe answering with an error refreshes the list, notifies and keeps the failed result open', async () => {
    let checked = false;
    const server = fakeServer({
      'GET /admin/endpoints': () => ({ items: [{ ...endpoint, healthy: checked ? false : null }] }),
      'POST /admin/endpoints/e1/probe': () => {
        checked = true;
        return { error: 'connection refused', ttft_ms: null, tokens_per_s: null, supports_thinking_toggle: null, models: [] };
      },
    });
    renderAt('/', <EndpointsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Probe gpu-01' }));

    expect(await screen.findByText('Probe failed')).toBeInTheDocument();
    const box = await screen.findByRole('region', { name: 'Probe result' });
    expect(box).toHaveTextContent('failed');
    expect(box).toHaveTextContent('connection refused');
    expect(server.of('GET', '/admin/endpoints')).toHaveLength(2);
    expect(server.of('POST', '/admin/endpoints/e1/probe')[0].body).toEqual({});
    await waitFor(() => expect(screen.getAllByRole('img', { name: 'Not answering' }).length).toBeGreaterThan(0));
  });
});
