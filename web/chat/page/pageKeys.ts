// Page-wide keys: Ctrl/Cmd+K goes to the composer, Escape stops the answer being written.
import { useEffect, useRef } from 'react';

interface Keys {
  focusComposer(): void;
  streaming: boolean;
  stop(): void;
}

/** A modal (dialog, sheet, lightbox) owns the keyboard while it is open: focus stays in it. */
function modalOpen(target: EventTarget | null): boolean {
  if (target instanceof Element && target.closest('[aria-modal="true"]')) return true;
  return document.querySelector('[aria-modal="true"]') !== null;
}

export function usePageKeys(keys: Keys) {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // An overlay (menu, lightbox, popover) that took the key has the last word.
      if (e.defaultPrevented) return;
      if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'k') {
        if (modalOpen(e.target)) return;
        e.preventDefault();
        latest.current.focusComposer();
      } else if (e.key === 'Escape' && latest.current.streaming) {
        latest.current.stop();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
