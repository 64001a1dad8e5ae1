import { describe, expect, it } from 'vitest';
import type { Endpoint } from '../api';
import { collectModelIds, endpointBody, EMPTY_ENDPOINT_FORM, formFromEndpoint, parseOverrides } from './endpointForm';

const form = (patch: Partial<typeof EMPTY_ENDPOINT_FORM>) => ({ ...EMPTY_ENDPOINT_FORM, name: 'a', base_url: 'http://h/v1', ...patch });

describe('request overrides', () => {
  it.each([
    ['   ', {}],
    ['{"temperature": 0.7}', { temperature: 0.7 }],
    [' {"chat_template_kwargs": {"enable_thinking": false}} ', { chat_template_kwargs: { enable_thinking: false } }],
  ])('%j parses to an object', (text, value) => {
    expect(parseOverrides(text)).toEqual({ value, error: null });
  });

  it.each(['[]', 'null', '42', '"text"'])('%s is refused as not an object', (text) => {
    expect(parseOverrides(text)).toEqual({ value: null, error: 'Must be a JSON object.' });
  });

  it('a syntax error carries the parser message', () => {
    const result = parseOverrides('{"a": ');
    expect(result.value).toBeNull();
    expect(result.error).toMatch(/JSON|Unexpected|end/i);
  });
});

describe('endpoint save body', () => {
  it.each([['0', 1], ['', 1], ['abc', 1], ['2.5', 2.5], [' 3 ', 3]])('weight %j is saved as %d', (weight, saved) => {
    const result = endpointBody(form({ weight }));
    expect(result.ok && result.body.weight).toBe(saved);
  });

  it('sends the key only when one was typed, trimmed', () => {
    const kept = endpointBody(form({ api_key: '   ' }));
    expect(kept.ok && 'api_key' in kept.body).toBe(false);
    const typed = endpointBody(form({ api_key: ' sk-1 ' }));
    expect(typed.ok && typed.body.api_key).toBe('sk-1');
  });

  it('blank overrides save as an empty object; names and addresses are trimmed', () => {
    expect(endpointBody(form({ name: ' vllm ', base_url: ' http://x/v1 ', request_overrides: '  ' }))).toEqual({
      ok: true,
      body: { name: 'vllm', base_url: 'http://x/v1', enabled: true, weight: 1, request_overrides: {} },
    });
  });

  it('refuses invalid overrides before a missing name, and a missing name or address', () => {
    expect(endpointBody(form({ name: '', request_overrides: '[]' }))).toEqual({ ok: false, reason: 'overrides', error: 'Must be a JSON object.' });
    expect(endpointBody(form({ name: '  ' }))).toEqual({ ok: false, reason: 'required' });
    expect(endpointBody(form({ base_url: '' }))).toEqual({ ok: false, reason: 'required' });
  });

  it('an existing endpoint fills the form without its key and with pretty overrides', () => {
    const endpoint = {
      id: 'e1', name: 'n', base_url: 'u', api_key_set: true, enabled: false, weight: 2,
      request_overrides: { temperature: 0.2 }, healthy: null, last_checked_at: null, last_error: null, models: [],
    } satisfies Endpoint;
    expect(formFromEndpoint(endpoint)).toEqual({
      name: 'n', base_url: 'u', api_key: '', clear_api_key: false, enabled: false, weight: '2', request_overrides: '{\n  "temperature": 0.2\n}',
    });
    expect(formFromEndpoint({ ...endpoint, request_overrides: {} }).request_overrides).toBe('');
  });
});

describe('collectModelIds', () => {
  it('unites the models of every endpoint once, in locale order, without aliases', () => {
    const endpoints = [
      { models: [{ id: 'b-model', aliases: ['alias'] }, { id: 'Zeta' }] },
      { models: [{ id: 'a-model' }, { id: 'b-model' }] },
      {},
    ];
    // Code-point order would put "Zeta" first.
    expect(collectModelIds(endpoints)).toEqual(['a-model', 'b-model', 'Zeta']);
    expect(collectModelIds(undefined)).toEqual([]);
  });
});
