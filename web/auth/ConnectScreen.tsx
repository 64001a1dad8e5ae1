import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { CircleCheck, Link2 } from 'lucide-react';
import { api, errorText } from '@/api';
import { inspectCertificate, isDesktop, trustCertificate, type CertificateReport } from '@/bridge';
import { useTranslation } from '@/i18n';
import { demoServerUrl, useSession } from '@/session';
import { Button, Spinner, TextField } from '@/frame/ui';
import { useScreenReady } from '@/diag/startupTrace';
import { AuthLayout } from './AuthLayout';
import { CertificateNotice } from './CertificateNotice';
import { isCertificateProblem, shouldInspectCertificate } from './certificate';
import { CONNECT_TIMEOUT_MS, DEFAULT_ADDRESS, checkAddress } from './rules';

type Status =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'ok'; version: string }
  | { kind: 'failed'; message: string }
  | { kind: 'certificate'; report: CertificateReport };

export function ConnectScreen() {
  useScreenReady('connect');
  const { t } = useTranslation('auth');
  const navigate = useNavigate();
  const [demo] = useState(demoServerUrl);
  const [address, setAddress] = useState(() => useSession.getState().url || demo || DEFAULT_ADDRESS);
  const [automatic, setAutomatic] = useState(() => Boolean(demo) && !useSession.getState().url);
  const [status, setStatus] = useState<Status>({ kind: 'idle' });
  const running = useRef<AbortController | null>(null);

  /** Cancels the running check; its answer, whatever it is, is then ignored. */
  const cancel = useCallback(() => {
    const current = running.current;
    running.current = null;
    current?.abort();
  }, []);

  const check = useCallback(async (target: string) => {
    cancel();
    const controller = new AbortController();
    running.current = controller;
    setStatus({ kind: 'checking' });
    const timer = window.setTimeout(() => controller.abort(), CONNECT_TIMEOUT_MS);
    try {
      const health = await api.get<{ version?: unknown }>('/health', {
        baseUrl: target, auth: false, logoutOn401: false, signal: controller.signal,
      });
      if (running.current !== controller) return;
      running.current = null;
      setStatus({ kind: 'ok', version: String(health?.version ?? '') });
      useSession.getState().setUrl(target);
      navigate('/login', { replace: true });
    } catch (error) {
      if (running.current !== controller) return;
      const timedOut = controller.signal.aborted;
      const report = !timedOut && shouldInspectCertificate(target, error, isDesktop())
        ? await inspectCertificate(target).catch(() => null)
        : null;
      if (running.current !== controller) return;
      running.current = null;
      setAutomatic(false);
      if (isCertificateProblem(report)) setStatus({ kind: 'certificate', report });
      else setStatus({ kind: 'failed', message: timedOut ? t('connect.error.timeout') : errorText(error) });
    } finally {
      window.clearTimeout(timer);
    }
  }, [cancel, navigate, t]);

  useEffect(() => {
    if (automatic) void check(demo);
    return cancel;
    // Only the opening of the screen tries the demonstration server by itself.
  }, []);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const verdict = checkAddress(address);
    if (!verdict.ok) {
      setStatus({ kind: 'failed', message: t(verdict.error === 'empty' ? 'connect.error.empty' : 'connect.error.scheme') });
      return;
    }
    setAddress(verdict.address);
    void check(verdict.address);
  };

  if (automatic) {
    return (
      <AuthLayout showMark={false} title={t('connect.demoTitle')} description={t('connect.demoDescription')}>
        <div className="auth__connecting">
          <div className="auth__connecting-row"><Spinner size={15} /> {t('connect.demoConnecting')}</div>
          <code className="auth__address">{demo}</code>
        </div>
        <Button fullWidth size="lg" onClick={() => { cancel(); setAutomatic(false); setStatus({ kind: 'idle' }); }}>
          {t('login.changeServer')}
        </Button>
      </AuthLayout>
    );
  }

  const checking = status.kind === 'checking';
  const trust = async (sha256: string) => {
    await trustCertificate(address, sha256);
    await check(address);
  };
  return (
    <AuthLayout showMark={false} title={t('connect.title')} description={t('connect.description')}>
      <form className="auth__form" onSubmit={submit} noValidate>
        <TextField
          label={t('connect.address')}
          placeholder={t('connect.addressPlaceholder')}
          value={address}
          onChange={(e) => { setAddress(e.target.value); setStatus({ kind: 'idle' }); }}
          autoFocus
          autoComplete="url"
          spellCheck={false}
          autoCapitalize="off"
          inputMode="url"
          mono
          icon={<Link2 />}
          disabled={checking}
          error={status.kind === 'failed' ? status.message : undefined}
          hint={status.kind === 'ok' ? (
            <span className="auth__ok"><CircleCheck size={13} /> {t('connect.veskVersion', { version: status.version })}</span>
          ) : undefined}
        />
        {status.kind === 'certificate' && <CertificateNotice report={status.report} onTrust={trust} />}
        <Button type="submit" variant="primary" size="lg" fullWidth loading={checking}>
          {checking ? t('connect.checking') : t('connect.continue')}
        </Button>
      </form>
    </AuthLayout>
  );
}
