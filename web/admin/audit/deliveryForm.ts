import type { Settings, SettingsPatch } from '../api';

/** The delivery fields of the settings record, with what each shows when the record lacks it. */
export const DELIVERY_DEFAULTS = {
  audit_syslog_url: '',
  audit_syslog_format: 'rfc5424',
  audit_syslog_ca: '',
  audit_hec_url: '',
} as const;

export type DeliveryField = keyof typeof DELIVERY_DEFAULTS;
export type DeliveryEdits = Partial<Record<DeliveryField, string>>;

/** Keep the stored token, type a new one, or remove it. */
export type TokenMode = 'keep' | 'set' | 'clear';

/** What a field shows: this page's edit, else the record's value, else the default. */
export function deliveryValue(field: DeliveryField, edits: DeliveryEdits, settings: Partial<Settings> | undefined): string {
  const edited = edits[field];
  if (edited !== undefined) return edited;
  const stored = settings?.[field];
  return typeof stored === 'string' ? stored : DELIVERY_DEFAULTS[field];
}

export function canSaveDelivery(edits: DeliveryEdits, mode: TokenMode): boolean {
  return Object.keys(edits).length > 0 || mode !== 'keep';
}

/**
 * The save: exactly the edited fields, and the token only when a new one was typed
 * (or null when it is to be removed). "Change" without typing sends no token at all.
 */
export function deliveryBody(edits: DeliveryEdits, mode: TokenMode, token: string): SettingsPatch {
  const body: SettingsPatch = { ...edits };
  if (mode === 'set' && token !== '') body.audit_hec_token = token;
  if (mode === 'clear') body.audit_hec_token = null;
  return body;
}

/** The test's description: "name: delivered · name: failed". */
export function testDescription(
  results: ReadonlyArray<{ name: string; ok: boolean }>,
  line: (name: string, ok: boolean) => string,
): { ok: boolean; description: string } {
  return { ok: results.every((r) => r.ok), description: results.map((r) => line(r.name, r.ok)).join(' · ') };
}
