import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { useSession } from '@/session';
import { customizationStore } from '../customizationStore';
import { DEFAULT_PREFERENCES } from '../preferences';
import { NotificationsSection } from './NotificationsSection';

const BLOCKED = /Nothing will appear until you allow notifications/;

function browserNotifications(permission: NotificationPermission, answer: NotificationPermission = permission) {
  const requestPermission = vi.fn(async () => {
    Fake.permission = answer;
    return answer;
  });
  const Fake = Object.assign(function Notification() {}, { permission, requestPermission });
  vi.stubGlobal('Notification', Fake);
  return requestPermission;
}

beforeAll(async () => { await initI18n(); });
beforeEach(() => {
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200, headers: { 'Content-Type': 'application/json' } })));
  useSession.setState({ url: 'https://vesk.test', token: 't', user: { username: 'ann' } });
  customizationStore.setState({ preferences: { ...DEFAULT_PREFERENCES }, loaded: true });
});
afterEach(() => vi.unstubAllGlobals());

describe('NotificationsSection in a browser', () => {
  it('asks for permission when switched on, and explains why nothing appears once refused', async () => {
    const ask = browserNotifications('default', 'denied');
    render(<NotificationsSection />);
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.click(screen.getByRole('switch'));
    expect(ask).toHaveBeenCalledTimes(1);
    expect(await screen.findByRole('status')).toHaveTextContent('This browser does not allow notifications from this page.');
    expect(screen.getByText(BLOCKED)).toBeInTheDocument();
    expect(customizationStore.getState().preferences.notify_on_completion).toBe(true);
  });

  it.each([
    ['granted', false],
    ['denied', true],
  ] as const)('with permission %s already given, does not ask again (notice shown: %s)', (permission, notice) => {
    const ask = browserNotifications(permission);
    customizationStore.setState({ preferences: { ...DEFAULT_PREFERENCES, notify_on_completion: true } });
    render(<NotificationsSection />);
    expect(screen.queryByText(BLOCKED) !== null).toBe(notice);
    fireEvent.click(screen.getByRole('switch'));
    fireEvent.click(screen.getByRole('switch'));
    expect(ask).not.toHaveBeenCalled();
  });

  it('says so when the browser has no notifications at all', () => {
    customizationStore.setState({ preferences: { ...DEFAULT_PREFERENCES, notify_on_completion: true } });
    render(<NotificationsSection />);
    expect(screen.getByText('This browser cannot show notifications, so nothing will appear.')).toBeInTheDocument();
  });
});
