// Renders console screens against a routed fake of the server's answers.
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import { configure, render } from '@testing-library/react';
import { QueryClientProvider } from '@tanstack/react-query';
import { createMemoryRouter, RouterProvider, type RouteObject } from 'react-router';
import { createQueryClient } from '@/api';
import { Toaster } from '@/frame/ui';
import { useSession } from '@/session/store';

// These tests wait for states; on a busy shared machine reaching them can take a while.
configure({ asyncUtilTimeout: 15_000 });
vi.setConfig({ testTimeout: 60_000 });

export interface Call { method: string; path: string; body: unknown }
type Handler = (call: Call) => unknown;

/**
 * Stubs fetch: `routes` maps "METHOD /path" to an answer (or a function of the call);
 * a thrown `{ status, detail }` answers with that status. Unknown routes answer 404.
 */
export function fakeServer(routes: Record<string, unknown | Handler>) {
  const calls: Call[] = [];
  useSession.setState({ url: 'http://vesk.test', token: 'tok', user: { username: 'admin', role: { is_admin: true } } });
  vi.stubGlobal('fetch', vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    const method = init?.method ?? 'GET';
    const path = url.pathname.replace(/^\/api\/v1/, '');
    const body = typeof init?.body === 'string' ? JSON.parse(init.body) : undefined;
    const call = { method, path, body };
    calls.push(call);
    const route = routes[`${method} ${path}`];
    if (route === undefined) return json({ detail: 'Not found' }, 404);
    try {
      const answer = typeof route === 'function' ? await (route as Handler)(call) : route;
      return answer === null ? new Response(null, { status: 204 }) : json(answer, 200);
    } catch (failure) {
      const { status = 500, detail = 'failed' } = failure as { status?: number; detail?: string };
      return json({ detail }, status);
    }
  }));
  return { calls, of: (method: string, path: string) => calls.filter((c) => c.method === method && c.path === path) };
}

function json(value: unknown, status: number) {
  return new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
}

/** Mounts `element` under the router at `path`; returns the router to read the location. */
export function renderAt(path: string, routes: RouteObject[] | ReactNode) {
  const client = createQueryClient();
  const router = createMemoryRouter(
    Array.isArray(routes) ? routes : [{ path: '*', element: routes }],
    { initialEntries: [path] },
  );
  render(
    <QueryClientProvider client={client}>
      <RouterProvider router={router} />
      <Toaster />
    </QueryClientProvider>,
  );
  return { router, client };
}
