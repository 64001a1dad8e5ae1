import { beforeAll, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { initI18n } from '@/i18n';
import type { Message, ToolCall } from '../types';
import { MessageView } from './MessageView';

const viewer = vi.hoisted(() => ({ openViewer: vi.fn(async () => undefined) }));
vi.mock('@/viewer', async (original) => ({ ...(await original<typeof import('@/viewer')>()), openViewer: viewer.openViewer }));
const clipboard = vi.hoisted(() => ({ copyText: vi.fn(async () => true) }));
vi.mock('../markdown/copyText', () => clipboard);

beforeAll(async () => {
  await initI18n();
});

const call = (over: Partial<ToolCall>): ToolCall => ({
  id: Math.random().toString(36), name: 'kb_search', arguments: {}, status: 'done', duration_ms: 12, result: null, ...over,
});

const answer = (over: Partial<Message>): Message => ({
  id: 'msg-1234567890', role: 'assistant', content: '', created_at: '', attachments: [], tool_calls: [], sources: [], usage: null, ...over,
});

function show(message: Message, extra: Partial<Parameters<typeof MessageView>[0]> = {}) {
  const wrap = (node: ReactNode) => <QueryClientProvider client={new QueryClient()}>{node}</QueryClientProvider>;
  return render(wrap(<MessageView conversationId="conv-abcdefgh12" message={message} isLast streaming={false} {...extra} />));
}

describe('answer links', () => {
  it('opens a generated file named differently in case, and leaves script and unknown links inert', () => {
    const { container } = show(answer({
      content: 'See [the report](report.pdf), [bad](javascript:alert(1)), [gone](missing.csv) and <b>bold</b>.',
      tool_calls: [call({ name: 'file_create', result: { files: [{ id: 'f-9', filename: 'Report.PDF', size: 2048 }] } })],
    }));
    const link = screen.getByRole('link', { name: 'the report' });
    expect(link.getAttribute('href')).toBe('#/viewer/files/f-9');
    expect(link.title).toBe('Open Report.PDF');
    fireEvent.click(link);
    expect(viewer.openViewer).toHaveBeenCalledWith({ source: 'files', id: 'f-9', title: 'Report.PDF' });

    expect(screen.queryByRole('link', { name: 'bad' })).toBeNull();
    expect(screen.getByText('bad').title).toBe('Nothing in this message matches “”');
    expect(screen.getByText('gone').title).toBe('Nothing in this message matches “missing.csv”');
    expect(container.querySelector('.md b')).toBeNull();
    expect(container.textContent).toContain('<b>bold</b>');
  });

  it('sends web addresses outside without opener or referrer', () => {
    show(answer({ content: 'Read [the news](https://example.org/n).' }));
    const link = screen.getByRole('link', { name: 'the news' });
    expect(link.getAttribute('target')).toBe('_blank');
    expect(link.getAttribute('rel')).toBe('noopener noreferrer');
    expect(link.title).toBe('Opens outside the app: https://example.org/n');
  });
});

describe('tool activity', () => {
  it('lists the sources of a single knowledge search as its result instead of JSON', () => {
    show(answer({
      content: 'Done.',
      tool_calls: [call({ name: 'kb_search', arguments: { query: 'liquidity  ratio', top_k: 5 }, result: { hits: 2 } })],
      sources: [{ document_id: 'd1', filename: 'policy.pdf', page: 4, score: 0.876 }],
    }));
    const head = screen.getByRole('button', { name: /Searched knowledge/ });
    expect(head.textContent).toContain('kb_search');
    expect(head.textContent).toContain('“liquidity ratio”');
    expect(head.textContent).toContain('12 ms');
    fireEvent.click(head);
    const result = head.parentElement!.querySelector('.cm-tool__sources')!;
    expect(result.textContent).toContain('policy.pdf');
    expect(result.textContent).toContain('p.4');
    expect(result.textContent).toContain('0.88');
    expect(head.parentElement!.textContent).not.toContain('"hits"');
  });

  it('folds three finished steps with a failure into a closed group showing the error dot', () => {
    show(answer({
      content: 'Done.',
      tool_calls: [call({ name: 'web_search' }), call({ name: 'python_run', status: 'error' }), call({ name: 'custom_tool-x' })],
    }));
    const group = screen.getByRole('button', { name: /3 steps/ });
    expect(group.getAttribute('aria-expanded')).toBe('false');
    expect(within(group).getByRole('img').getAttribute('aria-label')).toBe('error');
    expect(screen.queryByText('Ran Python')).toBeNull();
    fireEvent.click(group);
    expect(screen.getByText('Ran Python')).toBeTruthy();
    expect(screen.getByText('Custom tool x')).toBeTruthy();
  });

  it('keeps a running step open until the user closes it, and shows its code apart', () => {
    const running = call({ name: 'python_run', status: 'running', duration_ms: null, arguments: { code: 'print(1)' } });
    const view = show(answer({ pending: true, tool_calls: [running] }));
    expect(screen.getByText('print(1)').tagName).toBe('PRE');
    expect(screen.getByText('Running…')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Ran Python/ }));
    expect(screen.queryByText('print(1)')).toBeNull();
    view.rerender(
      <QueryClientProvider client={new QueryClient()}>
        <MessageView conversationId="c" message={answer({ tool_calls: [{ ...running, status: 'done', duration_ms: 30 }] })} isLast streaming={false} />
      </QueryClientProvider>,
    );
    expect(screen.queryByText('print(1)')).toBeNull();
  });
});

