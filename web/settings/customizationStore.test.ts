import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage, currentLanguage, i18n, initI18n } from '@/i18n';
import { runReset, useSession } from '@/session';
import { useMotionPreference } from '@/frame/motion';
import { useSkillTranslation, TRANSLATE_SKILLS_KEY } from '@/skills';
import { customizationStore, registerCustomizationReset } from './customizationStore';
import { CHAT_FONTS, DEFAULT_PREFERENCES, DEFAULT_PROFILE } from './preferences';

const fetchMock = vi.fn<typeof fetch>();
const root = document.documentElement;
const applied = () => ({
  language: currentLanguage(),
  font: root.style.getPropertyValue('--font-sans'),
  reduced: root.getAttribute('data-reduce-motion'),
  motionStore: useMotionPreference.getState().userReduceMotion,
});
const stack = (id: string) => CHAT_FONTS.find((f) => f.id === id)!.stack;

function json(body: unknown, status = 200) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

/** A reply the test releases when it wants, to look at the state while the request is in flight. */
function held() {
  let release!: (r: Response) => void;
  fetchMock.mockImplementationOnce(() => new Promise<Response>((resolve) => { release = resolve; }));
  return (r: Response) => release(r);
}

beforeAll(async () => {
  await initI18n();
  registerCustomizationReset();
});

beforeEach(async () => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  useSession.setState({ url: 'https://vesk.test', token: 'tok-1', user: { username: 'ann' } });
  customizationStore.setState({ preferences: { ...DEFAULT_PREFERENCES }, profile: { ...DEFAULT_PROFILE }, loaded: false });
  runReset();
  await changeLanguage('en');
});

afterEach(() => vi.unstubAllGlobals());

// First in the file on purpose: Russian texts are not loaded yet, so the switch takes a while.
it('a save refused while the new language still loads ends in the previous language', async () => {
  fetchMock.mockResolvedValueOnce(json({ detail: 'Offline' }, 503));
  await expect(customizationStore.getState().setLanguage('ru')).rejects.toThrow('Offline');
  await vi.waitFor(() => expect(i18n.hasLoadedNamespace('common', { lng: 'ru' })).toBe(true));
  expect(currentLanguage()).toBe('en');
  expect(customizationStore.getState().preferences.ui_language).toBe('en');
});

describe('loading', () => {
  it('overlays the server values on the defaults and applies them', async () => {
    fetchMock.mockResolvedValueOnce(json({
      preferences: { ui_language: 'ru', chat_font: 'serif', reduce_motion: true, response_language: 5 },
      profile: { call_name: 'Ann' },
    }));
    await customizationStore.getState().load();
    const state = customizationStore.getState();
    expect(state.loaded).toBe(true);
    // A field of the wrong type keeps its default.
    expect(state.preferences).toEqual({ ...DEFAULT_PREFERENCES, ui_language: 'ru', chat_font: 'serif', reduce_motion: true });
    expect(state.profile).toEqual({ ...DEFAULT_PROFILE, call_name: 'Ann' });
    expect(applied()).toEqual({ language: 'ru', font: stack('serif'), reduced: 'true', motionStore: true });
    expect(String(fetchMock.mock.calls[0][0])).toBe('https://vesk.test/api/v1/me/customization');
  });

  it('a failed load applies the defaults and counts as loaded', async () => {
    fetchMock.mockResolvedValueOnce(json({ detail: 'boom' }, 500));
    await customizationStore.getState().load();
    expect(customizationStore.getState().loaded).toBe(true);
    expect(customizationStore.getState().preferences).toEqual(DEFAULT_PREFERENCES);
    expect(applied()).toEqual({ language: 'en', font: stack('inter'), reduced: null, motionStore: false });
  });

  it('an unsupported language leaves the interface language as it is', async () => {
    await changeLanguage('hy');
    fetchMock.mockResolvedValueOnce(json({ preferences: { ui_language: 'de' } }));
    await customizationStore.getState().load();
    expect(currentLanguage()).toBe('hy');
  });

  it("an answer for the previous user's session changes nothing after a reset", async () => {
    const release = held();
    const loading = customizationStore.getState().load();
    runReset();
    release(json({ preferences: { chat_font: 'serif', ui_language: 'ru' }, profile: { full_name: 'Previous' } }));
    await loading;
    expect(customizationStore.getState()).toMatchObject({ loaded: false, profile: DEFAULT_PROFILE });
    expect(applied().language).toBe('en');
    expect(applied().font).toBe(stack('inter'));
  });
});

