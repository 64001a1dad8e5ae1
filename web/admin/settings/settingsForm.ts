import type { Settings } from '../api';

/** The number inputs of the settings page, kept as typed until saved. */
export const NUMBER_KEYS = ['max_context_tokens', 'max_tokens', 'summary_threshold_tokens'] as const;
export type NumberKey = (typeof NUMBER_KEYS)[number];
export type NumberTexts = Record<NumberKey, string>;

/** Trimmed, without trailing slashes. */
export function normalisePublicAddress(text: string): string {
  return text.trim().replace(/\/+$/, '');
}

/** Empty, or an http(s) address. */
export function isValidPublicAddress(text: string): boolean {
  const value = normalisePublicAddress(text);
  return value === '' || /^https?:\/\/.+/.test(value);
}

/** A typed number; empty or not a number gives 0. Minimum and step only guide the input. */
export function numberFromText(text: string): number {
  const value = Number(text.trim());
  return text.trim() === '' || !Number.isFinite(value) ? 0 : value;
}

export function numberTexts(record: Partial<Settings>): NumberTexts {
  const out = {} as NumberTexts;
  for (const key of NUMBER_KEYS) out[key] = record[key] == null ? '' : String(record[key]);
  return out;
}

/**
 * What the page saves: the whole working copy as read (so the security, delivery and
 * retention keys travel back unchanged), with the typed numbers and the normalised address.
 */
export function settingsToSave(copy: Settings, numbers: NumberTexts): Settings {
  const out: Settings = { ...copy, public_base_url: normalisePublicAddress(copy.public_base_url ?? '') };
  for (const key of NUMBER_KEYS) out[key] = numberFromText(numbers[key]);
  return out;
}
