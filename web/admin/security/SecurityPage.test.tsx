import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { loadNamespace } from '@/i18n';
import { fakeServer, renderAt } from '../test/harness';
import { SecurityPage } from './SecurityPage';

beforeAll(() => loadNamespace('admin'));
afterEach(() => vi.unstubAllGlobals());

const RECORD = {
  auth_local_enabled: true, auth_lockout_attempts: 5, auth_lockout_minutes: 15, session_idle_minutes: 30, pii_mask_cards: false,
  sso_oidc_enabled: false, sso_oidc_name: '', sso_oidc_client_id: '', sso_oidc_issuer: '', sso_oidc_client_secret_set: true,
  sso_oidc_scopes: 'openid', sso_oidc_group_claim: 'groups', sso_oidc_auto_provision: false, sso_oidc_role_map: {},
  sso_ldap_enabled: false, sso_ldap_url: '', sso_ldap_start_tls: false, sso_ldap_bind_dn: '', sso_ldap_bind_password_set: false,
  sso_ldap_user_base: '', sso_ldap_group_attr: 'memberOf', sso_ldap_user_filter: '(uid={username})', sso_ldap_auto_provision: false,
};

function serve(extra: Record<string, unknown> = {}) {
  return fakeServer({
    'GET /admin/settings': RECORD,
    'GET /admin/roles': { items: [{ id: 'r-analyst', name: 'Analyst', is_admin: false, model_ids: [], kb_ids: [], tool_names: [], skill_ids: [] }] },
    'PATCH /admin/settings': null,
    ...extra,
  });
}

describe('SecurityPage', () => {
  it('saves a cleared secret as null, a bad number as 0 and only the mapping rows that name a group', async () => {
    const server = serve();
    renderAt('/', <SecurityPage />);
    const secret = await screen.findByRole('group', { name: 'Client secret' });
    const save = screen.getByRole('button', { name: 'Save' });
    expect(save).toBeDisabled();


    fireEvent.click(within(secret).getByRole('button', { name: 'Change' }));
    fireEvent.click(within(secret).getByRole('button', { name: 'Clear' }));
    expect(within(secret).getByText('Cleared when you save')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Failed attempts before lockout'), { target: { value: '-2' } });

    const addButtons = screen.getAllByRole('button', { name: 'Add mapping' });
    fireEvent.click(addButtons[0]);
    fireEvent.click(addButtons[0]);
    const groups = screen.getAllByRole('textbox', { name: 'Group' });
    fireEvent.change(groups[1], { target: { value: ' ad-analysts ' } });
    // The first row is still blank and stays on screen while the second is filled in.
    expect(screen.getAllByRole('textbox', { name: 'Group' })).toHaveLength(2);

    fireEvent.click(save);
    await screen.findByText('Security settings saved');
    const [sent] = server.of('PATCH', '/admin/settings');
    expect(sent.body).toMatchObject({
      sso_oidc_client_secret: null, auth_lockout_attempts: 0, auth_lockout_minutes: 15, sso_oidc_role_map: { 'ad-analysts': 'r-analyst' },
    });
    expect(sent.body).not.toHaveProperty('sso_ldap_bind_password');
  });

  it('shows a failed bind in its panel and drops the test for good when the server does not offer it', async () => {
    let answer: unknown = { ok: false, error: 'Invalid credentials', entries: [] };
    serve({ 'POST /admin/sso/ldap/test': () => { if (answer === 404) throw { status: 404, detail: 'Not found' }; return answer; } });
    renderAt('/', <SecurityPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Test connection' }));
    expect(await screen.findByText('Bind failed')).toBeInTheDocument();
    expect(screen.getByText('Invalid credentials')).toBeInTheDocument();

    answer = 404;
    fireEvent.click(screen.getByRole('button', { name: 'Test connection' }));
    await waitFor(() => expect(screen.queryByText('Binds and runs the user filter once. Nothing is written.')).not.toBeInTheDocument());
    expect(screen.queryByRole('button', { name: 'Test connection' })).not.toBeInTheDocument();
    expect(screen.queryByText('Bind failed')).not.toBeInTheDocument();
  });

  it('shows why the server refused a role mapping under that mapping', async () => {
    const message = 'Group ad-analysts is mapped to r-gone, which is no role';
    serve({
      'PATCH /admin/settings': () => {
        throw { status: 422, detail: [{ type: 'value_error', loc: ['body', 'sso_ldap_role_map'], msg: `Value error, ${message}` }] };
      },
    });
    renderAt('/', <SecurityPage />);
    const ldap = (await screen.findByRole('heading', { name: 'LDAP' })).closest('.ui-card') as HTMLElement;
    fireEvent.click(within(ldap).getByRole('button', { name: 'Add mapping' }));
    fireEvent.change(within(ldap).getByRole('textbox', { name: 'Group' }), { target: { value: 'ad-analysts' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await within(ldap).findByRole('alert')).toHaveTextContent(message);
    const oidc = screen.getByRole('heading', { name: 'OIDC' }).closest('.ui-card') as HTMLElement;
    expect(within(oidc).queryByRole('alert')).not.toBeInTheDocument();
  });
});
