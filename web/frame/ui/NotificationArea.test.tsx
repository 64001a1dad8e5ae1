import { beforeAll, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { changeLanguage, initI18n } from '@/i18n';
import { toast } from 'sonner';
import { NotificationArea } from './NotificationArea';

beforeAll(async () => { await initI18n(); });

it('the notification area is named from the catalog and adds no shortcut of its own', async () => {
  await act(() => changeLanguage('ru'));
  render(<><button type="button">here</button><NotificationArea /></>);
  const area = await screen.findByRole('region', { name: 'Уведомления' });
  act(() => { toast('Готово'); });
  await screen.findByText('Готово');
  const button = screen.getByRole('button', { name: 'here' });
  button.focus();
  fireEvent.keyDown(document, { key: 't', code: 'KeyT', altKey: true });
  expect(document.activeElement).toBe(button);
  expect(area).toHaveAccessibleName('Уведомления');
  await act(() => changeLanguage('en'));
});
