import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { useSession } from '@/session';
import { notify } from '@/frame/ui';
import { customizationStore } from '../customizationStore';
import { DEFAULT_PREFERENCES, DEFAULT_PROFILE } from '../preferences';
import { PreferencesSection } from './PreferencesSection';
import { ProfileSection } from './ProfileSection';

const fetchMock = vi.fn<typeof fetch>();
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
const tooLong = (field: string, max: number) => json({
  detail: [{ type: 'value_error', loc: ['body', field], msg: `Value error, at most ${max} characters`, input: 'x' }],
}, 422);

beforeAll(async () => { await initI18n(); });
beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  useSession.setState({ url: 'https://vesk.test', token: 'tok', user: { username: 'ann' } });
  customizationStore.setState({
    loaded: true,
    preferences: { ...DEFAULT_PREFERENCES, personal_instructions: 'Be brief.' },
    profile: { ...DEFAULT_PROFILE, full_name: 'Ann Lee' },
  });
});
afterEach(() => { vi.unstubAllGlobals(); vi.restoreAllMocks(); });

describe('a refused settings save', () => {
  it.each([
    ['instructions', () => render(<PreferencesSection />), 'Instructions for the assistant', 'Be brief. Use tables.', 'personal_instructions', 8000],
    ['a name', () => render(<ProfileSection />), 'Full name', 'Ann Marie Lee', 'full_name', 200],
  ])('keeps the typed %s and shows the server message', async (_what, show, label, typed, field, max) => {
    const failed = vi.spyOn(notify, 'error');
    fetchMock.mockResolvedValueOnce(tooLong(field, max));
    show();
    fireEvent.change(screen.getByLabelText(label), { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(failed).toHaveBeenCalledWith(`at most ${max} characters`));
    expect(screen.getByLabelText(label)).toHaveValue(typed);
    // Still different from what is stored, so it can be fixed and sent again.
    expect(screen.getByRole('button', { name: 'Save changes' })).toBeEnabled();
  });

  it('takes no more instructions than the server keeps', () => {
    render(<PreferencesSection />);
    expect(screen.getByLabelText('Instructions for the assistant')).toHaveAttribute('maxLength', '8000');
  });

  it('the form takes the stored values when they load', async () => {
    customizationStore.setState({ loaded: false, preferences: { ...DEFAULT_PREFERENCES } });
    render(<PreferencesSection />);
    expect(screen.getByLabelText('Instructions for the assistant')).toHaveValue('');
    fetchMock.mockResolvedValueOnce(json({ preferences: { personal_instructions: 'From the server' } }));
    customizationStore.setState({ loaded: false });
    await customizationStore.getState().load();
    await waitFor(() => expect(screen.getByLabelText('Instructions for the assistant')).toHaveValue('From the server'));
  });
});
