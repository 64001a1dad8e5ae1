import { describe, expect, it } from 'vitest';
import { presets, stillPreset } from './presets';

describe('stillPreset', () => {
  it('keeps every state but makes every transition instant, including staggers and repeats', () => {
    for (const [name, preset] of Object.entries(presets)) {
      const still = stillPreset(preset);
      expect(Object.keys(still), name).toEqual(Object.keys(preset));
      for (const variant of Object.values(still)) {
        const { transition, ...state } = variant as Record<string, unknown>;
        expect(transition, name).toMatchObject({ duration: 0, delay: 0, staggerChildren: 0, delayChildren: 0 });
        for (const value of Object.values(state)) expect(Array.isArray(value), name).toBe(false);
      }
    }
    expect(stillPreset(presets.popIn).initial).toMatchObject({ opacity: 0, scale: 0.96, y: 4 });
    expect(stillPreset(presets.shimmer).enter).toMatchObject({ opacity: 0.5 });
  });
});
