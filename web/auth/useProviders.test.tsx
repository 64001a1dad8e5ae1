import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { useSession } from '@/session';
import { useProviders } from './useProviders';

const answers: Record<string, unknown> = {
  'https://a.test/api/v1/auth/providers': { local: true, oidc: [{ id: 'alpha', name: 'Alpha SSO' }] },
  'https://b.test/api/v1/auth/providers': { local: false, oidc: [{ id: 'beta', name: 'Beta ID' }] },
};

beforeEach(() => {
  vi.stubGlobal('fetch', async (input: RequestInfo | URL) =>
    new Response(JSON.stringify(answers[String(input)] ?? {}), { status: 200, headers: { 'Content-Type': 'application/json' } }),
  );
  useSession.setState({ hydrated: true, url: 'https://a.test', token: null });
});
afterEach(() => vi.unstubAllGlobals());

describe('useProviders', () => {
  it('after "Change server" shows the new server’s providers, never the cached ones of the previous server', async () => {
    const client = new QueryClient();
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
    const { result } = renderHook(() => useProviders(), { wrapper });
    await waitFor(() => expect(result.current.providers.oidc.map((p) => p.name)).toEqual(['Alpha SSO']));

    act(() => {
      useSession.getState().setUrl('https://b.test');
    });
    expect(result.current.providers.oidc.map((p) => p.name)).not.toContain('Alpha SSO');
    await waitFor(() => expect(result.current.providers).toMatchObject({ local: false, oidc: [{ id: 'beta', name: 'Beta ID' }] }));
  });
});
