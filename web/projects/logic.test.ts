import { describe, expect, it } from 'vitest';
import {
  createProjectBody, fileStatusText, instructionsChanged, isSharedProject, projectRecents, reconcileProjectModel, reconcileSkill,
} from './logic';

const t = (key: string, options?: Record<string, unknown>) => (key.startsWith('status.') ? key.slice(7).toUpperCase() : String(options));

describe('the project composer choices', () => {
  const models = [
    { id: 'gone-sick', healthy: false },
    { id: 'well', healthy: true },
    { id: 'unknown', healthy: null },
  ];
  it.each([
    ['a still listed model stays', 'unknown', models, 'unknown'],
    ['a model no longer listed gives way to the first healthy one', 'retired', models, 'well'],
    ['nothing remembered: the first healthy one', null, models, 'well'],
    ['no healthy model: the first', 'retired', [{ id: 'a', healthy: false }, { id: 'b', healthy: null }], 'a'],
    ['an empty list: none', 'retired', [], null],
  ] as const)('%s', (_, chosen, list, expected) => {
    expect(reconcileProjectModel(chosen, list)).toBe(expected);
  });

  it('keeps a chosen skill and otherwise takes the default one, or none', () => {
    const skills = [{ id: 's1', is_default: false }, { id: 's2', is_default: true }];
    expect(reconcileSkill('s1', skills)).toBe('s1');
    expect(reconcileSkill('not-listed', skills)).toBe('not-listed');
    expect(reconcileSkill(null, skills)).toBe('s2');
    expect(reconcileSkill(null, [{ id: 's1' }])).toBeNull();
  });
});

describe('projectRecents', () => {
  it('keeps only this project, newest first', () => {
    const rows = [
      { id: 'old', project_id: 'p', updated_at: '2026-03-01T09:00:00Z' },
      { id: 'other', project_id: 'q', updated_at: '2026-03-09T09:00:00Z' },
      { id: 'unfiled', project_id: null, updated_at: '2026-03-09T10:00:00Z' },
      { id: 'new', project_id: 'p', updated_at: '2026-03-05T09:00:00Z' },
      { id: 'mid', project_id: 'p', updated_at: '2026-03-02T09:00:00Z' },
    ];
    expect(projectRecents(rows, 'p').map((c) => c.id)).toEqual(['new', 'mid', 'old']);
    expect(rows[0].id).toBe('old'); // the cached list itself is left in its order
    expect(projectRecents(undefined, 'p')).toEqual([]);
  });
});

describe('create form', () => {
  const form = { name: '  Basel  ', description: '  ', departmentId: 'dept-risk' };
  it('sends trimmed fields, and a department only for administrators', () => {
    expect(createProjectBody(form, true)).toEqual({ name: 'Basel', department_id: 'dept-risk' });
    expect(createProjectBody(form, false)).toEqual({ name: 'Basel' });
    expect(createProjectBody({ ...form, description: ' Gap analysis ', departmentId: '' }, true))
      .toEqual({ name: 'Basel', description: 'Gap analysis' });
  });
  it('sends nothing for a blank name', () => {
    expect(createProjectBody({ ...form, name: ' \n ' }, true)).toBeNull();
  });
});

describe('small rules', () => {
  it('counts a department alone as shared', () => {
    expect(isSharedProject({ is_shared: false, department_id: 'dept-risk' })).toBe(true);
    expect(isSharedProject({ is_shared: true, department_id: null })).toBe(true);
    expect(isSharedProject({ is_shared: false, department_id: null })).toBe(false);
  });

  it('treats instructions differing only by surrounding blanks as unchanged', () => {
    expect(instructionsChanged('  Cite the files.\n', 'Cite the files.')).toBe(false);
    expect(instructionsChanged('Cite the files!', 'Cite the files.')).toBe(true);
    expect(instructionsChanged('', '')).toBe(false);
  });

  it('describes a file status with its size and, when final and failed or skipped, the reason', () => {
    const file = { status: 'error', error: 'unreadable PDF', skip_reason: null };
    expect(fileStatusText(file, '1.5 KB', t)).toBe('ERROR · 1.5 KB — unreadable PDF');
    expect(fileStatusText({ status: 'skipped', error: null, skip_reason: 'empty file' }, '0 B', t)).toBe('SKIPPED · 0 B — empty file');
    expect(fileStatusText({ status: 'ready', error: 'stale', skip_reason: 'stale' }, '20 MB', t)).toBe('READY · 20 MB');
  });
});
