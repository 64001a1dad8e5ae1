import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { SettingsPage } from './SettingsPage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const RECORD = {
  web_search_enabled: true, web_search_url: '', default_model: null, max_context_tokens: 32768, max_tokens: 0,
  summary_threshold_tokens: 8192, brand_name: 'Vesk', global_instructions: '', public_base_url: '', code_execution_sandbox: 'none',
};
const MESSAGE = 'Input should be a valid integer, got a number with a fractional part';

describe('SettingsPage', () => {
  it('shows what the server refused by the field, keeps the input and drops the message once the field is edited', async () => {
    const server = fakeServer({
      'GET /admin/settings': RECORD,
      'GET /admin/endpoints': { items: [] },
      'PATCH /admin/settings': () => {
        throw { status: 422, detail: [{ type: 'value_error', loc: ['body', 'max_context_tokens'], msg: MESSAGE, input: 2.5 }] };
      },
    });
    renderAt('/', <SettingsPage />);
    const context = await screen.findByLabelText('Max context tokens');
    fireEvent.change(context, { target: { value: '2.5' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Could not save')).toBeInTheDocument();
    expect(context).toHaveAccessibleDescription(MESSAGE);
    expect(context).toHaveValue(2.5);
    expect(server.of('PATCH', '/admin/settings')[0].body).toMatchObject({ max_context_tokens: 2.5 });
    // Another field's edit leaves the message; this field's edit removes it.
    fireEvent.change(screen.getByLabelText('Brand name'), { target: { value: 'Acme' } });
    expect(context).toHaveAccessibleDescription(MESSAGE);
    fireEvent.change(context, { target: { value: '4096' } });
    expect(context).toHaveAccessibleDescription('History and retrieved chunks are trimmed to fit.');
  });
});
