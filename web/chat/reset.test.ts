import { expect, it, vi } from 'vitest';
import { runReset } from '@/session';
import { queryClient } from '@/api';
import { chatStore } from './chatStore';
import { registerChatReset } from './reset';
import { useUiPrefs } from './uiPrefs';
import { useSidebarFolding } from './sidebar/folding';

it('sign-in and sign-out forget the chat, the last choices, the folding and the cache', async () => {
  registerChatReset();
  registerChatReset(); // registering twice must not double the work
  const controller = new AbortController();
  chatStore.setState({ sessions: { c1: { messages: [], streaming: true, controller } } });
  useUiPrefs.setState({ lastModel: 'm', lastSkillId: 's', settingsOpen: true, sidebarCollapsed: true });
  useSidebarFolding.setState({ folded: { p1: true } });
  queryClient.setQueryData(['conversations'], { items: [{ id: 'x' }] });
  const abort = vi.spyOn(controller, 'abort');

  runReset();

  expect(abort).toHaveBeenCalledTimes(1);
  expect(chatStore.getState().sessions).toEqual({});
  expect(useUiPrefs.getState()).toMatchObject({ lastModel: null, lastSkillId: null, settingsOpen: false, sidebarCollapsed: true });
  expect(useSidebarFolding.getState().folded).toEqual({});
  expect(queryClient.getQueryData(['conversations'])).toBeUndefined();
  // The persisted preferences follow as {state, version: 0}.
  await vi.waitFor(() => {
    expect(JSON.parse(localStorage.getItem('brivan-ui')!)).toEqual({
      state: { sidebarCollapsed: true, lastModel: null, lastSkillId: null }, version: 0,
    });
  });
});
