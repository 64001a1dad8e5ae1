import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { KeyRound } from 'lucide-react';
import { api, ApiError, errorText } from '@/api';
import { isDesktop } from '@/bridge';
import { useTranslation } from '@/i18n';
import { useSession, type User } from '@/session';
import { Button, Skeleton, Spinner, TextField } from '@/frame/ui';
import { AuthLayout, Notice } from './AuthLayout';
import { formatLockTime, lockDeadline } from './rules';
import { useLock } from './useLock';
import { useOrgSignIn } from './useOrgSignIn';
import { useProviders } from './useProviders';
import { markStartup, useScreenReady } from '@/diag/startupTrace';
import { useHoldFirstScreen } from '@/frame/firstScreen';

interface LoginAnswer { access_token: string; user: User; must_change_password?: unknown }

/** A sign-in answer is usable only with a token and a user record. */
function usableAnswer(answer: unknown): answer is LoginAnswer {
  if (answer === null || typeof answer !== 'object') return false;
  const { access_token: token, user } = answer as Record<string, unknown>;
  return typeof token === 'string' && token !== '' && user !== null && typeof user === 'object' && !Array.isArray(user);
}

export function LoginScreen() {
  const { t } = useTranslation('auth');
  const navigate = useNavigate();
  const { providers, loading } = useProviders();
  const signedOutReason = useSession((s) => s.signedOutReason);
  const serverUrl = useSession((s) => s.url);
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [revealed, setRevealed] = useState(false);
  const [pending, setPending] = useState(false);
  const lock = useLock();

  // The screen is ready with its form, not with the placeholders drawn while the methods load.
  useScreenReady('login', !loading);
  useHoldFirstScreen(loading);

  const signIn = (token: string, user: User, mustChangePassword: boolean) => {
    markStartup('signed_in');
    useSession.getState().login(token, user, { mustChangePassword });
    navigate('/', { replace: true });
  };

  const org = useOrgSignIn((outcome) => {
    if (outcome.kind === 'signedIn') signIn(outcome.token, outcome.user, false);
    else if (outcome.kind === 'expired') setNotice(t('login.sso.timeout'));
    else setNotice(outcome.text || t('login.sso.failed'));
  });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setFieldError(null);
    if (lock.locked || pending) return;
    const name = username.trim();
    if (!name || !password) {
      setFieldError(t('login.error.missing'));
      return;
    }
    setNotice(null);
    useSession.getState().clearSignedOutReason();
    setPending(true);
    try {
      const answer = await api.post<unknown>('/auth/login', { username: name, password }, { auth: false, logoutOn401: false });
      if (!usableAnswer(answer)) {
        setPending(false);
        setFieldError(t('login.error.failed'));
        return;
      }
      signIn(answer.access_token, answer.user, answer.must_change_password === true);
    } catch (error) {
      setPending(false);
      if (error instanceof ApiError && error.status === 423) {
        const until = lockDeadline(error.lockedUntil, Date.now());
        if (until === null) setNotice(t('login.error.lockedUnknown'));
        else lock.lockUntil(until);
      } else if (error instanceof ApiError && error.status === 401) {
        setFieldError(t('login.error.credentials'));
      } else if (error instanceof ApiError && error.status === 403) {
        setNotice(providers.local ? error.detail : t('login.error.localDisabled'));
      } else {
        setFieldError(errorText(error));
      }
    }
  };

  const startOrg = (provider: { id: string; name: string }) => {
    setFieldError(null);
    setNotice(null);
    void org.start(provider);
  };

  const showForm = providers.local || revealed;
  const shownNotice = lock.locked
    ? t('login.error.locked', { time: formatLockTime(lock.remaining) })
    : notice ?? (signedOutReason === 'idle' ? t('login.signedOutIdle') : null);
  const description = providers.ldap && showForm ? t('login.ldapHint') : t('login.description');
  const footer = isDesktop() ? (
    <div className="auth__server">
      <code className="auth__server-url" title={serverUrl}>{serverUrl}</code>
      <Button variant="ghost" size="sm" onClick={() => navigate('/connect')}>{t('login.changeServer')}</Button>
    </div>
  ) : undefined;

  if (org.phase.kind === 'waiting') {
    return (
      <AuthLayout title={t('login.title')} description={description} footer={footer}>
        <div className="auth__waiting">
          <Spinner size={20} />
          <div className="auth__waiting-title">{t('login.sso.waiting')}</div>
          <p className="auth__waiting-hint">{t('login.sso.waitingHint', { name: org.phase.provider.name })}</p>
          {/* A pop-up blocker may refuse the page opened after the request: the user can follow the address
              (in the desktop shell the link goes to the system browser like every outside link). */}
          <p className="auth__waiting-hint">
            {t('login.sso.notOpened')}{' '}
            <a className="auth__waiting-link" href={org.phase.authorizeUrl} target="_blank" rel="noopener noreferrer"
              title={org.phase.authorizeUrl}>
              {t('login.sso.openLink')}
            </a>
          </p>
        </div>
        <Button fullWidth size="lg" onClick={org.cancel}>{t('login.sso.cancel')}</Button>
      </AuthLayout>
    );
  }

  const busy = pending || lock.locked;
  return (
    <AuthLayout title={t('login.title')} description={description} footer={footer}>
      {shownNotice && <Notice>{shownNotice}</Notice>}
      {loading ? (
        <div className="auth__form" aria-hidden="true">
          <Skeleton height={36} radius={8} />
          <Skeleton height={36} radius={8} />
          <Skeleton height={36} radius={8} />
        </div>
      ) : (
        <>
          {providers.oidc.length > 0 && (
            <div className="auth__providers">
              {providers.oidc.map((p) => (
                <Button key={p.id} fullWidth size="lg" icon={<KeyRound />}
                  variant={providers.local ? 'secondary' : 'primary'}
                  loading={org.phase.kind === 'starting' && org.phase.provider.id === p.id}
                  disabled={org.phase.kind === 'starting'}
                  onClick={() => startOrg(p)}>
                  {t('login.sso.button', { name: p.name })}
                </Button>
              ))}
            </div>
          )}
          {providers.oidc.length > 0 && showForm && <div className="auth__divider"><span>{t('login.or')}</span></div>}
          {showForm ? (
            <form className="auth__form" onSubmit={submit} noValidate>
              <TextField label={t('login.username')} value={username} autoFocus autoComplete="username"
                autoCapitalize="off" spellCheck={false} disabled={busy}
                onChange={(e) => setUsername(e.target.value)} />
              <TextField label={t('login.password')} type="password" value={password} autoComplete="current-password"
                disabled={busy} error={fieldError ?? undefined}
                onChange={(e) => setPassword(e.target.value)} />
              <Button type="submit" variant="primary" size="lg" fullWidth loading={pending} disabled={lock.locked}>
                {pending ? t('login.submitting') : t('login.submit')}
              </Button>
            </form>
          ) : (
            <button type="button" className="auth__reveal" onClick={() => setRevealed(true)}>{t('login.adminSignIn')}</button>
          )}
        </>
      )}
    </AuthLayout>
  );
}
