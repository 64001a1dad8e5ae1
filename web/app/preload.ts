// The first screens' chunks, fetched side by side as soon as the session says which screen comes
// first, instead of one after another as each lazy screen mounts the next (frame, then chat page).
import { useEffect } from 'react';
import { isDesktop, isViewerWindow } from '@/bridge';
import { useSession } from '@/session';
import { firstScreenDrawn, markFirstScreenDrawn } from '@/frame/firstScreen';

const ignore = () => undefined;

export const screenLoaders = {
  frame: () => import('./Frame'),
  chat: () => import('@/chat/page'),
  login: () => import('@/auth/LoginScreen'),
  connect: () => import('@/auth/ConnectScreen'),
};

/** The chunks of the signed-in workspace's first screen: frame with sidebar, and the chat page. */
export function preloadSignedIn(): void {
  // The sidebar and the chat animate as they appear, and use the chat's own code at once.
  markFirstScreenDrawn();
  void Promise.all([screenLoaders.frame(), screenLoaders.chat()]).catch(ignore);
}

/** Starts loading the first screen's chunks once the persisted session is known. */
export function preloadFirstScreen(): void {
  // A viewer window shows one document, never the workspace.
  if (isViewerWindow()) return;
  const go = () => {
    const { token, url } = useSession.getState();
    if (token) preloadSignedIn();
    else if (isDesktop() && !url) void screenLoaders.connect().catch(ignore);
    else void screenLoaders.login().catch(ignore);
  };
  if (useSession.getState().hydrated) {
    go();
    return;
  }
  const stop = useSession.subscribe((s) => {
    if (!s.hydrated) return;
    stop();
    go();
  });
}

/** Once the sign-in form is on screen, the chat behind it loads while the user types. */
export function usePreloadSignedInAfterPaint(): void {
  useEffect(() => {
    let live = true;
    // The form, not its placeholders: the first screen counts as drawn once the form is painted.
    void firstScreenDrawn.then(() => {
      if (live) preloadSignedIn();
    });
    return () => {
      live = false;
    };
  }, []);
}
