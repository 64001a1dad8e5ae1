import { describe, expect, it } from 'vitest';
import { checkCatalog, missingRequiredKeys, type Catalog } from './catalogCheck';
import { NAMESPACES } from './languages';

const files = import.meta.glob<Record<string, unknown>>('./locales/*/*.json', { eager: true, import: 'default' });

function realCatalog(): Catalog {
  const catalog: Catalog = {};
  for (const [path, content] of Object.entries(files)) {
    const [, , language, file] = path.split('/');
    const ns = file.replace(/\.json$/, '');
    (catalog[language as keyof Catalog] ??= {})[ns] = content;
  }
  return catalog;
}

/** A complete, consistent catalog with one namespace filled, to break in the tests below. */
function fixture(): Catalog {
  const empty = Object.fromEntries(NAMESPACES.map((ns) => [ns, {}]));
  const { 'skills-builtin': _none, ...englishEmpty } = empty;
  return {
    en: {
      ...englishEmpty,
      projects: { title: 'Projects for {{name}}', fileCount_one: '{{count}} file', fileCount_other: '{{count}} files' },
    },
    ru: {
      ...empty,
      projects: {
        title: 'Проекты {{name}}',
        fileCount_one: '{{count}} файл',
        fileCount_few: '{{count}} файла',
        fileCount_many: '{{count}} файлов',
        fileCount_other: '{{count}} файла',
      },
    },
    hy: {
      ...empty,
      projects: { title: '{{name}}-ի նախագծեր', fileCount_one: '{{count}} ֆայլ', fileCount_other: '{{count}} ֆայլ' },
    },
  };
}

describe('catalog files', () => {
  it('every namespace exists in every language and agrees with English', () => {
    expect(checkCatalog(realCatalog())).toEqual([]);
  });
});

describe('catalog check', () => {
  it('accepts a consistent catalog', () => {
    expect(checkCatalog(fixture())).toEqual([]);
  });

  const faults: Array<[string, (c: Catalog) => void, string]> = [
    ['a key missing in Armenian', (c) => delete (c.hy!.projects as Record<string, unknown>).title, 'hy/projects: title missing'],
    [
      'a Russian plural without _many',
      (c) => delete (c.ru!.projects as Record<string, unknown>).fileCount_many,
      'ru/projects: fileCount_many missing',
    ],
    [
      'a placeholder renamed in Russian',
      (c) => ((c.ru!.projects as Record<string, unknown>).title = 'Проекты {{title}}'),
      'ru/projects: title placeholders {title} differ from English {name}',
    ],
    [
      'a placeholder dropped from a Russian plural variant',
      (c) => ((c.ru!.projects as Record<string, unknown>).fileCount_few = 'файла'),
      'ru/projects: fileCount_few placeholders {} differ from English {count}',
    ],
    [
      'a key English lacks',
      (c) => ((c.hy!.projects as Record<string, unknown>).extra = 'Ավելորդ'),
      'hy/projects: extra has no English counterpart',
    ],
    [
      'an English plural without _other',
      (c) => delete (c.en!.projects as Record<string, unknown>).fileCount_other,
      'en/projects: fileCount_other missing',
    ],
    ['an empty Russian text', (c) => ((c.ru!.projects as Record<string, unknown>).title = ' '), 'ru/projects: title is empty'],
    ['a namespace file missing', (c) => delete c.hy!.viewer, 'hy/viewer: file missing'],
    ['English texts for skills-builtin', (c) => (c.en!['skills-builtin'] = {}), 'en/skills-builtin: must not exist'],
    [
      'a built-in skill translated in one language only',
      (c) => (c.ru!['skills-builtin'] = { writer: { name: 'Автор' } }),
      'hy/skills-builtin: writer.name missing',
    ],
  ];

  it.each(faults)('reports %s', (_label, breakIt, problem) => {
    const catalog = fixture();
    breakIt(catalog);
    expect(checkCatalog(catalog)).toContain(problem);
  });
});

describe('required keys', () => {
  it('are all in the catalog', () => {
    expect(missingRequiredKeys(realCatalog())).toEqual([]);
  });

  it('are reported when missing, and found through plural variants and nested entries', () => {
    const catalog = fixture();
    const required = { projects: ['title', 'fileCount', 'gone'], 'skills-builtin': ['translator.name'] };
    expect(missingRequiredKeys(catalog, required)).toEqual([
      'en/projects: gone missing', 'ru/skills-builtin: translator.name missing', 'hy/skills-builtin: translator.name missing',
    ]);
  });
});

