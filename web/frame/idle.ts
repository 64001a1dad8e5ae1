// Work that can wait for a quiet moment: run when the browser is idle (or after `timeoutMs` at the
// latest); where idle callbacks are missing (WebKit), shortly after.

/** Runs `cb` once the page is idle; the returned function cancels it. */
export function whenIdle(cb: () => void, timeoutMs = 400): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(cb, { timeout: timeoutMs });
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(cb, 30);
  return () => clearTimeout(timer);
}
