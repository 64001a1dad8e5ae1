import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, waitFor } from '@testing-library/react';
import { createRef, useRef, useState } from 'react';
import { initI18n } from '@/i18n';
import type { Message } from '../types';
import { FIRST_PAINT_CHARS, initialPlainKeys, nextBatch, WATCH_SPAN } from './deferredRows';
import { firstRowInView, ScrollKeeper } from './revealWindow';
import { Thread } from './Thread';

beforeAll(async () => {
  await initI18n();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const msg = (i: number, content = `message ${i}`): Message => ({
  id: `m${i}`, role: i % 2 === 0 ? 'user' : 'assistant', content, created_at: '', attachments: [],
  tool_calls: [], sources: [], usage: null,
});
const thread = (n: number, content?: (i: number) => string) => Array.from({ length: n }, (_, i) => msg(i, content?.(i)));

describe('which messages a thread opens with in full', () => {
  const long = 'x'.repeat(FIRST_PAINT_CHARS);
  it.each([
    ['a long newest answer: only it and its question', thread(40, (i) => (i === 39 ? long : `message ${i}`)), 38],
    ['short messages: as many as fill about a screen', thread(40), 35],
    ['a short thread: all of it', thread(4), 0],
    ['no messages', [], 0],
  ])('%s', (_label, messages, plain) => {
    const keys = initialPlainKeys(messages);
    expect(keys.size).toBe(plain);
    // Always the oldest ones, never one between messages drawn in full.
    expect([...keys]).toEqual(messages.slice(0, plain).map((m) => m.id));
  });

  it('draws the rows nearest the middle of the view first', () => {
    expect(nextBatch(new Map([['a', 900], ['b', 10], ['c', 300], ['d', 0]]), 3)).toEqual(['d', 'b', 'c']);
  });
});

/** A stand-in IntersectionObserver the test drives: `enter(el)` reports a row near the view. */
function fakeObserver() {
  const observed = new Set<Element>();
  let notify: IntersectionObserverCallback = () => undefined;
  class IO {
    constructor(cb: IntersectionObserverCallback) { notify = cb; }
    observe(el: Element) { observed.add(el); }
    unobserve(el: Element) { observed.delete(el); }
    disconnect() { observed.clear(); }
  }
  vi.stubGlobal('IntersectionObserver', IO);
  return {
    observed,
    enter(el: Element) {
      const box = { top: 0, bottom: 100 } as DOMRectReadOnly;
      notify([{ target: el, isIntersecting: true, boundingClientRect: box, rootBounds: box } as unknown as IntersectionObserverEntry],
        {} as IntersectionObserver);
    },
  };
}

function Harness({ initial, scrollerEl }: { initial: Message[]; scrollerEl?: HTMLDivElement }) {
  const [messages, setMessages] = useState(initial);
  const scroller = useRef(scrollerEl ?? document.createElement('div'));
  const noop = () => undefined;
  (window as unknown as { addMessage: (m: Message) => void }).addMessage = (m) => setMessages((ms) => [...ms, m]);
  return (
    <QueryClientProvider client={new QueryClient()}>
      <Thread conversationId="c1" messages={messages} summary={null} streaming={false} fixedSkill={false} skills={[]}
        editingId={null} scroller={scroller} onRegenerate={noop} onResend={noop} onEditStart={noop} onEditCancel={noop}
        onEditSubmit={noop} onPinSkill={noop} />
    </QueryClientProvider>
  );
}

describe('opening a long thread', () => {
  it('draws the newest answer in full at once, older rows as text until they come near the view', async () => {
    const io = fakeObserver();
    const messages = thread(40, (i) => (i % 2 ? `An **answer** ${i}\n\n| a | b |\n|---|---|\n| 1 | 2 |` : `question ${i}`));
    messages[39] = msg(39, `${'Long answer. '.repeat(300)}\n\n| a | b |\n|---|---|\n| 1 | 2 |`);
    const view = render(<Harness initial={messages} />);
    const row = (id: string) => view.container.querySelector(`[data-message-id="${id}"]`)!.closest('.thread__row')!;

    // The newest answer is Markdown; the one before it, drawn but not yet near, is its text as written.
    expect(row('m39').querySelector('table')).not.toBeNull();
    expect(row('m37').querySelector('table')).toBeNull();
    expect(row('m37').textContent).toContain('| a | b |');
    await waitFor(() => expect(io.observed.has(row('m37'))).toBe(true));

    act(() => io.enter(row('m37')));
    await waitFor(() => expect(row('m37').querySelector('table')).not.toBeNull());
    expect(row('m37').querySelector('strong')?.textContent).toBe('answer');
    expect(row('m35').querySelector('table')).toBeNull();

    // A message that arrives later is drawn in full straight away.
    act(() => (window as unknown as { addMessage: (m: Message) => void }).addMessage(msg(41, 'New | answer\n---|---\nx | y')));
    expect(row('m41').querySelector('table')).not.toBeNull();
  });
});

describe('watching a long thread', () => {
  it('watches only the plain rows around the view, whatever the length, and follows the view as it scrolls', async () => {
    const io = fakeObserver();
    // Fake layout: every row 100 px tall, stacked in order; the view is 800 px tall.
    const scroller = document.createElement('div');
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this === scroller) return { top: 0, bottom: 800 } as DOMRect;
      const rows = [...(this.parentElement?.children ?? [])];
      const top = rows.indexOf(this) * 100 - scroller.scrollTop;
      return { top, bottom: top + 100 } as DOMRect;
    });
    const view = render(<Harness initial={thread(300)} scrollerEl={scroller} />);
    const rows = () => [...view.container.querySelectorAll<HTMLElement>('.thread__row')];
    await waitFor(() => expect(rows()).toHaveLength(300), { timeout: 30_000 });
    const watchedIndexes = () => rows().flatMap((el, i) => (io.observed.has(el) ? [i] : []));

    scroller.scrollTop = 20_000; // row 200 at the top of the view
    act(() => { scroller.dispatchEvent(new Event('scroll')); });
    await waitFor(() => expect(watchedIndexes()).toContain(200));
    expect(io.observed.size).toBeLessThanOrEqual(2 * WATCH_SPAN);
    expect(Math.min(...watchedIndexes())).toBeGreaterThanOrEqual(200 - WATCH_SPAN);
    expect(Math.max(...watchedIndexes())).toBeLessThan(200 + WATCH_SPAN);

    scroller.scrollTop = 5_000;
    act(() => { scroller.dispatchEvent(new Event('scroll')); });
    await waitFor(() => expect(watchedIndexes()).toContain(50));
    expect(watchedIndexes()).not.toContain(200);
    expect(io.observed.size).toBeLessThanOrEqual(2 * WATCH_SPAN);
  }, 60_000);
});

