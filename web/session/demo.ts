import { buildInfo } from '@/buildInfo';

/** Trims blanks and trailing slashes. */
export function normaliseAddress(address: string): string {
  return address.trim().replace(/\/+$/, '');
}

/** The built-in demonstration server address, or "" when unusable. */
export function normaliseDemoUrl(raw: string): string {
  const value = normaliseAddress(raw);
  if (!/^https?:\/\//i.test(value)) return '';
  try {
    new URL(value);
  } catch {
    return '';
  }
  return value;
}

export function demoServerUrl(): string {
  return normaliseDemoUrl(buildInfo.demoServerUrl);
}
