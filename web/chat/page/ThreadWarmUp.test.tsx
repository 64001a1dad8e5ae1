import { beforeAll, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render } from '@testing-library/react';
import { initI18n } from '@/i18n';

const idle = vi.hoisted(() => ({ run: null as null | (() => void) }));
vi.mock('@/frame/idle', () => ({ whenIdle: (cb: () => void) => { idle.run = cb; return () => { idle.run = null; }; } }));

import { ThreadWarmUp } from './ThreadWarmUp';

beforeAll(async () => {
  await initI18n();
});

it('lays a sample question and answer out once when idle, and removes it within the same update', () => {
  const laidOut: string[] = [];
  const measure = vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    if (this.classList.contains('thread-warm-up')) {
      laidOut.push([...this.querySelectorAll('[data-message-id]')].map((m) => m.getAttribute('data-message-id')).join(','));
    }
    return new DOMRect();
  });
  const page = () => <QueryClientProvider client={new QueryClient()}><ThreadWarmUp /></QueryClientProvider>;
  const first = render(page());
  expect(document.querySelector('.thread-warm-up')).toBeNull();
  act(() => idle.run?.());
  expect(laidOut).toEqual(['warm-up-question,warm-up-answer']);
  expect(document.querySelector('.thread-warm-up')).toBeNull();

  // Once per page: a chat page shown again does not draw it again.
  first.unmount();
  idle.run = null;
  render(page());
  expect(idle.run).toBeNull();
  measure.mockRestore();
});
