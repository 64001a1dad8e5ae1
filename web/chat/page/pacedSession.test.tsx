import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chatStore, type ChatSession } from '../chatStore';
import type { Message } from '../types';
import { nextPace, onlyAnswerGrew, PACE_MAX_MS, PACE_MIN_MS, usePacedChatSession } from './pacedSession';

const msg = (id: string, content: string, role: Message['role'] = 'assistant'): Message =>
  ({ id, role, content, created_at: '2026-01-01T00:00:00Z' }) as Message;

const session = (messages: Message[], streaming: boolean): ChatSession => ({ messages, streaming, controller: null });

describe('what may wait for the pace', () => {
  const question = msg('q', 'Why?', 'user');
  const answer = msg('a', 'Be');
  const grown = { ...answer, content: 'Because' };
  it.each([
    ['the streaming answer grew', session([question, answer], true), session([question, grown], true), true],
    ['the stream ended', session([question, answer], true), session([question, grown], false), false],
    ['the stream started', session([question], false), session([question, answer], true), false],
    ['a message was added', session([question, answer], true), session([question, answer, msg('b', '')], true), false],
    ['an earlier message changed', session([question, answer], true), session([{ ...question, id: 'q2' }, grown], true), false],
  ])('%s: %s', (_label, shown, next, waits) => {
    expect(onlyAnswerGrew(shown, next)).toBe(waits);
  });

  it.each([
    [PACE_MIN_MS, 16, PACE_MIN_MS],
    [PACE_MIN_MS, 60, 120],
    [100, 17, 92],
    [150, 400, PACE_MAX_MS],
  ])('pace %d after a frame of %d ms → %d', (pace, frame, next) => {
    expect(nextPace(pace, frame)).toBe(next);
  });
});

describe('the thread view of a streaming session', () => {
  let frames: Array<(t: number) => void> = [];
  let clock = 1000;
  const runFrame = (ms = 16) => {
    clock += ms;
    const due = frames;
    frames = [];
    act(() => due.forEach((f) => f(clock)));
  };
  const put = (s: ChatSession) => act(() => chatStore.setState({ sessions: { c1: s } }));

  beforeEach(() => {
    frames = [];
    vi.spyOn(performance, 'now').mockImplementation(() => clock);
    vi.stubGlobal('requestAnimationFrame', (f: (t: number) => void) => frames.push(f));
    vi.stubGlobal('cancelAnimationFrame', () => undefined);
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    chatStore.setState({ sessions: {} });
  });

  it('draws a growing answer at the pace, and everything else at once', () => {
    const question = msg('q', 'Why?', 'user');
    put(session([question], false));
    const { result } = renderHook(() => usePacedChatSession('c1'));
    expect(result.current.messages).toHaveLength(1);

    put(session([question, msg('a', '')], true));
    expect(result.current.streaming).toBe(true);

    runFrame();
    put(session([question, msg('a', 'Be')], true));
    put(session([question, msg('a', 'Becau')], true));
    expect(result.current.messages[1].content).toBe('');
    runFrame(16);
    expect(result.current.messages[1].content).toBe('');
    runFrame(20);
    expect(result.current.messages[1].content).toBe('Becau');

    // The end of the stream is drawn without waiting for a frame, with the whole text.
    put(session([question, msg('a', 'Because.')], false));
    expect(result.current.streaming).toBe(false);
    expect(result.current.messages[1].content).toBe('Because.');
  });

  it('redraws less often while frames run late', () => {
    put(session([msg('a', '')], true));
    const { result } = renderHook(() => usePacedChatSession('c1'));
    runFrame();
    put(session([msg('a', 'x')], true));
    runFrame(16);
    expect(result.current.messages[0].content).toBe('x');
    const shownAt = clock;
    runFrame(80); // a late frame: the pace becomes 160 ms
    put(session([msg('a', 'xy')], true));
    runFrame(16);
    runFrame(16);
    expect(result.current.messages[0].content).toBe('x');
    for (let i = 0; i < 12 && result.current.messages[0].content === 'x'; i++) runFrame(16);
    expect(result.current.messages[0].content).toBe('xy');
    // Without the late frame it would have come with the first frame after it (96 ms); the pace
    // comes back down 8 ms with each frame on time.
    expect(clock - shownAt).toBeGreaterThan(4 * PACE_MIN_MS);
    expect(clock - shownAt).toBeLessThan(160 + 2 * 16);
  });
});
