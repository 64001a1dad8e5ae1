import { useEffect, useRef, useState, type ReactNode } from 'react';
import { CircleCheck, CircleX, PlugZap, TriangleAlert } from 'lucide-react';
import { ApiError, errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Button, Card, Switch, TextField } from '@/frame/ui';
import { AdminPage, useAdminWrite, useFieldErrors } from '../kit';
import { adminApi, useRoles, useSettings, type LdapTestResult, type Settings } from '../api';
import { RoleMapEditor } from './RoleMapEditor';
import { SecretField } from './SecretField';
import { UNTOUCHED, securityBody, securityForm, type SecretState, type SecurityForm } from './securityForm';

type LdapPanel = { ok: true; entries: string[] } | { ok: false; error: string };

/** How people sign in: local accounts and their limits, card masking, OpenID Connect and LDAP. */
export function SecurityPage() {
  const { t } = useTranslation('admin');
  const settings = useSettings();
  const roles = useRoles();
  const [form, setForm] = useState<SecurityForm | null>(null);
  const baseline = useRef('');
  const [oidcSecret, setOidcSecret] = useState<SecretState>(UNTOUCHED);
  const [ldapPassword, setLdapPassword] = useState<SecretState>(UNTOUCHED);
  const [ldapOffered, setLdapOffered] = useState(true);
  const [ldapBusy, setLdapBusy] = useState(false);
  const [ldapPanel, setLdapPanel] = useState<LdapPanel | null>(null);
  const refused = useFieldErrors();

  // A record that differs from the one the form was built from replaces the form; the same one leaves edits alone.
  useEffect(() => {
    if (!settings.data) return;
    const next = securityForm(settings.data as Settings & Record<string, unknown>);
    const text = JSON.stringify(next);
    if (text === baseline.current) return;
    baseline.current = text;
    setForm(next);
  }, [settings.data]);

  const save = useAdminWrite<Record<string, unknown>>({
    run: (body) => adminApi.saveSettings(body),
    invalidates: 'settings',
    success: t('security.toast.saved'),
    failure: t('security.toast.saveFailed'),
    onSuccess: () => {
      setOidcSecret(UNTOUCHED);
      setLdapPassword(UNTOUCHED);
      refused.reset();
    },
    onFailure: refused.take,
  });

  const changed = form !== null && (JSON.stringify(form) !== baseline.current
    || oidcSecret.mode !== 'untouched' || ldapPassword.mode !== 'untouched');

  const set = <K extends keyof SecurityForm>(key: K, value: SecurityForm[K]) => {
    refused.clear(key);
    setForm((f) => (f ? { ...f, [key]: value } : f));
  };
  const error = refused.errors;
  const record = (settings.data ?? {}) as Record<string, unknown>;
  const roleList = roles.data ?? [];

  const testLdap = async () => {
    setLdapBusy(true);
    try {
      const result: LdapTestResult = await adminApi.testLdap();
      setLdapPanel(result.ok ? { ok: true, entries: result.entries ?? [] } : { ok: false, error: result.error ?? '' });
    } catch (error) {
      // A server without the test answers 404: the test is not offered here.
      if (error instanceof ApiError && error.status === 404) {
        setLdapOffered(false);
        setLdapPanel(null);
      } else {
        setLdapPanel({ ok: false, error: errorText(error) });
      }
    } finally {
      setLdapBusy(false);
    }
  };

  const saveButton = (
    <Button variant="primary" loading={save.busy} disabled={!changed}
      onClick={() => { if (form) void save.run(securityBody(form, oidcSecret, ldapPassword)); }}>
      {t('security.save')}
    </Button>
  );

  return (
    <AdminPage title={t('security.title')} description={t('security.description')} actions={saveButton} loading={!form && settings.isPending}>
      {settings.isError && !form && <p className="admin-text-danger" role="alert">{settings.error.message}</p>}
      {form && (
        <div className="admin-cards">
          <Section title={t('security.signIn.title')} description={t('security.signIn.description')}>
            <Switch label={t('security.signIn.local')} hint={t('security.signIn.localHint')}
              checked={form.auth_local_enabled} onChange={(v) => set('auth_local_enabled', v)} />
            {!form.auth_local_enabled && (
              <p className="admin-status-line admin-status-line--warning" role="note">
                <TriangleAlert size={14} aria-hidden="true" />{t('security.signIn.breakGlass')}
              </p>
            )}
            <div className="admin-grid-3">
              <TextField label={t('security.signIn.lockoutAttempts')} hint={t('security.signIn.lockoutAttemptsHint')} type="number" min={0}
                error={error.auth_lockout_attempts}
                value={form.auth_lockout_attempts} onChange={(e) => set('auth_lockout_attempts', e.target.value)} />
              <TextField label={t('security.signIn.lockoutMinutes')} hint={t('security.signIn.lockoutMinutesHint')} type="number" min={0}
                error={error.auth_lockout_minutes}
                value={form.auth_lockout_minutes} onChange={(e) => set('auth_lockout_minutes', e.target.value)} />
              <TextField label={t('security.signIn.idleMinutes')} hint={t('security.signIn.idleMinutesHint')} type="number" min={0}
                error={error.session_idle_minutes}
                value={form.session_idle_minutes} onChange={(e) => set('session_idle_minutes', e.target.value)} />
            </div>
          </Section>

          <Section title={t('security.pii.title')} description={t('security.pii.description')}>
            <Switch label={t('security.pii.maskCards')} hint={t('security.pii.maskCardsHint')}
              checked={form.pii_mask_cards} onChange={(v) => set('pii_mask_cards', v)} />
          </Section>

          <Section title={t('security.oidc.title')} description={t('security.oidc.description')}>
            <Switch label={t('security.oidc.enable')} checked={form.sso_oidc_enabled} onChange={(v) => set('sso_oidc_enabled', v)} />
            <TextField label={t('security.oidc.name')} hint={t('security.oidc.nameHint')}
              error={error.sso_oidc_name}
              value={form.sso_oidc_name} onChange={(e) => set('sso_oidc_name', e.target.value)} />
            <TextField label={t('security.oidc.clientId')} mono value={form.sso_oidc_client_id}
              error={error.sso_oidc_client_id}
              onChange={(e) => set('sso_oidc_client_id', e.target.value)} />
            <TextField label={t('security.oidc.issuer')} mono hint={t('security.oidc.issuerHint', { suffix: '/.well-known/openid-configuration' })}
              error={error.sso_oidc_issuer}
              value={form.sso_oidc_issuer} onChange={(e) => set('sso_oidc_issuer', e.target.value)} />
            <SecretField label={t('security.oidc.clientSecret')} stored={record.sso_oidc_client_secret_set === true}
              state={oidcSecret} onChange={setOidcSecret} />
            <TextField label={t('security.oidc.scopes')} hint={t('security.oidc.scopesHint')} mono
              error={error.sso_oidc_scopes}
              value={form.sso_oidc_scopes} onChange={(e) => set('sso_oidc_scopes', e.target.value)} />
            <TextField label={t('security.oidc.groupClaim')} hint={t('security.oidc.groupClaimHint')} mono
              error={error.sso_oidc_group_claim}
              value={form.sso_oidc_group_claim} onChange={(e) => set('sso_oidc_group_claim', e.target.value)} />
            <Switch label={t('security.oidc.autoProvision')} hint={t('security.oidc.autoProvisionHint')}
              checked={form.sso_oidc_auto_provision} onChange={(v) => set('sso_oidc_auto_provision', v)} />
            <RoleMapEditor value={form.sso_oidc_role_map} onChange={(v) => set('sso_oidc_role_map', v)} roles={roleList}
              error={error.sso_oidc_role_map} />
          </Section>

          <Section title={t('security.ldap.title')} description={t('security.ldap.description')}
            actions={ldapOffered ? (
              <Button size="sm" icon={<PlugZap size={14} />} loading={ldapBusy} onClick={() => void testLdap()}>
                {t('security.ldap.test')}
              </Button>
            ) : undefined}>
            <Switch label={t('security.ldap.enable')} checked={form.sso_ldap_enabled} onChange={(v) => set('sso_ldap_enabled', v)} />
            <TextField label={t('security.ldap.url')} hint={t('security.ldap.urlHint')} mono placeholder="ldaps://dc1.example.org:636"
              error={error.sso_ldap_url}
              value={form.sso_ldap_url} onChange={(e) => set('sso_ldap_url', e.target.value)} />
            <Switch label={t('security.ldap.startTls')} hint={t('security.ldap.startTlsHint')}
              checked={form.sso_ldap_start_tls} onChange={(v) => set('sso_ldap_start_tls', v)} />
            <TextField label={t('security.ldap.bindDn')} mono value={form.sso_ldap_bind_dn}
              error={error.sso_ldap_bind_dn}
              onChange={(e) => set('sso_ldap_bind_dn', e.target.value)} />
            <SecretField label={t('security.ldap.bindPassword')} stored={record.sso_ldap_bind_password_set === true}
              state={ldapPassword} onChange={setLdapPassword} />
            <TextField label={t('security.ldap.userBase')} mono value={form.sso_ldap_user_base}
              error={error.sso_ldap_user_base}
              onChange={(e) => set('sso_ldap_user_base', e.target.value)} />
            <TextField label={t('security.ldap.groupAttr')} mono value={form.sso_ldap_group_attr}
              error={error.sso_ldap_group_attr}
              onChange={(e) => set('sso_ldap_group_attr', e.target.value)} />
            <TextField label={t('security.ldap.userFilter')} hint={t('security.ldap.userFilterHint')} mono
              error={error.sso_ldap_user_filter}
              value={form.sso_ldap_user_filter} onChange={(e) => set('sso_ldap_user_filter', e.target.value)} />
            <Switch label={t('security.ldap.autoProvision')} hint={t('security.ldap.autoProvisionHint')}
              checked={form.sso_ldap_auto_provision} onChange={(v) => set('sso_ldap_auto_provision', v)} />
            {ldapOffered && <p className="admin-text-muted">{t('security.ldap.testHint')}</p>}
            {ldapPanel && (ldapPanel.ok ? (
              <div className="admin-panel admin-panel--success" role="status">
                <p className="admin-status-line"><CircleCheck size={14} aria-hidden="true" />{t('security.ldap.testOk')}</p>
                {ldapPanel.entries.length > 0 && (
                  <>
                    <strong>{t('security.ldap.testEntries')}</strong>
                    {ldapPanel.entries.map((entry) => <div key={entry} className="ui-mono">{entry}</div>)}
                  </>
                )}
              </div>
            ) : (
              <div className="admin-panel admin-panel--danger" role="alert">
                <p className="admin-status-line"><CircleX size={14} aria-hidden="true" />{t('security.ldap.testFailed')}</p>
                <p>{ldapPanel.error}</p>
              </div>
            ))}
            <RoleMapEditor value={form.sso_ldap_role_map} onChange={(v) => set('sso_ldap_role_map', v)} roles={roleList}
              error={error.sso_ldap_role_map} />
          </Section>
        </div>
      )}
    </AdminPage>
  );
}

function Section({ title, description, actions, children }: { title: string; description: string; actions?: ReactNode; children: ReactNode }) {
  return (
    <Card title={title} description={description} actions={actions} className="admin-card">
      <div className="admin-card__fields">{children}</div>
    </Card>
  );
}
