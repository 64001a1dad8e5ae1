import { describe, expect, it, vi } from 'vitest';

// The signal is one per page: every case starts from a freshly loaded module.
async function fresh() {
  vi.resetModules();
  const mod = await import('./firstScreen');
  let drawn = false;
  void mod.firstScreenDrawn.then(() => { drawn = true; });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { ...mod, drawn: async () => { await settle(); return drawn; } };
}

describe('first screen drawn', () => {
  it('waits for the content a painted screen holds back, and for every hold', async () => {
    const s = await fresh();
    const form = s.holdFirstScreen();
    const other = s.holdFirstScreen();
    s.firstScreenPainted();
    expect(await s.drawn()).toBe(false);
    form();
    // A release given twice must not count for the other hold.
    form();
    expect(await s.drawn()).toBe(false);
    other();
    expect(await s.drawn()).toBe(true);
  });

  it('is not drawn by content that arrives before the screen is painted', async () => {
    const s = await fresh();
    s.holdFirstScreen()();
    expect(await s.drawn()).toBe(false);
    s.firstScreenPainted();
    expect(await s.drawn()).toBe(true);
  });
});