describe('answer parts', () => {
  it('shows one chip per document with its fragments and the best score', () => {
    show(answer({
      content: 'x',
      sources: [
        { document_id: 'd1', filename: 'a.pdf', path: 'Risk/2024/Q3', page: 3, score: 0.41 },
        { document_id: 'd1', filename: 'a.pdf', path: 'Risk/2024/Q3', page: 7, score: 0.83 },
        { document_id: '', filename: 'loose.txt', page: 2, score: 0.1 },
      ],
    }));
    const chip = screen.getByRole('button', { name: 'Open a.pdf' });
    expect(chip.textContent).toContain('…/2024/Q3');
    expect(chip.textContent).toContain('2 fragments');
    expect(chip.title).toBe('Risk/2024/Q3 · score 0.83');
    fireEvent.click(chip);
    expect(viewer.openViewer).toHaveBeenCalledWith({ source: 'documents', id: 'd1', title: 'a.pdf' });
    const loose = screen.getByText('loose.txt').parentElement!;
    expect(loose.tagName).toBe('SPAN');
    expect(loose.textContent).toContain('p.2');
  });

  it('reads "Thinking…" while reasoning and the rounded time afterwards', () => {
    const view = show(answer({ pending: true, reasoning: 'Let me see' }));
    expect(screen.getByText('Thinking…')).toBeTruthy();
    view.rerender(
      <QueryClientProvider client={new QueryClient()}>
        <MessageView conversationId="c" message={answer({ reasoning: 'Let me see', reasoning_ms: 400, content: 'ok' })} isLast streaming={false} />
      </QueryClientProvider>,
    );
    const toggle = screen.getByRole('button', { name: 'Thought for 1 s' });
    fireEvent.click(toggle);
    expect(screen.getByText('Let me see')).toBeTruthy();
  });

  it('copies the full reference of a failed answer and says so only after the copy', async () => {
    show(answer({ error: 'Cannot reach the server', content: 'partial' }));
    const ref = screen.getByRole('button', { name: 'ref: conv-abc / msg-1234' });
    clipboard.copyText.mockResolvedValueOnce(false);
    fireEvent.click(ref);
    await waitFor(() => expect(clipboard.copyText).toHaveBeenCalledTimes(1));
    expect(ref.textContent).not.toBe('Copied');
    fireEvent.click(ref);
    await waitFor(() => expect(ref.textContent).toBe('Copied'));
    expect(clipboard.copyText).toHaveBeenLastCalledWith('conversation conv-abcdefgh12 · message msg-1234567890');
  });

  it('pins the chosen skill from its badge', () => {
    const pin = vi.fn();
    show(answer({ content: 'x', skill_id: 's-7' }), { skillLabel: 'Data analyst', onPinSkill: pin });
    const badge = screen.getByRole('button', { name: /Auto · Data analyst/ });
    expect(badge.title).toBe('Always use Data analyst');
    fireEvent.click(badge);
    expect(pin).toHaveBeenCalledWith('s-7');
  });
});

