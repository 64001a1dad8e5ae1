import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import { usePageKeys } from './pageKeys';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('Ctrl/Cmd+K', () => {
  it.each([
    ['goes to the composer from the page', false, 1],
    ['is left alone while a modal holds focus', true, 0],
  ])('%s', (_label, withModal, calls) => {
    const focusComposer = vi.fn();
    renderHook(() => usePageKeys({ focusComposer, streaming: false, stop: vi.fn() }));
    let target: HTMLElement = document.body;
    if (withModal) {
      document.body.innerHTML = '<div role="dialog" aria-modal="true"><button>Close</button></div>';
      target = document.querySelector('button')!;
      target.focus();
    }
    target.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
    target.dispatchEvent(new KeyboardEvent('keydown', { key: 'K', metaKey: true, bubbles: true }));
    expect(focusComposer).toHaveBeenCalledTimes(calls * 2);
  });
});
