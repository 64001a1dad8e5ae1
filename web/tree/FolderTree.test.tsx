import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { FolderTree } from './FolderTree';
import { MoveDialog } from './MoveDialog';
import { useTreeExpansion, TREE_STORAGE_PREFIX } from './expansion';
import { ROOT_KEY, TREE_DRAG_TYPE, type TreeFile, type TreeFolder } from './types';

// x (root) ⊃ c ⊃ g; o at the root.
// Dialogs and user-event typing are slow on a busy machine; these wait for states, not for time.
vi.setConfig({ testTimeout: 30_000 });

const folders: TreeFolder[] = [
  { id: 'x', parentId: null, name: 'X' },
  { id: 'c', parentId: 'x', name: 'C' },
  { id: 'g', parentId: 'c', name: 'G' },
  { id: 'o', parentId: null, name: 'O' },
];
const allOpen = new Set(['x', 'c', 'g', 'o']);

/** A drag's data transfer as the browser hands it to handlers. */
function transfer(types: Record<string, string>) {
  const data = { ...types };
  return {
    get types() { return Object.keys(data); },
    getData: (type: string) => data[type] ?? '',
    setData: (type: string, value: string) => { data[type] = value; },
    dropEffect: 'none',
    effectAllowed: 'all',
    files: [],
    items: [],
  };
}
const row = (name: string) => screen.getByText(name).closest('[role="treeitem"]') as HTMLElement;

