import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import type { AdminSkill, SkillImportPreview } from '../api';
import { SkillsAdminPage } from './SkillsAdminPage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const base: AdminSkill = {
  id: 'x', slug: null, name: 'x', description: '', icon: 'Sparkles', system_prompt: null, about: null,
  tool_names: [], kb_ids: [], default_model: null, is_default: false, enabled: true, source: 'custom',
};
const builtin: AdminSkill = { ...base, id: 'skill-translator', slug: 'translator', name: 'Translator', source: 'builtin', builtin_key: 'translator' };
const memo: AdminSkill = { ...base, id: 'skill-memo', slug: 'memo', name: 'Memo' };

const preview: SkillImportPreview = {
  items: [{ skill: { name: 'Covenants', slug: 'covenants', description: '', icon: 'Scale', tool_names: ['kb_search'], body_chars: 1 }, warnings: [], conflict: null }],
  errors: [],
};

function choose(file: File) {
  const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
  fireEvent.change(input, { target: { files: [file] } });
}

/** The URLs fetch was asked for, to read the query a multipart call carried. */
function requested(path: string): URL[] {
  return vi.mocked(fetch).mock.calls.map(([input]) => new URL(String(input))).filter((u) => u.pathname.endsWith(path));
}

describe('SkillsAdminPage', () => {
  it('locks deletion of built-ins and drops a deleted skill from the selection', async () => {
    let list = [builtin, memo];
    fakeServer({
      'GET /admin/skills': () => ({ items: list }),
      'DELETE /admin/skills/skill-memo': () => { list = [builtin]; return null; },
    });
    renderAt('/', <SkillsAdminPage />);
    expect(await screen.findByRole('button', { name: 'Delete Translator' })).toBeDisabled();

    fireEvent.click(screen.getByRole('button', { name: 'Actions for Translator' }));
    const menu = await screen.findByRole('menu');
    expect(within(menu).getByRole('menuitem', { name: 'Reset to factory' })).toBeInTheDocument();
    expect(within(menu).queryByRole('menuitem', { name: 'Delete' })).toBeNull();
    fireEvent.keyDown(menu, { key: 'Escape' });

    fireEvent.click(screen.getByRole('checkbox', { name: 'Select every skill' }));
    expect(await screen.findByRole('button', { name: 'Export selected (2)' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Delete Memo' }));
    const confirm = await screen.findByRole('dialog', { name: 'Delete Memo?' });
    fireEvent.click(within(confirm).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('Skill deleted')).toBeInTheDocument();
    expect(await screen.findByRole('button', { name: 'Export selected (1)' })).toBeInTheDocument();
    expect(screen.getByRole('checkbox', { name: 'Select every skill' })).toBeChecked();
  });

  it('previews a package without conflicts, imports it with "fail", and opens again for the same file', async () => {
    fakeServer({
      'GET /admin/skills': { items: [memo] },
      'POST /admin/skills/import/preview': preview,
      'POST /admin/skills/import': { created: ['skill-new'], updated: [], skipped: [] },
    });
    renderAt('/', <SkillsAdminPage />);
    await screen.findByText('Memo');
    const file = new File(['---\nname: Covenants\n---\nCheck.'], 'SKILL.md', { type: 'text/markdown' });

    choose(file);
    const dialog = await screen.findByRole('dialog', { name: 'Import skills' });
    expect(await within(dialog).findByText('Covenants')).toBeInTheDocument();
    expect(within(dialog).getByText('1 character of instructions')).toBeInTheDocument();
    expect(within(dialog).queryByLabelText('If a skill already exists')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Import 1 skill' }));
    expect(await screen.findByText('1 created, 0 updated, 0 skipped')).toBeInTheDocument();
    expect(requested('/admin/skills/import').at(-1)?.searchParams.get('on_conflict')).toBe('fail');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Import skills' })).toBeNull());

    choose(file);
    expect(await screen.findByRole('dialog', { name: 'Import skills' })).toBeInTheDocument();
    await waitFor(() => expect(requested('/admin/skills/import/preview')).toHaveLength(2));
  });

  it('offers the conflict choice and warns before replacing', async () => {
    const conflicting = { ...preview, items: [{ ...preview.items[0], conflict: { name: 'Old covenants' } }] };
    fakeServer({
      'GET /admin/skills': { items: [memo] },
      'POST /admin/skills/import/preview': conflicting,
      'POST /admin/skills/import': { created: [], updated: ['skill-old'], skipped: [] },
    });
    renderAt('/', <SkillsAdminPage />);
    await screen.findByText('Memo');
    choose(new File(['x'], 'pack.zip', { type: 'application/zip' }));
    const dialog = await screen.findByRole('dialog', { name: 'Import skills' });
    expect(await within(dialog).findByText('A skill with this identifier is already installed as “Old covenants”.')).toBeInTheDocument();
    fireEvent.change(within(dialog).getByLabelText('If a skill already exists'), { target: { value: 'overwrite' } });
    expect(within(dialog).getByText(/Replacing keeps the installed skill's id/)).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Import 1 skill' }));
    expect(await screen.findByText('0 created, 1 updated, 0 skipped')).toBeInTheDocument();
    expect(requested('/admin/skills/import').at(-1)?.searchParams.get('on_conflict')).toBe('overwrite');
  });
});
