import { useCallback, useState } from 'react';
import { ApiError } from '@/api';

/** The server's message for each field of a refused save, keyed by the field's name. */
export type FieldErrors = Readonly<Partial<Record<string, string>>>;

/**
 * A refused save (422) names each field it refused in `loc` (["body", field]). The first
 * message of a field is kept, without the "Value error, " its validator puts in front.
 */
export function fieldErrors(error: unknown): FieldErrors {
  if (!(error instanceof ApiError) || error.status !== 422) return {};
  const body = error.body;
  const detail = body !== null && typeof body === 'object' ? (body as { detail?: unknown }).detail : undefined;
  if (!Array.isArray(detail)) return {};
  const out: Record<string, string> = {};
  for (const item of detail as unknown[]) {
    if (item === null || typeof item !== 'object') continue;
    const { loc, msg } = item as { loc?: unknown; msg?: unknown };
    if (!Array.isArray(loc) || loc[0] !== 'body' || typeof loc[1] !== 'string' || typeof msg !== 'string') continue;
    const text = msg.replace(/^Value error, /, '');
    out[loc[1]] ??= text.charAt(0).toUpperCase() + text.slice(1);
  }
  return out;
}

/** The field messages of a form's last refused save; a field's message goes once it is edited. */
export function useFieldErrors() {
  const [errors, setErrors] = useState<FieldErrors>({});
  const take = useCallback((error: unknown) => setErrors(fieldErrors(error)), []);
  const clear = useCallback((field: string) => setErrors((e) => {
    if (e[field] === undefined) return e;
    const next: Record<string, string | undefined> = { ...e };
    delete next[field];
    return next;
  }), []);
  const reset = useCallback(() => setErrors({}), []);
  return { errors, take, clear, reset };
}