describe('FolderTree', () => {
  it('refuses a folder over its own grandchild and over its parent, accepts another folder', () => {
    const onDropInto = vi.fn();
    render(<FolderTree folders={folders} expanded={allOpen} onToggle={() => {}} draggable onDropInto={onDropInto} filesOf={() => []} />);
    const dt = transfer({});
    fireEvent.dragStart(row('X'), { dataTransfer: dt });

    // X sits at the root: the empty area of a tree without a root row is its parent.
    const tree = screen.getByRole('tree');
    fireEvent.dragOver(tree, { dataTransfer: dt });
    expect(tree).not.toHaveClass('tree--drop');

    fireEvent.dragOver(row('G'), { dataTransfer: dt });
    expect(row('G')).not.toHaveClass('tree-row--drop');
    expect(row('G')).toHaveAttribute('aria-disabled', 'true');
    fireEvent.drop(row('G'), { dataTransfer: dt });
    expect(onDropInto).not.toHaveBeenCalled();

    fireEvent.dragStart(row('X'), { dataTransfer: dt });
    fireEvent.dragOver(row('O'), { dataTransfer: dt });
    expect(row('O')).toHaveClass('tree-row--drop');
    fireEvent.drop(row('O'), { dataTransfer: dt });
    expect(onDropInto).toHaveBeenCalledWith('o', { kind: 'folder', id: 'x' });
    expect(row('O')).not.toHaveClass('tree-row--drop');
  });

  it('ignores private data it cannot read and system files it has no handler for', () => {
    const onDropInto = vi.fn();
    render(<FolderTree folders={folders} expanded={new Set()} onToggle={() => {}} draggable onDropInto={onDropInto} />);
    for (const data of ['{not json', '{"kind":"link","id":"x"}']) {
      fireEvent.drop(row('O'), { dataTransfer: transfer({ [TREE_DRAG_TYPE]: data }) });
    }
    const files = transfer({ Files: '' });
    fireEvent.dragOver(row('O'), { dataTransfer: files });
    expect(row('O')).not.toHaveClass('tree-row--drop');
    fireEvent.drop(row('O'), { dataTransfer: files });
    expect(onDropInto).not.toHaveBeenCalled();
  });

  it('hands system files dropped on a row or on the empty area to the files-drop callback', () => {
    const onFilesDrop = vi.fn();
    render(<FolderTree folders={folders} expanded={new Set()} onToggle={() => {}} onFilesDrop={onFilesDrop} />);
    fireEvent.drop(row('O'), { dataTransfer: transfer({ Files: '' }) });
    fireEvent.drop(screen.getByRole('tree'), { dataTransfer: transfer({ Files: '' }) });
    expect(onFilesDrop.mock.calls.map((c) => c[0])).toEqual(['o', null]);
  });

  it('Escape in the new-folder editor removes it without submitting', async () => {
    const onSubmit = vi.fn();
    function Owner() {
      const [creating, setCreating] = useState<string | null | undefined>(null);
      const [text, setText] = useState('');
      return (
        <FolderTree folders={folders} expanded={new Set()} onToggle={() => {}} creatingIn={creating} editValue={text}
          editPlaceholder="Folder name" onEditChange={setText} onEditSubmit={onSubmit} onEditCancel={() => setCreating(undefined)} />
      );
    }
    render(<Owner />);
    const input = screen.getByRole('textbox', { name: 'Folder name' });
    expect(input).toHaveFocus();
    await userEvent.type(input, 'Drafts{Escape}');
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('moves with the keyboard: arrows between rows, right opens, Enter toggles, disabled rows are skipped', async () => {
    const onToggle = vi.fn();
    render(<FolderTree folders={folders} expanded={new Set(['x'])} onToggle={onToggle} disabledIds={new Set(['c'])}
      filesOf={(id) => (id === null ? [{ id: 'd', folderId: null, name: 'note.txt' }] : [])} />);
    act(() => row('X').focus());
    // Rows sort O, X, C, note.txt: below X, C is disabled and note.txt has no action, so nothing takes focus.
    await userEvent.keyboard('{ArrowDown}');
    expect(row('X')).toHaveFocus();
    await userEvent.keyboard('{ArrowUp}');
    expect(row('O')).toHaveFocus();
    await userEvent.keyboard('{ArrowRight}');
    expect(onToggle).toHaveBeenLastCalledWith('o');
    await userEvent.keyboard('{End}{Enter}');
    expect(row('X')).toHaveFocus();
    expect(onToggle).toHaveBeenLastCalledWith('x');
    await userEvent.click(row('C'));
    expect(onToggle).toHaveBeenCalledTimes(2);
  });
});

describe('FolderTree drawing', () => {
  /** Opens and closes folders as an owner does: a new set each time. */
  function Owner(props: { open: string[]; filesOf: (id: string | null) => TreeFile[] | undefined }) {
    const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set(props.open));
    const toggle = (id: string) => setExpanded((set) => {
      const next = new Set(set);
      if (!next.delete(id)) next.add(id);
      return next;
    });
    return <FolderTree folders={folders} expanded={expanded} onToggle={toggle} filesOf={props.filesOf} fileActions={() => <button type="button">Act</button>} />;
  }

  it('a toggle elsewhere draws no row again that shows the same file, and pointing at a row draws that row alone', async () => {
    // A file's title is read when its row is drawn, and only then.
    const draws: string[] = [];
    const counted = (id: string, folderId: string | null): TreeFile => ({
      id, folderId, name: `${id}.txt`,
      get title() { draws.push(id); return `${id}.txt`; },
    });
    const files: Record<string, TreeFile[]> = { root: [counted('r1', null)], x: [counted('x1', 'x'), counted('x2', 'x')], o: [counted('o1', 'o')] };
    render(<Owner open={['x']} filesOf={(id) => files[id ?? 'root'] ?? []} />);
    expect(draws.sort()).toEqual(['r1', 'x1', 'x2']);

    draws.length = 0;
    // Opening O puts its file above all the others: they move down, and are not drawn again.
    await userEvent.click(row('O'));
    expect(row('o1.txt')).toBeInTheDocument();
    expect(draws).toEqual(['o1']);

    draws.length = 0;
    fireEvent.pointerEnter(row('x2.txt'));
    expect(within(row('x2.txt')).getByRole('button', { name: 'Act' })).toBeInTheDocument();
    expect(draws).toEqual(['x2']);
  });

  it('draws a window of a long list, and the keyboard still reaches rows outside it', async () => {
    const many = Array.from({ length: 300 }, (_, i): TreeFile => ({ id: `n${i}`, folderId: null, name: `Note ${i}` }));
    render(<Owner open={[]} filesOf={(id) => (id === null ? many : [])} />);
    const tree = screen.getByRole('tree');
    const drawn = tree.querySelectorAll('[role="treeitem"]').length;
    expect(drawn).toBeGreaterThan(10);
    expect(drawn).toBeLessThan(100);
    expect(tree.querySelector<HTMLElement>('.tree__track')!.style.height).toBe(`${302 * 28}px`);
    expect(screen.queryByText('Note 299')).toBeNull();

    act(() => row('O').focus());
    await userEvent.keyboard('{End}');
    expect(row('Note 299')).toHaveFocus();
    expect(row('Note 299')).toHaveAttribute('aria-level', '1');
    await userEvent.keyboard('{Home}');
    expect(row('O')).toHaveFocus();
  });
});

describe('MoveDialog', () => {
  it('opens on the current parent (the root) with confirm disabled until another folder is chosen', async () => {
    const onConfirm = vi.fn();
    render(<MoveDialog open onOpenChange={() => {}} folders={folders} currentParentId={null} title="Move to…" confirmLabel="Move"
      cancelLabel="Cancel" rootLabel="Root" onConfirm={onConfirm} disabledIds={new Set(['c', 'g'])} />);
    expect(row('Root')).toHaveAttribute('aria-selected', 'true');
    const confirm = screen.getByRole('button', { name: 'Move' });
    expect(confirm).toBeDisabled();
    await userEvent.click(row('G'));
    expect(confirm).toBeDisabled();
    await userEvent.click(row('O'));
    expect(confirm).toBeEnabled();
    await userEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledWith('o');
  });
});

describe('useTreeExpansion', () => {
  function Probe({ name }: { name: string }) {
    const { expanded, toggle } = useTreeExpansion(name);
    return <button type="button" onClick={() => toggle('f2')}>{[...expanded].join(',') || 'none'}</button>;
  }
  it('reads the stored set, keeps strings only, and writes the whole set back', async () => {
    localStorage.setItem(`${TREE_STORAGE_PREFIX}kb.1`, JSON.stringify(['f1', 3, null, ROOT_KEY]));
    render(<Probe name="kb.1" />);
    const button = await screen.findByRole('button', { name: `f1,${ROOT_KEY}` });
    await act(async () => { button.click(); });
    expect(JSON.parse(localStorage.getItem(`${TREE_STORAGE_PREFIX}kb.1`)!)).toEqual(['f1', ROOT_KEY, 'f2']);
  });
});
