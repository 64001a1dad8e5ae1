import { ROOT_KEY, type TreeFolder } from './types';

// Digit runs compare as numbers; case and accents do not count ("Report 2" < "Report 10", "alpha" = "Alpha").
let collator: Intl.Collator | undefined;

export function compareNames(a: string, b: string): number {
  collator ??= new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
  return collator.compare(a, b);
}

/** Folders grouped by parent (the root under ROOT_KEY), each group sorted by name. */
export function childrenMap(folders: readonly TreeFolder[]): Map<string, TreeFolder[]> {
  const map = new Map<string, TreeFolder[]>();
  for (const folder of folders) {
    const key = folder.parentId ?? ROOT_KEY;
    let group = map.get(key);
    if (!group) map.set(key, (group = []));
    group.push(folder);
  }
  for (const group of map.values()) group.sort((a, b) => compareNames(a.name, b.name));
  return map;
}

/** The folder and every folder below it. */
export function subtreeOf(folderId: string, children: Map<string, TreeFolder[]>): Set<string> {
  const members = new Set([folderId]);
  const queue = [folderId];
  while (queue.length > 0) {
    for (const child of children.get(queue.pop()!) ?? []) {
      if (members.has(child.id)) continue; // a cycle in bad data must not loop forever
      members.add(child.id);
      queue.push(child.id);
    }
  }
  return members;
}
