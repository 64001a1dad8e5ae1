// One capture-phase key listener for every open overlay (dialogs, menus, the drawer):
// only the top-most layer sees keys, so Escape closes one thing at a time.

type KeyHandler = (event: KeyboardEvent) => void;

const stack: Array<{ handle: KeyHandler }> = [];

function onKey(event: KeyboardEvent) {
  stack[stack.length - 1]?.handle(event);
}

/** Registers an overlay as the new top layer; returns its removal. */
export function pushLayer(handle: KeyHandler): () => void {
  const layer = { handle };
  if (stack.length === 0) window.addEventListener('keydown', onKey, true);
  stack.push(layer);
  return () => {
    const at = stack.indexOf(layer);
    if (at >= 0) stack.splice(at, 1);
    if (stack.length === 0) window.removeEventListener('keydown', onKey, true);
  };
}

const FOCUSABLE = [
  'a[href]', 'button:not([disabled])', 'textarea:not([disabled])', 'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])', '[tabindex]:not([tabindex="-1"])',
].join(',');

export function focusables(root: HTMLElement, visibleOnly = false): HTMLElement[] {
  const all = Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => el.tabIndex !== -1 || el.hasAttribute('tabindex'));
  return visibleOnly ? all.filter((el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden') : all;
}

/** Moves focus one step inside `root`, wrapping from the last element to the first and back. */
export function cycleFocus(root: HTMLElement, backwards: boolean): void {
  const items = focusables(root, true);
  if (items.length === 0) return;
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next = at < 0
    ? (backwards ? items[items.length - 1] : items[0])
    : items[(at + (backwards ? -1 : 1) + items.length) % items.length];
  next.focus();
}
