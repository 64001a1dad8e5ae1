import { afterEach, describe, expect, it } from 'vitest';
import { useSession } from '@/session';
import { resolveAgainst, resolveServerUrl } from './serverUrl';

describe('resolveAgainst', () => {
  it.each([
    ['https://cdn.example/raw/1', 'http://srv', 'https://cdn.example/raw/1'],
    ['blob:abc', 'http://srv', 'blob:abc'],
    ['a+b.c-d:rest', 'http://srv', 'a+b.c-d:rest'],
    ['/api/v1/raw/1?t=x', 'http://srv:8080///', 'http://srv:8080/api/v1/raw/1?t=x'],
    ['api/v1/raw/1', 'http://srv/', 'http://srv/api/v1/raw/1'],
    ['1abc:x', 'http://srv', 'http://srv/1abc:x'],
  ])('%s on %s → %s', (url, base, expected) => {
    expect(resolveAgainst(url, base)).toBe(expected);
  });
});

describe('resolveServerUrl', () => {
  const initial = useSession.getState().url;
  afterEach(() => useSession.setState({ url: initial }));

  it('uses the session server address, else the page origin', () => {
    useSession.setState({ url: 'https://vesk.corp/' });
    expect(resolveServerUrl('/raw/7')).toBe('https://vesk.corp/raw/7');
    useSession.setState({ url: '' });
    expect(resolveServerUrl('raw/7')).toBe(`${window.location.origin}/raw/7`);
  });
});
