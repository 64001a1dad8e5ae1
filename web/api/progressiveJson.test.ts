import { describe, expect, it, vi } from 'vitest';
import { progressiveJson } from './progressiveJson';

/**
 * Feeds the text cut at the given offsets; a batch size of a few characters cuts at nearly every
 * element. The text is taken apart from its first character on, or once `startChars` have come.
 */
function parse(text: string, cuts: number[] = [], batchChars = 8, startChars = 0): unknown {
  const reader = progressiveJson(batchChars, startChars);
  let from = 0;
  for (const at of [...cuts, text.length]) {
    reader.push(text.slice(from, at));
    from = at;
  }
  return reader.end();
}

const everyCut = (text: string) => Array.from({ length: text.length }, (_, i) => i);

// A small generator with a fixed seed, so a failure is the same on every run.
function random(seed: number) {
  let s = seed;
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
}

// Text that is hard to scan: quotes, runs of backslashes, brackets and commas, characters beyond ASCII.
const NASTY = ['"', '\\', '\\\\', '\\"', '[', ']', '{', '}', ',', 'x', ' ', '\n', 'Ж', '😀', '\u2028', '"],"id":'];

function value(next: () => number, depth: number): unknown {
  const pick = next();
  if (depth > 3 || pick < 0.3) {
    const kinds = [() => Math.round(next() * 1e6) / 100, () => next() < 0.5, () => null,
      () => Array.from({ length: Math.floor(next() * 6) }, () => NASTY[Math.floor(next() * NASTY.length)]).join('')];
    return kinds[Math.floor(next() * kinds.length)]();
  }
  if (pick < 0.6) return Array.from({ length: Math.floor(next() * 4) }, () => value(next, depth + 1));
  const out: Record<string, unknown> = {};
  for (let k = Math.floor(next() * 4); k > 0; k--) out[NASTY[Math.floor(next() * NASTY.length)] + k] = value(next, depth + 1);
  return out;
}

/**
 * A conversation-like document: arrays of records under the top-level object, and other members
 * around them. Records nested in a message may begin as a message does (`{"id":"…","content":`).
 */
function document(next: () => number) {
  const nested = () => ({ id: 't', content: value(next, 3) });
  return {
    id: 'c-1',
    title: value(next, 3),
    messages: Array.from({ length: 1 + Math.floor(next() * 40) }, (_, i) => ({
      id: `m-${i}`,
      content: `${value(next, 3)}`.padEnd(Math.floor(next() * 300), '\\"'),
      tool_calls: next() < 0.3 ? [nested(), nested()] : value(next, 1),
    })),
    summary: value(next, 2),
    empty: [],
    more: [value(next, 2), value(next, 2)],
  };
}

