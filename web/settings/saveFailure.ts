import { ApiError, errorText } from '@/api';

/**
 * What a refused settings save shows: the server's own validation message when it sent one (the
 * first of its list, without the "Value error," prefix), else the usual error text. The list as
 * JSON would mean nothing to the person who typed the value.
 */
export function saveFailureText(error: unknown): string {
  if (error instanceof ApiError) {
    const body = error.body as { detail?: unknown } | null | undefined;
    const first = body && typeof body === 'object' && Array.isArray(body.detail) ? body.detail[0] : undefined;
    const msg = first && typeof first === 'object' ? (first as { msg?: unknown }).msg : undefined;
    if (typeof msg === 'string') return msg.replace(/^value error,\s*/i, '');
  }
  return errorText(error);
}
