import { TREE_DRAG_TYPE, type TreeDragPayload } from './types';

export interface DragFacts {
  /** Data types the drag carries. */
  types: readonly string[];
  /** What this tree started dragging, if anything. */
  dragged: { kind: 'folder' | 'file'; id: string; parentId: string | null; subtree?: ReadonlySet<string> } | null;
  hasFilesDrop: boolean;
  hasDropInto: boolean;
  disabled: ReadonlySet<string>;
}

/** Whether a target (a folder id, or null for the root) takes the drag. */
export function acceptsDrop(target: string | null, facts: DragFacts): boolean {
  if (facts.types.includes('Files')) return facts.hasFilesDrop;
  if (!facts.hasDropInto || !facts.types.includes(TREE_DRAG_TYPE)) return false;
  if (target !== null && facts.disabled.has(target)) return false;
  const dragged = facts.dragged;
  if (dragged?.kind === 'folder') {
    if (target !== null && dragged.subtree?.has(target)) return false;
    // Onto its own parent: it is already there.
    if (dragged.parentId === target) return false;
  }
  return true;
}

/** The private payload of a drop, or null when it is not one this tree understands. */
export function parsePayload(text: string): TreeDragPayload | null {
  try {
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
    const { kind, id } = value as Record<string, unknown>;
    if (typeof id !== 'string' || (kind !== 'folder' && kind !== 'file')) return null;
    return { kind, id };
  } catch {
    return null;
  }
}
