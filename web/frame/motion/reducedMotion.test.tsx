import { afterEach, describe, expect, it } from 'vitest';
import { act, render } from '@testing-library/react';
import { useMotionPreference, useReduceMotionAttribute, useReducedMotion } from './reducedMotion';

let seen: boolean[] = [];
function Probe() {
  useReduceMotionAttribute();
  seen.push(useReducedMotion());
  return null;
}

afterEach(() => {
  act(() => useMotionPreference.getState().setUserReduceMotion(false));
  seen = [];
});

describe('reduced motion', () => {
  it('follows the user preference and marks the root element only for it', () => {
    render(<Probe />);
    expect(seen.at(-1)).toBe(false);
    expect(document.documentElement.hasAttribute('data-reduce-motion')).toBe(false);
    act(() => useMotionPreference.getState().setUserReduceMotion(true));
    expect(seen.at(-1)).toBe(true);
    expect(document.documentElement.getAttribute('data-reduce-motion')).toBe('true');
    act(() => useMotionPreference.getState().setUserReduceMotion(false));
    expect(document.documentElement.hasAttribute('data-reduce-motion')).toBe(false);
  });

  it("follows the desktop's setting from the shell like the user's own", () => {
    render(<Probe />);
    act(() => useMotionPreference.getState().setSystemReduceMotion(true));
    expect(seen.at(-1)).toBe(true);
    expect(document.documentElement.getAttribute('data-reduce-motion')).toBe('true');
    act(() => useMotionPreference.getState().setSystemReduceMotion(false));
    expect(seen.at(-1)).toBe(false);
    expect(document.documentElement.hasAttribute('data-reduce-motion')).toBe(false);
  });

  it('follows the system preference without marking the root element', () => {
    const original = window.matchMedia;
    window.matchMedia = ((query: string) => ({
      matches: query === '(prefers-reduced-motion: reduce)', media: query,
      addEventListener() {}, removeEventListener() {},
    })) as unknown as typeof window.matchMedia;
    try {
      render(<Probe />);
      expect(seen.at(-1)).toBe(true);
      expect(document.documentElement.hasAttribute('data-reduce-motion')).toBe(false);
    } finally {
      window.matchMedia = original;
    }
  });
});