describe('user message', () => {
  const user = (over: Partial<Message> = {}): Message => answer({ role: 'user', id: 'u1', content: 'Hello **there**', ...over });

  it('shows the text as typed, pictures as thumbnails and other files as chips', () => {
    show(user({ attachments: [{ id: 'a1', filename: 'shot.PNG' }, { id: 'a2', filename: 'notes.txt' }] }));
    expect(screen.getByText('Hello **there**')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Preview shot.PNG' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open notes.txt' }));
    expect(viewer.openViewer).toHaveBeenCalledWith({ source: 'attachments', id: 'a2', title: 'notes.txt' });
  });

  it('edits: Ctrl+Enter sends the trimmed text, Escape cancels, Send waits for text', () => {
    const submit = vi.fn();
    const cancel = vi.fn();
    show(user(), { editing: true, onEditSubmit: submit, onEditCancel: cancel });
    const area = screen.getByRole('textbox', { name: 'Edit the message' }) as HTMLTextAreaElement;
    expect(document.activeElement).toBe(area);
    expect(area.selectionStart).toBe(area.value.length);
    fireEvent.change(area, { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(area, { target: { value: '  New text ' } });
    fireEvent.keyDown(area, { key: 'Enter', ctrlKey: true });
    expect(submit).toHaveBeenCalledWith('u1', 'New text');
    fireEvent.keyDown(area, { key: 'Escape' });
    expect(cancel).toHaveBeenCalled();
  });

  it('offers no actions while the conversation streams', () => {
    const { rerender } = show(user(), { streaming: true });
    expect(screen.queryByRole('button', { name: 'Edit and resend' })).toBeNull();
    rerender(
      <QueryClientProvider client={new QueryClient()}>
        <MessageView conversationId="c" message={user()} isLast={false} streaming={false} onEditStart={() => undefined} />
      </QueryClientProvider>,
    );
    expect(screen.getByRole('button', { name: 'Edit and resend' })).toBeTruthy();
  });
});

describe('actions on touch devices', () => {
  it('toggle with a tap on the message, not on its controls, and hide on a tap outside', () => {
    const original = window.matchMedia;
    window.matchMedia = ((query: string) => ({
      matches: query.includes('hover: none'), media: query, addEventListener: () => undefined, removeEventListener: () => undefined,
    })) as unknown as typeof window.matchMedia;
    try {
      const { container } = show(answer({ content: 'Tap me' }));
      const foot = () => container.querySelector('.cm-assistant__foot')!;
      expect(foot().hasAttribute('data-shown')).toBe(false);
      fireEvent.click(screen.getByText('Tap me'));
      expect(foot().hasAttribute('data-shown')).toBe(true);
      fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
      expect(foot().hasAttribute('data-shown')).toBe(true);
      fireEvent.pointerDown(document.body);
      expect(foot().hasAttribute('data-shown')).toBe(false);
      fireEvent.click(screen.getByText('Tap me'));
      fireEvent.click(screen.getByText('Tap me'));
      expect(foot().hasAttribute('data-shown')).toBe(false);
    } finally {
      window.matchMedia = original;
    }
  });
});
