import { invoke } from './ipc';

// The application's own desktop notifications; one per tag, a newer one replacing the older.
// Activating one raises the main window and emits "brivan://open-conversation" with the tag as
// `conversation_id`.

export async function sendNotification(tag: string, title: string, body: string): Promise<void> {
  await invoke('notify_send', { tag, title, body });
}

export async function withdrawNotification(tag: string): Promise<void> {
  await invoke('notify_withdraw', { tag });
}
