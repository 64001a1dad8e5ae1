import { describe, expect, it } from 'vitest';
import type { TFunction } from 'i18next';
import { filterSlash, slashCommands, slashOpensAbove, slashToken, type Shortcut } from './slash';

const t = ((key: string) => key) as unknown as TFunction;
const shortcuts: Shortcut[] = [
  { id: 's1', command: 'standup', text: 'Write my stand-up notes\nfrom the last answer', mode: 'send' },
  { id: 's2', command: 'table', text: 'A shadow of the built-in', mode: 'insert' },
  { id: 's3', command: 'cite', text: 'Add citations', mode: 'insert' },
];
const all = slashCommands(t, shortcuts, { hasConversation: true, busy: false });
const tokens = (token: string) => filterSlash(all, token).map((c) => c.token);

describe('slash menu', () => {
  it('reads the token only from a single slash word', () => {
    expect(slashToken('/')).toBe('');
    expect(slashToken('/CoMp')).toBe('comp');
    expect(slashToken('/two words')).toBeNull();
    expect(slashToken('/tab\n')).toBeNull();
    expect(slashToken('hello /x')).toBeNull();
  });

  it('lists built-ins first, then personal shortcuts, never one shadowing a built-in', () => {
    expect(all.map((c) => c.id)).toEqual(['summarize', 'compact', 'simplify', 'translate', 'table', 'custom:s1', 'custom:s3']);
    const standup = all.find((c) => c.id === 'custom:s1')!;
    expect(standup).toMatchObject({ name: '/standup', kind: 'custom', send: true, description: 'Write my stand-up notes' });
    expect(all.find((c) => c.id === 'custom:s3')!.send).toBe(false);
    expect(all.find((c) => c.id === 'table')!.text).toBe('chat:slash.commands.table.prompt');
  });

  it.each([
    ['', ['summarize', 'simplify', 'translate', 'table', 'standup', 'cite']],
    ['c', ['cite']],
    ['co', ['compact']],
    ['s', ['summarize', 'simplify', 'standup']],
    ['tablex', []],
  ])('filters "/%s"', (token, expected) => {
    expect(tokens(token)).toEqual(expected);
  });

  it('disables compaction without a conversation and while busy, with the reason as hint', () => {
    const none = slashCommands(t, [], { hasConversation: false, busy: false });
    const busy = slashCommands(t, [], { hasConversation: true, busy: true });
    expect(none.filter((c) => c.kind === 'compact').map((c) => c.disabledHint)).toEqual(['chat:slash.needsConversation', 'chat:slash.needsConversation']);
    expect(busy.find((c) => c.id === 'summarize')!.disabledHint).toBe('chat:slash.busy');
    expect(busy.find((c) => c.id === 'simplify')!.disabledHint).toBeUndefined();
    expect(all.find((c) => c.id === 'summarize')!.disabledHint).toBeUndefined();
  });

  it('opens above only when 64 px of window remain over the menu', () => {
    // 3 rows: 3 × 30 + 14 = 104 px; 10 rows are capped at 280 px.
    expect(slashOpensAbove(3, 169)).toBe(true);
    expect(slashOpensAbove(3, 168)).toBe(false);
    expect(slashOpensAbove(10, 345)).toBe(true);
    expect(slashOpensAbove(10, 344)).toBe(false);
  });
});
