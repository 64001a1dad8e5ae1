// Consistency rules of the catalog files; used by the catalog test over every namespace.
import { LANGUAGES, NAMESPACES, type Language } from './languages';
import { REQUIRED_KEYS } from './requiredKeys';

export type Catalog = Partial<Record<Language, Partial<Record<string, unknown>>>>;

export const PLURAL_SUFFIXES: Record<Language, readonly string[]> = {
  en: ['_one', '_other'],
  hy: ['_one', '_other'],
  ru: ['_one', '_few', '_many', '_other'],
};

/** Namespaces without English: their texts are translations of server records. */
export const NON_ENGLISH_NAMESPACES: ReadonlySet<string> = new Set(['skills-builtin']);

const PLACEHOLDER = /\{\{\s*([\w.-]+)\s*\}\}/g;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** Dot paths to leaf values (strings, or the arrays the guide reads whole). */
export function flatten(tree: unknown, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>();
  if (!isPlainObject(tree)) return out;
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (isPlainObject(value)) for (const [k, v] of flatten(value, path)) out.set(k, v);
    else out.set(path, value);
  }
  return out;
}

export function placeholders(value: unknown): string[] {
  const names = new Set<string>();
  const visit = (v: unknown): void => {
    if (typeof v === 'string') for (const m of v.matchAll(PLACEHOLDER)) names.add(m[1]);
    else if (Array.isArray(v)) v.forEach(visit);
    else if (isPlainObject(v)) Object.values(v).forEach(visit);
  };
  visit(value);
  return [...names].sort();
}

function pluralBase(key: string, language: Language): string | null {
  for (const suffix of PLURAL_SUFFIXES[language]) if (key.endsWith(suffix)) return key.slice(0, -suffix.length);
  return null;
}

function isEmptyValue(value: unknown): boolean {
  if (typeof value === 'string') return value.trim() === '';
  if (Array.isArray(value)) return value.length === 0;
  return value === null || value === undefined;
}

/** Every problem of the catalog, as readable lines; empty when all is well. */
export function checkCatalog(catalog: Catalog): string[] {
  const problems: string[] = [];
  for (const ns of NAMESPACES) {
    const english = NON_ENGLISH_NAMESPACES.has(ns) ? null : catalog.en?.[ns];
    if (!NON_ENGLISH_NAMESPACES.has(ns) && english === undefined) problems.push(`en/${ns}: file missing`);
    if (NON_ENGLISH_NAMESPACES.has(ns) && catalog.en?.[ns] !== undefined) problems.push(`en/${ns}: must not exist`);
    const en = flatten(english ?? {});

    // English plural keys come as _one and _other.
    const pluralBases = new Set<string>();
    for (const key of en.keys()) {
      const base = pluralBase(key, 'en');
      if (base !== null) pluralBases.add(base);
    }
    for (const base of pluralBases) {
      for (const suffix of PLURAL_SUFFIXES.en) {
        if (!en.has(base + suffix)) problems.push(`en/${ns}: ${base}${suffix} missing`);
      }
    }

    for (const [key, value] of en) {
      if (isEmptyValue(value)) problems.push(`en/${ns}: ${key} is empty`);
    }

    for (const language of LANGUAGES) {
      if (language === 'en') continue;
      const tree = catalog[language]?.[ns];
      if (tree === undefined) {
        problems.push(`${language}/${ns}: file missing`);
        continue;
      }
      const own = flatten(tree);
      if (NON_ENGLISH_NAMESPACES.has(ns)) continue;

      const expected = new Map<string, string>(); // key in this language → English key to compare with
      for (const key of en.keys()) {
        const base = pluralBase(key, 'en');
        if (base === null) expected.set(key, key);
      }
      for (const base of pluralBases) {
        for (const suffix of PLURAL_SUFFIXES[language]) {
          const englishKey = en.has(base + suffix) ? base + suffix : `${base}_other`;
          expected.set(base + suffix, englishKey);
        }
      }

      for (const [key, englishKey] of expected) {
        if (!own.has(key)) {
          problems.push(`${language}/${ns}: ${key} missing`);
          continue;
        }
        const value = own.get(key);
        if (isEmptyValue(value)) problems.push(`${language}/${ns}: ${key} is empty`);
        const want = placeholders(en.get(englishKey)).join(',');
        const got = placeholders(value).join(',');
        if (want !== got) problems.push(`${language}/${ns}: ${key} placeholders {${got}} differ from English {${want}}`);
      }
      for (const key of own.keys()) {
        if (!expected.has(key)) problems.push(`${language}/${ns}: ${key} has no English counterpart`);
      }
    }
  }

  // Translations of server records: Russian and Armenian cover the same records.
  for (const ns of NON_ENGLISH_NAMESPACES) {
    const ru = flatten(catalog.ru?.[ns] ?? {});
    const hy = flatten(catalog.hy?.[ns] ?? {});
    for (const key of ru.keys()) if (!hy.has(key)) problems.push(`hy/${ns}: ${key} missing`);
    for (const key of hy.keys()) if (!ru.has(key)) problems.push(`ru/${ns}: ${key} missing`);
  }
  return problems;
}

/**
 * Required keys the catalog lacks, as readable lines: English for every namespace but the one of
 * translations, which is checked in Russian and Armenian. A plural key counts as present through its
 * variants, a key whose value the guide reads whole through the entries under it.
 */
export function missingRequiredKeys(catalog: Catalog, required: Readonly<Record<string, readonly string[]>> = REQUIRED_KEYS): string[] {
  const problems: string[] = [];
  for (const [ns, keys] of Object.entries(required)) {
    const languages: readonly Language[] = NON_ENGLISH_NAMESPACES.has(ns) ? ['ru', 'hy'] : ['en'];
    for (const language of languages) {
      const own = flatten(catalog[language]?.[ns] ?? {});
      const present = (key: string) => own.has(key)
        || PLURAL_SUFFIXES[language].some((suffix) => own.has(key + suffix))
        || [...own.keys()].some((k) => k.startsWith(`${key}.`));
      for (const key of keys) if (!present(key)) problems.push(`${language}/${ns}: ${key} missing`);
    }
  }
  return problems;
}
