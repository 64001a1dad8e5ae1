import { describe, expect, it } from 'vitest';
import { pageKeyAfter, sectionKey, signedInDecision, signedOutDecision, type GuardInput } from './guardRules';

const base: GuardInput = {
  hydrated: true, desktop: false, url: 'http://vesk', token: 'tok', mustChangePassword: false, pathname: '/chat',
};

describe('signed-in guard', () => {
  it.each<[string, Partial<GuardInput>, ReturnType<typeof signedInDecision>]>([
    ['waits until hydrated', { hydrated: false, token: null }, { kind: 'wait' }],
    ['desktop without address goes to connect, even with a token', { desktop: true, url: '' }, { kind: 'redirect', to: '/connect' }],
    ['a browser never needs an address', { desktop: false, url: '', token: null }, { kind: 'redirect', to: '/login' }],
    ['no token goes to sign-in', { token: null, pathname: '/knowledge/7' }, { kind: 'redirect', to: '/login' }],
    ['a forced change redirects every other route', { mustChangePassword: true }, { kind: 'redirect', to: '/change-password' }],
    ['the change screen itself renders', { mustChangePassword: true, pathname: '/change-password' }, { kind: 'render' }],
    ['signed in renders', {}, { kind: 'render' }],
    ['a viewer window stays on its document when signed out', { desktop: true, viewerWindow: true, token: null }, { kind: 'render' }],
    ['a viewer window still waits for hydration', { desktop: true, viewerWindow: true, hydrated: false }, { kind: 'wait' }],
  ])('%s', (_, patch, expected) => {
    expect(signedInDecision({ ...base, ...patch })).toEqual(expected);
  });
});

describe('signed-out guard', () => {
  it.each<[Partial<GuardInput>, ReturnType<typeof signedOutDecision>]>([
    [{ hydrated: false, token: null }, { kind: 'wait' }],
    [{ token: 'tok' }, { kind: 'redirect', to: '/' }],
    [{ token: null }, { kind: 'render' }],
  ])('%j', (patch, expected) => {
    expect(signedOutDecision({ ...base, ...patch })).toEqual(expected);
  });
});

describe('sectionKey', () => {
  it.each([
    ['/', 'chat/'], ['/chat', 'chat/:v1'], ['/chat/42', 'chat/42'], ['/knowledge/7', 'knowledge'], ['/knowledge/8', 'knowledge'],
    ['/admin/users', 'admin'], ['/admin/audit', 'admin'], ['/guide', 'guide'],
  ])('%s → %s', (path, key) => expect(sectionKey(path, 'v1')).toBe(key));
});

describe('pageKeyAfter', () => {
  const newChat = { key: 'chat/:v1', pathname: '/chat', visit: 'v1' };
  const continued = { key: 'chat/:v1', pathname: '/chat/c1', visit: 'v2' };
  it.each([
    ['a new chat moving to its conversation keeps its page', newChat, '/chat/c1', 'v2', '/chat', 'chat/:v1'],
    ['and keeps it when that address is drawn again', continued, '/chat/c1', 'v2', '/chat', 'chat/:v1'],
    ['the same address without the mark gets its own page', newChat, '/chat/c1', 'v2', null, 'chat/c1'],
    ['a mark naming another address is ignored (history replayed later)', { key: 'knowledge', pathname: '/knowledge', visit: 'v0' }, '/chat/c1', 'v2', '/chat', 'chat/c1'],
    ['a later new chat is a page of its own', continued, '/chat', 'v3', null, 'chat/:v3'],
    ['another conversation is a page of its own', continued, '/chat/c2', 'v3', null, 'chat/c2'],
    ['the first page', null, '/chat', 'v1', '/chat', 'chat/:v1'],
  ] as const)('%s', (_label, shown, pathname, visit, continues, key) => {
    expect(pageKeyAfter(shown, pathname, visit, continues)).toBe(key);
  });
});