describe('optimistic saves', () => {
  it('applies a change before the server answers and keeps it on success', async () => {
    const release = held();
    const saving = customizationStore.getState().updatePreferences({ chat_font: 'system', reduce_motion: true });
    expect(applied()).toMatchObject({ font: stack('system'), reduced: 'true' });
    release(json({}));
    await saving;
    expect(customizationStore.getState().preferences).toMatchObject({ chat_font: 'system', reduce_motion: true });
    const [, init] = fetchMock.mock.calls[0];
    expect(init?.method).toBe('PATCH');
    expect(JSON.parse(String(init?.body))).toEqual({ preferences: { chat_font: 'system', reduce_motion: true } });
  });

  it('a refused save puts back the state and the applied language, font and motion, and fails with the error text', async () => {
    const release = held();
    const saving = customizationStore.getState().updatePreferences({ chat_font: 'serif', reduce_motion: true });
    expect(applied()).toMatchObject({ font: stack('serif'), reduced: 'true' });
    release(json({ detail: 'Preferences are locked' }, 409));
    await expect(saving).rejects.toThrow('Preferences are locked');
    expect(customizationStore.getState().preferences).toEqual(DEFAULT_PREFERENCES);
    expect(applied()).toEqual({ language: 'en', font: stack('inter'), reduced: null, motionStore: false });

    const languageRelease = held();
    const switching = customizationStore.getState().setLanguage('hy');
    expect(customizationStore.getState().preferences.ui_language).toBe('hy');
    await vi.waitFor(() => expect(currentLanguage()).toBe('hy'));
    languageRelease(json({ detail: 'nope' }, 500));
    await expect(switching).rejects.toThrow('nope');
    expect(customizationStore.getState().preferences.ui_language).toBe('en');
    await vi.waitFor(() => expect(currentLanguage()).toBe('en'));
    expect(JSON.parse(String(fetchMock.mock.calls[1][1]?.body))).toEqual({ preferences: { ui_language: 'hy' } });
  });

  it('a refused save undoes only its own change: a later change to another or the same field stays', async () => {
    const failFirst = held();
    const first = customizationStore.getState().updatePreferences({ chat_font: 'serif', reduce_motion: true });
    fetchMock.mockResolvedValueOnce(json({}));
    await customizationStore.getState().updatePreferences({ reduce_motion: false, personal_instructions: 'Later' });
    failFirst(json({ detail: 'Busy' }, 503));
    await expect(first).rejects.toThrow();
    expect(customizationStore.getState().preferences).toEqual({ ...DEFAULT_PREFERENCES, personal_instructions: 'Later' });
    expect(applied()).toMatchObject({ font: stack('inter'), reduced: null });
  });

  it('a refused profile save restores the profile and sends only the profile', async () => {
    fetchMock.mockResolvedValueOnce(json({ detail: 'Too long' }, 422));
    await expect(customizationStore.getState().updateProfile({ full_name: 'Ann Lee' })).rejects.toThrow('Too long');
    expect(customizationStore.getState().profile).toEqual(DEFAULT_PROFILE);
    expect(JSON.parse(String(fetchMock.mock.calls[0][1]?.body))).toEqual({ profile: { full_name: 'Ann Lee' } });
  });
});

describe('sign-in and sign-out', () => {
  it('the reset returns to the defaults but keeps the interface language', async () => {
    fetchMock.mockResolvedValueOnce(json({
      preferences: { ui_language: 'hy', chat_font: 'serif', reduce_motion: true, personal_instructions: 'Be brief' },
      profile: { full_name: 'Ann' },
    }));
    await customizationStore.getState().load();
    useSession.getState().logout();
    const state = customizationStore.getState();
    expect(state.loaded).toBe(false);
    expect(state.preferences).toEqual({ ...DEFAULT_PREFERENCES, ui_language: 'hy' });
    expect(state.profile).toEqual(DEFAULT_PROFILE);
    expect(applied()).toEqual({ language: 'hy', font: stack('inter'), reduced: null, motionStore: false });
  });
});

it('the skill translation switch stays on the device', async () => {
  customizationStore.getState().setTranslateBuiltinSkills(false);
  expect(useSkillTranslation.getState().enabled).toBe(false);
  await vi.waitFor(() => expect(localStorage.getItem(TRANSLATE_SKILLS_KEY)).toBe('false'));
  customizationStore.getState().setTranslateBuiltinSkills(true);
  expect(fetchMock).not.toHaveBeenCalled();
});
