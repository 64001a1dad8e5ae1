// How a tool call is named and summarised in its activity row.
import type { TFunction } from 'i18next';
import { KNOWN_TOOLS, toolLabel } from '../toolLabels';
import type { ToolCall, ToolStatus } from '../types';

const known = new Set<string>(KNOWN_TOOLS);

/** The catalog label of a known tool; any other name made readable ("fetch__url-v2" → "Fetch url v2"). */
export function toolDisplayName(t: TFunction, name: string): string {
  if (known.has(name)) return toolLabel(t, name);
  const words = name.replace(/[_-]+/g, ' ').trim();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

const SUMMARY_KEYS = ['query', 'q', 'question', 'path', 'filename', 'url', 'expression'];

/** The argument worth showing in the row's head, white space collapsed; empty when none. */
export function argumentSummary(args: Record<string, unknown> | null | undefined): string {
  if (!args || typeof args !== 'object') return '';
  const clean = (v: unknown) => (typeof v === 'string' ? v.replace(/\s+/g, ' ').trim() : '');
  for (const key of SUMMARY_KEYS) {
    const text = clean(args[key]);
    if (text) return text;
  }
  for (const value of Object.values(args)) {
    const text = clean(value);
    if (text) return text;
  }
  return '';
}

/** Status of a group of calls: running while any runs, else error when any failed. */
export function combinedStatus(calls: readonly ToolCall[]): ToolStatus {
  if (calls.some((c) => c.status === 'running')) return 'running';
  if (calls.some((c) => c.status === 'error')) return 'error';
  return 'done';
}

/** JSON indented by two spaces, or the value's plain text when it cannot be serialised. */
export function jsonText(value: unknown): string {
  try {
    const text = JSON.stringify(value, null, 2);
    if (text !== undefined) return text;
  } catch {
    // cycles, BigInt: fall back below
  }
  return String(value);
}

/** The arguments panel: a string `code` apart, the rest as JSON when there is no code or any rest. */
export function argumentParts(args: Record<string, unknown> | null | undefined): { code: string | null; json: string | null } {
  const all = args && typeof args === 'object' ? args : {};
  if (typeof all.code !== 'string') return { code: null, json: jsonText(all) };
  const { code, ...rest } = all;
  return { code: code as string, json: Object.keys(rest).length > 0 ? jsonText(rest) : null };
}
