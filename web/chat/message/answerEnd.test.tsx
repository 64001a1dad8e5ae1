import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { initI18n } from '@/i18n';
import type { Message } from '../types';
import { MessageView } from './MessageView';

// Every Markdown parse, by the text parsed: what the end of an answer costs is what it parses.
const parsed = vi.hoisted(() => [] as string[]);
vi.mock('react-markdown', async (original) => {
  const real = (await original<typeof import('react-markdown')>()).default;
  return {
    ...(await original<typeof import('react-markdown')>()),
    default: (props: Parameters<typeof real>[0]) => {
      parsed.push(String(props.children));
      return real(props);
    },
  };
});

beforeAll(async () => {
  await initI18n();
});
beforeEach(() => { parsed.length = 0; });

const answer = (over: Partial<Message>): Message => ({
  id: 'msg-1', role: 'assistant', content: '', created_at: '', attachments: [], tool_calls: [], sources: [], usage: null, ...over,
});

function mount(message: Message) {
  const wrap = (m: Message): ReactNode => (
    <QueryClientProvider client={new QueryClient()}>
      <MessageView conversationId="conv-1" message={m} isLast streaming={false} />
    </QueryClientProvider>
  );
  const view = render(wrap(message));
  return { ...view, show: (m: Message) => view.rerender(wrap(m)) };
}

const TEXT = '# Review\n\nFirst paragraph of the review.\n\n- one\n- two\n\nSee [the report](report.pdf) for the figures.';

describe('the end of an answer', () => {
  it('parses only the block still being written, and links it to what arrived with the end', () => {
    const view = mount(answer({ pending: true }));
    for (let n = 7; n < TEXT.length; n += 7) view.show(answer({ pending: true, content: TEXT.slice(0, n) }));
    view.show(answer({ pending: true, content: TEXT }));
    parsed.length = 0;

    // The end comes with the file the last paragraph links to.
    view.show(answer({
      content: TEXT,
      tool_calls: [{ id: 't1', name: 'file_create', arguments: {}, status: 'done', duration_ms: 3, result: { files: [{ id: 'f-1', filename: 'Report.pdf', size: 10 }] } }],
    }));
    expect(parsed).toEqual(['See [the report](report.pdf) for the figures.']);
    expect(screen.getByRole('link', { name: 'the report' }).getAttribute('href')).toBe('#/viewer/files/f-1');
    // Drawn as the whole text would be.
    expect(view.container.querySelector('h1')?.textContent).toBe('Review');
    expect([...view.container.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['one', 'two']);
    expect(view.container.querySelectorAll('.cm-text p')).toHaveLength(2);
  });

  it('draws a replaced text whole, not cut where the old one settled', () => {
    const view = mount(answer({ content: 'A\n\nB' }));
    view.show(answer({ content: 'Hello world, again' }));
    expect([...view.container.querySelectorAll('.cm-text p')].map((p) => p.textContent)).toEqual(['Hello world, again']);
  });
});
