// The user's customization records and how a preference shows on the page.
import { changeLanguage, isSupportedLanguage } from '@/i18n';
import { useMotionPreference } from '@/frame/motion';

export type ChatFont = 'inter' | 'system' | 'serif';
export type ResponseLanguage = 'auto' | 'en' | 'ru' | 'hy';
export type WorkArea = '' | 'engineering' | 'analysis' | 'legal' | 'compliance' | 'operations' | 'other';

export interface Preferences {
  ui_language: string;
  response_language: string;
  chat_font: string;
  reduce_motion: boolean;
  personal_instructions: string;
  notify_on_completion: boolean;
}

export interface Profile {
  full_name: string;
  call_name: string;
  work_description: string;
}

export const DEFAULT_PREFERENCES: Readonly<Preferences> = Object.freeze({
  ui_language: 'en',
  response_language: 'auto',
  chat_font: 'inter',
  reduce_motion: false,
  personal_instructions: '',
  notify_on_completion: false,
});

export const DEFAULT_PROFILE: Readonly<Profile> = Object.freeze({ full_name: '', call_name: '', work_description: '' });

/** The longest texts the server keeps: standing instructions, and each of the two names. */
export const INSTRUCTIONS_MAX_LENGTH = 8000;
export const NAME_MAX_LENGTH = 200;

export const CHAT_FONTS: ReadonlyArray<{ id: ChatFont; label: string; stack: string }> = [
  { id: 'inter', label: 'Inter', stack: '"Inter", system-ui, -apple-system, "Segoe UI", sans-serif' },
  { id: 'system', label: 'System', stack: 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif' },
  { id: 'serif', label: 'Source Serif', stack: '"Source Serif 4", Georgia, "Times New Roman", serif' },
];

export const WORK_AREAS: readonly Exclude<WorkArea, ''>[] = [
  'engineering', 'analysis', 'legal', 'compliance', 'operations', 'other',
];

export const RESPONSE_LANGUAGES: readonly ResponseLanguage[] = ['auto', 'en', 'ru', 'hy'];

export function fontStack(id: string): string {
  return (CHAT_FONTS.find((f) => f.id === id) ?? CHAT_FONTS[0]).stack;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/**
 * Overlays what the server sent on `base`, field by field, keeping only values of the
 * field's own type: a malformed record must not put `undefined` or an object into a select.
 */
export function overlay<T extends object>(base: Readonly<T>, sent: unknown): T {
  const out = { ...base } as Record<string, unknown>;
  if (!isRecord(sent)) return out as T;
  for (const [key, value] of Object.entries(base)) {
    if (key in sent && typeof sent[key] === typeof value) out[key] = sent[key];
  }
  return out as T;
}

/** Shows the preferences on the page: interface language, chat font, motion mark. */
export function applyPreferences(preferences: Preferences): Promise<void> {
  const root = document.documentElement;
  root.style.setProperty('--font-sans', fontStack(preferences.chat_font));
  const reduce = preferences.reduce_motion === true;
  if (reduce) root.setAttribute('data-reduce-motion', 'true');
  else root.removeAttribute('data-reduce-motion');
  useMotionPreference.getState().setUserReduceMotion(reduce);
  return isSupportedLanguage(preferences.ui_language) ? changeLanguage(preferences.ui_language) : Promise.resolve();
}
