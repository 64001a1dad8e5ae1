import type { Endpoint, EndpointBody, EndpointModel } from '../api';

/** The sheet's form: every text field as typed. */
export interface EndpointForm {
  name: string;
  base_url: string;
  api_key: string;
  /** The stored key goes on save. */
  clear_api_key: boolean;
  enabled: boolean;
  weight: string;
  request_overrides: string;
}

export const EMPTY_ENDPOINT_FORM: EndpointForm = {
  name: '', base_url: '', api_key: '', clear_api_key: false, enabled: true, weight: '1', request_overrides: '',
};

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export function hasOverrides(value: unknown): boolean {
  return isObject(value) && Object.keys(value).length > 0;
}

/** The form of an existing endpoint; the stored key is never shown. */
export function formFromEndpoint(endpoint: Endpoint): EndpointForm {
  return {
    name: endpoint.name,
    base_url: endpoint.base_url,
    api_key: '',
    clear_api_key: false,
    enabled: endpoint.enabled,
    weight: String(endpoint.weight),
    request_overrides: hasOverrides(endpoint.request_overrides) ? JSON.stringify(endpoint.request_overrides, null, 2) : '',
  };
}

export type OverridesParse = { value: Record<string, unknown>; error: null } | { value: null; error: string };

export const NOT_AN_OBJECT = 'Must be a JSON object.';

/** Parses the overrides text: empty is {}, anything but a JSON object is refused. */
export function parseOverrides(text: string): OverridesParse {
  const trimmed = text.trim();
  if (trimmed === '') return { value: {}, error: null };
  let parsed: unknown;
  try {
    parsed = JSON.parse(trimmed);
  } catch (error) {
    return { value: null, error: (error instanceof Error && error.message) || 'Invalid JSON' };
  }
  if (!isObject(parsed)) return { value: null, error: NOT_AN_OBJECT };
  return { value: parsed, error: null };
}

/** The weight text as a number; 0, empty or not a number gives 1. */
export function parseWeight(text: string): number {
  const value = Number(text.trim());
  return text.trim() === '' || !Number.isFinite(value) || value === 0 ? 1 : value;
}

export type BodyResult =
  | { ok: true; body: EndpointBody }
  | { ok: false; reason: 'overrides'; error: string }
  | { ok: false; reason: 'required' };

/** Checks the form and builds the create/update body; an empty key field keeps the stored key, unless it is cleared. */
export function endpointBody(form: EndpointForm): BodyResult {
  const overrides = parseOverrides(form.request_overrides);
  if (overrides.error !== null) return { ok: false, reason: 'overrides', error: overrides.error };
  const body: EndpointBody = {
    name: form.name.trim(),
    base_url: form.base_url.trim(),
    enabled: form.enabled,
    weight: parseWeight(form.weight),
    request_overrides: overrides.value,
  };
  const key = form.api_key.trim();
  if (form.clear_api_key) body.api_key = null;
  else if (key !== '') body.api_key = key;
  if (body.name === '' || body.base_url === '') return { ok: false, reason: 'required' };
  return { ok: true, body };
}

/** Every model id served by any endpoint, once each, in locale order (aliases left out). */
export function collectModelIds(endpoints: ReadonlyArray<{ models?: readonly EndpointModel[] }> | null | undefined): string[] {
  const ids = new Set<string>();
  for (const endpoint of endpoints ?? []) for (const model of endpoint.models ?? []) ids.add(model.id);
  return [...ids].sort((a, b) => a.localeCompare(b));
}
