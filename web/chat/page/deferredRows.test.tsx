import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, waitFor } from '@testing-library/react';
import { createRef, useRef, useState } from 'react';
import { initI18n } from '@/i18n';
import type { Message } from '../types';
import { FIRST_PAINT_CHARS, initialPlainKeys, nextBatch, WATCH_SPAN } from './deferredRows';
import { firstRowInView, ScrollKeeper } from './revealWindow';
import { Thread } from './Thread';
import { CHUNK_ROWS } from './threadChunks';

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
    let view: ReturnType<typeof render> | undefined;
    const placed = vi.fn((el: HTMLElement) => el.dataset.rowKey);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this === scroller) return { top: 0, bottom: 800 } as DOMRect;
      const all = [...(view?.container.querySelectorAll('.thread__row') ?? [])];
      const span = this.classList.contains('thread__row') ? [this] : [...this.children];
      placed(this);
      const top = all.indexOf(span[0]) * 100 - scroller.scrollTop;
      return { top, bottom: top + span.length * 100 } as DOMRect;
    });
    view = render(<Harness initial={thread(300)} scrollerEl={scroller} />);
    const rows = () => [...view.container.querySelectorAll<HTMLElement>('.thread__row')];
    await waitFor(() => expect(rows()).toHaveLength(300), { timeout: 30_000 });
    const watchedIndexes = () => rows().flatMap((el, i) => (io.observed.has(el) ? [i] : []));

    scroller.scrollTop = 20_000; // row 200 at the top of the view
    act(() => { scroller.dispatchEvent(new Event('scroll')); });
    placed.mockClear();
    await waitFor(() => expect(watchedIndexes()).toContain(200));
    // Only the rows of the chunk at the top of the view are placed one by one; the others are
    // placed by their chunks (a skipped chunk's rows have no layout to ask for).
    const chunkAt = (i: number) => Math.floor(i / CHUNK_ROWS);
    const rowsPlaced = placed.mock.results.map((r) => r.value).filter(Boolean).map((key) => Number(String(key).slice(1)));
    expect(rowsPlaced.length).toBeGreaterThan(0);
    expect(rowsPlaced.filter((i) => chunkAt(i) !== chunkAt(200))).toEqual([]);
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

/**
 * Fake layout for the keeper: elements stacked in order inside their parent, each as tall as its
 * data-h or, without one, as its children together; `root` starts at minus the scroll position.
 */
function stackedLayout(scroller: HTMLElement, root: () => HTMLElement | null) {
  const height = (el: Element): number => {
    const h = (el as HTMLElement).dataset.h;
    return h !== undefined ? Number(h) : [...el.children].reduce((sum, c) => sum + height(c), 0);
  };
  const top = (el: Element): number => {
    if (el === root() || !el.parentElement) return -scroller.scrollTop;
    let at = top(el.parentElement);
    for (const s of el.parentElement.children) {
      if (s === el) break;
      at += height(s);
    }
    return at;
  };
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    if (this === scroller) return { top: 0, bottom: 500 } as DOMRect;
    const t = top(this);
    return { top: t, bottom: t + height(this) } as DOMRect;
  });
}

/** Rows as [key, height], grouped into chunks when given as arrays of rows. */
type Layout = ([string, number] | [string, number][])[];

function buildRows(layout: Layout): HTMLDivElement {
  const root = document.createElement('div');
  const row = ([key, h]: [string, number]) => {
    const el = document.createElement('div');
    el.dataset.rowKey = key;
    el.dataset.h = String(h);
    return el;
  };
  for (const item of layout) {
    if (typeof item[0] === 'string') {
      root.append(row(item as [string, number]));
      continue;
    }
    const chunk = document.createElement('div');
    chunk.className = 'thread__chunk';
    chunk.append(...(item as [string, number][]).map(row));
    root.append(chunk);
  }
  return root;
}

describe('keeping the view when rows above it change', () => {
  const flat: Layout = [['r0', 100], ['r1', 150], ['r2', 150], ['r3', 200]];
  const chunked: Layout = [[['r0', 100], ['r1', 150]], [['r2', 150], ['r3', 200]], ['tail', 50]];
  it.each([
    ['flat rows, the top inside a row', flat, 120, 'r1'],
    ['flat rows, the top at a row boundary', flat, 250, 'r2'],
    ['flat rows, the view above them all', flat, -50, 'r0'],
    ['flat rows, the view below them all', flat, 700, null],
    ['chunks: a row inside the first chunk', chunked, 120, 'r1'],
    ['chunks: the first row of the second chunk, at its boundary', chunked, 250, 'r2'],
    ['chunks: the last row of a chunk', chunked, 450, 'r3'],
    ['chunks: a row after the chunks', chunked, 610, 'tail'],
    ['chunks: the view below them all', chunked, 700, null],
  ])('finds the first row in view: %s', (_label, layout, viewTop, expected) => {
    const scroller = document.createElement('div');
    const root = buildRows(layout);
    stackedLayout(scroller, () => root);
    const found = firstRowInView(root.children, viewTop);
    expect(found?.getAttribute('data-row-key') ?? null).toBe(expected);
  });

  it('moves the scroll position by as far as the first row in view was pushed, also when that row is redrawn', () => {
    const scroller = document.createElement('div');
    const rowsRef = createRef<HTMLDivElement>();
    stackedLayout(scroller, () => rowsRef.current);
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

  it('holds a row inside a chunk while chunks above it take their real height or arrive', () => {
    const scroller = document.createElement('div');
    const rowsRef = createRef<HTMLDivElement>();
    stackedLayout(scroller, () => rowsRef.current);
    // A chunk is [key, estimated height] while skipped, or [key, rows] once laid out.
    type Chunk = [string, number | [string, number, string][]];
    const Rows = ({ epoch, chunks }: { epoch: string; chunks: Chunk[] }) => (
      <ScrollKeeper epoch={epoch} scroller={{ current: scroller }} rows={rowsRef}>
        <div ref={rowsRef}>
          {chunks.map(([key, body]) => (typeof body === 'number'
            ? <div key={key} className="thread__chunk" data-h={body} />
            : (
              <div key={key} className="thread__chunk">
                {body.map(([row, h, kind]) => <div key={row + kind} data-row-key={row} data-h={h} />)}
              </div>
            )))}
        </div>
      </ScrollKeeper>
    );
    const second: [string, number, string][] = [['b0', 100, 'plain'], ['b1', 100, 'plain'], ['b2', 100, 'plain']];
    const view = render(<Rows epoch="a" chunks={[['c0', 400], ['c1', second]]} />);
    scroller.scrollTop = 530; // b1 is the first row in view, 30 px of it above the top

    // The skipped chunk above is laid out and turns out 250 px taller than estimated.
    view.rerender(<Rows epoch="b" chunks={[['c0', [['a0', 300, 'plain'], ['a1', 350, 'plain']]], ['c1', second]]} />);
    expect(scroller.scrollTop).toBe(780);

    // An earlier chunk arrives above and b1 is drawn in full, 200 px taller: the view holds b1's top.
    view.rerender(<Rows epoch="c" chunks={[['cm', 1000], ['c0', [['a0', 300, 'plain'], ['a1', 350, 'plain']]],
      ['c1', [['b0', 100, 'plain'], ['b1', 300, 'full'], ['b2', 100, 'plain']]]]} />);
    expect(scroller.scrollTop).toBe(1780);
  });
});