describe('keeping the view when rows above it change', () => {
  it('finds the first row in view', () => {
    const rows = [0, 100, 250, 400].map((top, i, all) => ({
      getBoundingClientRect: () => ({ top, bottom: all[i + 1] ?? 600 }),
    })) as unknown as Element[];
    expect.soft(firstRowInView(rows, 120)).toBe(rows[1]);
    expect.soft(firstRowInView(rows, 250)).toBe(rows[2]);
    expect.soft(firstRowInView(rows, -50)).toBe(rows[0]);
    expect.soft(firstRowInView(rows, 700)).toBeNull();
  });

  it('moves the scroll position by as far as the first row in view was pushed, also when that row is redrawn', () => {
    // Fake layout: rows stacked in order, each as tall as its data-h; the view starts at 0.
    const scroller = document.createElement('div');
    const rowsRef = createRef<HTMLDivElement>();
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this === scroller) return { top: 0, bottom: 500 } as DOMRect;
      const siblings = [...(this.parentElement?.children ?? [])] as HTMLElement[];
      let top = -scroller.scrollTop;
      for (const s of siblings) {
        if (s === this) break;
        top += Number(s.dataset.h);
      }
      return { top, bottom: top + Number(this.dataset.h) } as DOMRect;
    });
    const Rows = ({ epoch, rows }: { epoch: string; rows: [string, number, string][] }) => (
      <ScrollKeeper epoch={epoch} scroller={{ current: scroller }} rows={rowsRef}>
        <div ref={rowsRef}>
          {rows.map(([key, h, kind]) => <div key={key + kind} data-row-key={key} data-h={h} />)}
        </div>
      </ScrollKeeper>
    );
    const view = render(<Rows epoch="a" rows={[['r1', 100, 'plain'], ['r2', 100, 'plain'], ['r3', 100, 'plain']]} />);
    scroller.scrollTop = 150; // r2 is the first row in view, 50 px of it above the top

    // Two rows added above and r1 drawn taller: r2 moved 300 px down, and so does the view.
    view.rerender(<Rows epoch="b" rows={[['r0', 120, 'full'], ['rx', 80, 'full'], ['r1', 200, 'full'], ['r2', 100, 'plain'], ['r3', 100, 'plain']]} />);
    expect(scroller.scrollTop).toBe(450);

    // r2 itself is redrawn (a new element under the same key) as r1 grows by 100 px: r2 is still
    // the row to hold.
    view.rerender(<Rows epoch="c" rows={[['r0', 120, 'full'], ['rx', 80, 'full'], ['r1', 300, 'full'], ['r2', 400, 'full'], ['r3', 100, 'plain']]} />);
    expect(scroller.scrollTop).toBe(550);

    // Without a change of epoch (a streamed delta below), nothing is measured or moved.
    view.rerender(<Rows epoch="c" rows={[['r0', 520, 'full'], ['rx', 80, 'full'], ['r1', 300, 'full'], ['r2', 400, 'full'], ['r3', 100, 'plain']]} />);
    expect(scroller.scrollTop).toBe(550);
  });
});
