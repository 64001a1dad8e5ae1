import type { QueryClient, QueryKey } from '@tanstack/react-query';
import { kbApi, kbKeys } from './api';
import type { Items, KbDocument, KbFolder } from './types';

export interface MoveItem {
  kind: 'folder' | 'file';
  id: string;
  /** Where the item is now (null: the root). */
  parentId: string | null;
}

/** Puts the item at its target in the cached lists; returns what to restore when the server refuses. */
export function applyOptimisticMove(client: QueryClient, kbId: string, item: MoveItem, target: string | null): Array<[QueryKey, unknown]> {
  const remembered: Array<[QueryKey, unknown]> = [];
  const remember = (key: QueryKey) => remembered.push([key, client.getQueryData(key)]);
  if (item.kind === 'folder') {
    const key = kbKeys.folders(kbId);
    remember(key);
    client.setQueryData<Items<KbFolder>>(key, (old) =>
      old && { ...old, items: old.items.map((f) => (f.id === item.id ? { ...f, parent_id: target } : f)) });
    return remembered;
  }
  const fromKey = kbKeys.documentList(kbId, item.parentId);
  const toKey = kbKeys.documentList(kbId, target);
  remember(fromKey);
  if (target !== item.parentId) remember(toKey);
  const moving = client.getQueryData<Items<KbDocument>>(fromKey)?.items.find((d) => d.id === item.id);
  if (target === item.parentId) return remembered;
  client.setQueryData<Items<KbDocument>>(fromKey, (old) => old && { ...old, items: old.items.filter((d) => d.id !== item.id) });
  if (moving && client.getQueryData(toKey) !== undefined) {
    client.setQueryData<Items<KbDocument>>(toKey, (old) => old && { ...old, items: [...old.items, { ...moving, folder_id: target }] });
  }
  return remembered;
}

export function restore(client: QueryClient, remembered: Array<[QueryKey, unknown]>): void {
  for (const [key, data] of remembered) client.setQueryData(key, data);
}

/** Invalidates every list of a base and the base list, and waits for them. */
export function refreshBase(client: QueryClient, kbId: string): Promise<unknown> {
  return Promise.all([
    client.invalidateQueries({ queryKey: kbKeys.folders(kbId) }),
    client.invalidateQueries({ queryKey: kbKeys.documents(kbId) }),
    client.invalidateQueries({ queryKey: kbKeys.list }),
  ]);
}

/** The whole move: stop reads under way, land the item at once, ask the server, undo on refusal, refresh. */
export async function moveItem(client: QueryClient, kbId: string, item: MoveItem, target: string | null): Promise<void> {
  await client.cancelQueries({ queryKey: kbKeys.all });
  const remembered = applyOptimisticMove(client, kbId, item, target);
  try {
    await kbApi.move(kbId, item, target);
  } catch (error) {
    restore(client, remembered);
    await refreshBase(client, kbId);
    throw error;
  }
  await refreshBase(client, kbId);
}
