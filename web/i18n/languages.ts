export const LANGUAGES = ['en', 'ru', 'hy'] as const;
export type Language = (typeof LANGUAGES)[number];

export const NAMESPACES = [
  'common',
  'sidebar',
  'auth',
  'chat',
  'admin',
  'knowledge',
  'settings',
  'projects',
  'skills',
  'skills-builtin',
  'guide',
  'viewer',
] as const;
export type Namespace = (typeof NAMESPACES)[number];

export function isSupportedLanguage(value: unknown): value is Language {
  return typeof value === 'string' && (LANGUAGES as readonly string[]).includes(value);
}