describe('progressiveJson', () => {
  it('gives what JSON.parse gives, however the text is cut, without parsing it whole', () => {
    const next = random(7);
    const parseSpy = vi.spyOn(JSON, 'parse');
    try {
      for (let round = 0; round < 60; round++) {
        const doc = document(next);
        const text = JSON.stringify(doc, null, round % 3 === 0 ? 1 : undefined);
        const expected = JSON.parse(text) as unknown;
        const cuts = round % 4 === 0 ? everyCut(text) : Array.from({ length: 6 }, () => Math.floor(next() * text.length)).sort((a, b) => a - b);
        parseSpy.mockClear();
        expect(parse(text, cuts, round % 5 === 0 ? 1e9 : 8, round % 2 ? text.length / 2 : 0)).toEqual(expected);
        // Taken apart, not handed to JSON.parse whole at the end.
        expect(parseSpy.mock.calls.some(([arg]) => arg === text)).toBe(false);
      }
    } finally {
      parseSpy.mockRestore();
    }
  });

  it('parses the elements that are complete before the rest arrives', () => {
    const items = Array.from({ length: 50 }, (_, i) => ({ id: `m-${i}`, content: 'x'.repeat(40) }));
    const text = JSON.stringify({ id: 'c', messages: items, summary: null });
    const reader = progressiveJson(200, 0);
    const parseSpy = vi.spyOn(JSON, 'parse');
    let parsed: string[];
    try {
      reader.push(text.slice(0, text.length / 2));
      parsed = parseSpy.mock.calls.map(([arg]) => arg);
    } finally {
      parseSpy.mockRestore();
    }
    const early = parsed.reduce((n, arg) => n + (JSON.parse(arg) as unknown[]).length, 0);
    expect(early).toBeGreaterThan(10);
    reader.push(text.slice(text.length / 2));
    expect(reader.end()).toEqual(JSON.parse(text));
  });

  it.each([
    ['an array at the top', '[{"a":[1,2]},3]'],
    ['a string at the top', ' "x" '],
    ['a number at the top', '12'],
    ['a key written with escapes', '{"m\\u0065ssages":[1,2,3],"\\"q\\\\":[4]}'],
    ['an array given twice', '{"a":[1,2],"b":0,"a":[3]}'],
    ['an array then another kind under the same key', '{"a":[1,2],"a":{"x":1}}'],
    ['another kind then an array under the same key', '{"a":"s","a":[1,2]}'],
    ['arrays with nothing in them', '{"a":[ ],"b":[],"c":[[]]}'],
    ['white space everywhere', ' \n{ "a" : [ 1 , { "b" : [ 2 ] } ] , "c" : 3 } \n'],
  ])('%s', (_, text) => {
    expect(parse(text, everyCut(text), 1)).toEqual(JSON.parse(text));
  });

  it('keeps a "__proto__" member as a property of its own', () => {
    const parsed = parse('{"__proto__":[1,2],"x":1}', [], 1) as Record<string, unknown>;
    expect(Object.getPrototypeOf(parsed)).toBe(Object.prototype);
    expect(Object.getOwnPropertyDescriptor(parsed, '__proto__')?.value).toEqual([1, 2]);
  });

  it.each([
    ['a comma before the end of an array', '{"a":[1,2,]}'],
    ['a comma with nothing before it', '{"a":[,1]}'],
    ['brackets that do not match', '{"a":[{"x":1],"b":2}'],
    ['a brace closing the array', '{"a":[1,2}'],
    ['text after the end', '{"a":[1]} x'],
    ['a second value', '{"a":[1]}{}'],
    ['no end', '{"a":[1,2'],
    ['an array where a key goes', '{"a":"x"[1]}'],
    ['white space only', '  '],
  ])('throws as JSON.parse does for %s', (_, text) => {
    expect(() => JSON.parse(text)).toThrow(SyntaxError);
    for (const cuts of [[], everyCut(text)]) expect(() => parse(text, cuts, 1)).toThrow(SyntaxError);
  });

  it('goes on when elements stop beginning as the first two did', () => {
    const pad = 'x'.repeat(2100);
    const messages = [{ id: 'a', role: 'user', pad }, { id: 'b', role: 'assistant', pad },
      ...Array.from({ length: 30 }, (_, i) => ({ id: `c${i}`, kind: 'note', text: pad.slice(0, i * 50) }))];
    const text = JSON.stringify({ messages, after: [1] });
    const parseSpy = vi.spyOn(JSON, 'parse');
    try {
      expect(parse(text, Array.from({ length: 40 }, (_, i) => i * 1700))).toEqual({ messages, after: [1] });
      expect(parseSpy.mock.calls.some(([arg]) => arg === text)).toBe(false);
    } finally {
      parseSpy.mockRestore();
    }
  });

  it('parses a text shorter than where taking apart starts whole, once it is in', () => {
    const text = JSON.stringify({ messages: [{ id: 'm-1' }, { id: 'm-2' }] });
    const parseSpy = vi.spyOn(JSON, 'parse');
    try {
      expect(parse(text, everyCut(text), 1, text.length + 1)).toEqual({ messages: [{ id: 'm-1' }, { id: 'm-2' }] });
      expect(parseSpy.mock.calls.map(([arg]) => arg)).toEqual([text]);
    } finally {
      parseSpy.mockRestore();
    }
  });

  it('is undefined for no text', () => {
    expect(parse('')).toBeUndefined();
  });
});
