import { queryClient } from '@/api/queryClient';

type ResetHook = () => void;

// Called on every sign-in and on sign-out of a signed-in user, so nothing of one
// user's data survives into the next session. The query cache is always emptied.
const hooks: ResetHook[] = [() => queryClient.clear()];

/** Adds a reset step; returns a function that removes it. */
export function registerReset(fn: ResetHook): () => void {
  hooks.push(fn);
  return () => {
    const index = hooks.indexOf(fn);
    if (index >= 0) hooks.splice(index, 1);
  };
}

/** Runs every reset step in registration order; one failing step does not stop the others. */
export function runReset(): void {
  for (const hook of [...hooks]) {
    try {
      hook();
    } catch {
      // A broken step must not keep the rest of the session data alive.
    }
  }
}
