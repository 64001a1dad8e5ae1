// Sign-in and sign-out forget everything of the previous user held by the chat side.
import { registerReset } from '@/session';
import { chatStore } from './chatStore';
import { resetUiPrefs } from './uiPrefs';
import { useSidebarFolding } from './sidebar/folding';

let registered = false;

/** Called once at start-up; the query cache itself is emptied by the session's own reset step. */
export function registerChatReset(): void {
  if (registered) return;
  registered = true;
  registerReset(() => {
    chatStore.getState().reset();
    resetUiPrefs();
    useSidebarFolding.getState().clear();
  });
}
