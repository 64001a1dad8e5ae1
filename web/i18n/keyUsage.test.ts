import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { checkKeyUses, extractKeyUses } from './keyUsage';
import type { Catalog } from './catalogCheck';

const WEB = path.resolve(__dirname, '..');
const SKIP_DIRS = new Set(['node_modules', 'dist', 'test', 'public']);

/** The application's own sources: every .ts/.tsx file but tests and type declarations. */
function sourceFiles(dir = WEB): string[] {
  const out: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) { if (!SKIP_DIRS.has(entry.name)) out.push(...sourceFiles(full)); continue; }
    if (!/\.tsx?$/.test(entry.name) || /\.test\.tsx?$/.test(entry.name) || entry.name.endsWith('.d.ts')) continue;
    out.push(full);
  }
  return out;
}

/** The catalog as the files on disk hold it, whatever namespaces exist. */
function catalogOnDisk(): Catalog {
  const catalog: Catalog = {};
  const root = path.join(WEB, 'i18n/locales');
  for (const language of readdirSync(root)) {
    for (const file of readdirSync(path.join(root, language))) {
      if (!file.endsWith('.json')) continue;
      (catalog[language as keyof Catalog] ??= {})[file.slice(0, -5)] = JSON.parse(readFileSync(path.join(root, language, file), 'utf8'));
    }
  }
  return catalog;
}

describe('keys the code looks up', () => {
  it('exist in every language, with the plural forms each needs', () => {
    const uses = sourceFiles().flatMap((file) => extractKeyUses(readFileSync(file, 'utf8'), path.relative(WEB, file)));
    // The extraction must see the code's lookups at all, or the check would pass on nothing.
    expect(uses.some((u) => u.ns === 'settings' && u.key === 'title')).toBe(true);
    expect(uses.some((u) => u.ns === 'sidebar' && u.key === 'account.signOut')).toBe(true);
    expect(checkKeyUses(uses, catalogOnDisk())).toEqual([]);
  }, 60_000);
});

const catalog: Catalog = {
  en: {
    common: { close: 'Close' },
    files: { title: 'Files', count_one: '{{count}} file', count_other: '{{count}} files', kinds: { pdf: 'PDF', doc: 'Doc' },
      queued: '{{count}} file(s) queued', guide: { body: ['One', 'Two'] } },
  },
  ru: {
    common: { close: 'Закрыть' },
    files: { title: 'Файлы', count_one: '{{count}} файл', count_few: '{{count}} файла', count_many: '{{count}} файлов',
      count_other: '{{count}} файла', kinds: { pdf: 'PDF', doc: 'Док' }, queued: '{{count}} в очереди', guide: { body: ['Один', 'Два'] } },
  },
  hy: {
    common: { close: 'Փակել' },
    files: { title: 'Ֆայլեր', count_one: '{{count}} ֆայլ', count_other: '{{count}} ֆայլ', kinds: { pdf: 'PDF', doc: 'Փաստ' },
      queued: '{{count}} հերթում', guide: { body: ['Մեկ', 'Երկու'] } },
  },
};

function problems(source: string, edit?: (c: Catalog) => void): string[] {
  const copy = structuredClone(catalog);
  edit?.(copy);
  return checkKeyUses(extractKeyUses(source, 'x.tsx'), copy);
}

describe('key check', () => {
  it('resolves keys through the namespaces in scope, aliases, parameters, templates and both branches', () => {
    const source = `
      import { i18n, useTranslation } from '@/i18n';
      export function A({ n, kind, many }) {
        const { t } = useTranslation(['files', 'common']);
        const { t: tc } = useTranslation();
        const label = () => t(many ? 'count' : 'title', { count: n });
        return <p title={tc('close')}>{label()}{t(\`kinds.\${kind}\`)}{t('common:close')}{t('queued', { count: n })}</p>;
      }
      export function helper(t, n) { return t('files:count', { count: n }) + i18n.t('close') + t('title'); }
      export function Guide({ id }) { const { t } = useTranslation('files'); return t(\`\${id}.body\`, { returnObjects: true }); }
    `;
    expect(problems(source)).toEqual([]);
  });

  it.each([
    ['a key missing in one language', `function A() { const { t } = useTranslation('files'); return t('title'); }`,
      (c: Catalog) => delete (c.hy!.files as Record<string, unknown>).title, 'x.tsx:1: files:title missing in hy'],
    ['a Russian plural without _many', `function A(n) { const { t } = useTranslation('files'); return t('count', { count: n }); }`,
      (c: Catalog) => delete (c.ru!.files as Record<string, unknown>).count_many, 'x.tsx:1: files:count_many missing in ru'],
    ['a plural key looked up without count', `function A() { const { t } = useTranslation('files'); return t('count'); }`,
      undefined, 'x.tsx:1: files:count missing in en'],
    ['a template that matches nothing', `function A(k) { const { t } = useTranslation('files'); return t(\`sizes.\${k}\`); }`,
      undefined, 'x.tsx:1: files:sizes.* matches no key in en'],
    ['an unknown namespace', `function A() { const { t } = useTranslation('files'); return t('billing:title'); }`,
      undefined, 'x.tsx:1: billing:title uses an unknown namespace'],
    ['a key of a handed-in t that no namespace holds', `export function f(t) { return t('nowhere'); }`,
      undefined, 'x.tsx:1: nowhere is in no namespace in every language'],
    ['a key of a handed-in t that one language lacks', `export function f(t) { return t('title'); }`,
      (c: Catalog) => delete (c.ru!.files as Record<string, unknown>).title, 'x.tsx:1: title is in no namespace in every language'],
    ['an object read as text', `function A() { const { t } = useTranslation('files'); return t('kinds'); }`,
      undefined, 'x.tsx:1: files:kinds missing in en'],
    ['the other branch of a choice', `function A(a) { const { t } = useTranslation('files'); return t(a ? 'title' : 'subtitle'); }`,
      undefined, 'x.tsx:1: files:subtitle missing in en'],
  ])('reports %s', (_label, source, edit, problem) => {
    expect(problems(source, edit)).toContain(problem);
  });

  it('checks a namespace added later like any other', () => {
    const source = `function A() { const { t } = useTranslation('billing'); return t('plan'); }`;
    expect(problems(source, (c) => { c.en!.billing = { plan: 'Plan' }; c.ru!.billing = { plan: 'Тариф' }; }))
      .toEqual(['x.tsx:1: billing:plan missing in hy']);
  });
});
