import type { QueryClient, QueryKey } from '@tanstack/react-query';
import { projectKeys, projectsApi } from './api';
import type { Items, ProjectFile, ProjectFolder } from './types';

export interface MoveItem {
  kind: 'folder' | 'file';
  id: string;
  /** Where the item is now (null: the root). */
  parentId: string | null;
}

/** Puts the item at its target in the cached lists; returns what to restore when the server refuses. */
export function applyOptimisticMove(client: QueryClient, projectId: string, item: MoveItem, target: string | null): Array<[QueryKey, unknown]> {
  const remembered: Array<[QueryKey, unknown]> = [];
  const remember = (key: QueryKey) => remembered.push([key, client.getQueryData(key)]);
  if (item.kind === 'folder') {
    const key = projectKeys.folders(projectId);
    remember(key);
    client.setQueryData<Items<ProjectFolder>>(key, (old) =>
      old && { ...old, items: old.items.map((f) => (f.id === item.id ? { ...f, parent_id: target } : f)) });
    return remembered;
  }
  if (target === item.parentId) return remembered;
  const fromKey = projectKeys.files(projectId, item.parentId);
  const toKey = projectKeys.files(projectId, target);
  remember(fromKey);
  remember(toKey);
  const moving = client.getQueryData<Items<ProjectFile>>(fromKey)?.items.find((f) => f.id === item.id);
  client.setQueryData<Items<ProjectFile>>(fromKey, (old) => old && { ...old, items: old.items.filter((f) => f.id !== item.id) });
  if (moving && client.getQueryData(toKey) !== undefined) {
    client.setQueryData<Items<ProjectFile>>(toKey, (old) => old && { ...old, items: [...old.items, { ...moving, folder_id: target }] });
  }
  return remembered;
}

export function restore(client: QueryClient, remembered: Array<[QueryKey, unknown]>): void {
  for (const [key, data] of remembered) client.setQueryData(key, data);
}

/** The project, its folders and every file list, and the projects list (file counts); waits for them. */
export function refreshProject(client: QueryClient, projectId: string): Promise<unknown> {
  return Promise.all([
    client.invalidateQueries({ queryKey: projectKeys.one(projectId) }),
    client.invalidateQueries({ queryKey: projectKeys.list }),
  ]);
}

/** The whole move: stop the project's reads under way, land the item at once, ask the server, undo on refusal. */
export async function moveItem(client: QueryClient, projectId: string, item: MoveItem, target: string | null): Promise<void> {
  await client.cancelQueries({ queryKey: projectKeys.one(projectId) });
  const remembered = applyOptimisticMove(client, projectId, item, target);
  try {
    await projectsApi.move(projectId, item, target);
  } catch (error) {
    restore(client, remembered);
    await refreshProject(client, projectId);
    throw error;
  }
  await refreshProject(client, projectId);
}
