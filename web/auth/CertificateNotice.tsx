import { useState } from 'react';
import { ShieldAlert } from 'lucide-react';
import type { CertificateReport } from '@/bridge';
import { useTranslation } from '@/i18n';
import { Button, Fingerprint } from '@/frame/ui';
import { PROBLEM_KEYS, certificateTime } from './certificate';

interface Props {
  report: CertificateReport;
  /** Trusts the certificate shown; the connect check then runs again. */
  onTrust: (sha256: string) => Promise<void>;
}

/** Why the server's certificate stands in the way, what it is, and the one way forward when there is one. */
export function CertificateNotice({ report, onTrust }: Props) {
  const { t } = useTranslation('auth');
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const cert = report.certificate;

  const reasonParams = (problem: string) => ({
    date: certificateTime(problem === 'not_yet_valid' ? cert.not_before : cert.not_after),
    host: report.host,
  });

  const trust = async () => {
    setBusy(true);
    setFailed(false);
    try {
      await onTrust(cert.sha256);
    } catch {
      // The shell refuses when the server's certificate is no longer the one shown here.
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="auth-cert" role="alert" data-problems={report.problems.join(' ')} data-changed={report.changed || undefined}>
      <div className="auth-cert__title">
        <ShieldAlert size={16} aria-hidden="true" />
        {t(report.changed ? 'connect.certificate.changedTitle' : 'connect.certificate.title')}
      </div>
      <ul className="auth-cert__reasons">
        {report.changed && <li>{t('connect.certificate.changed')}</li>}
        {report.problems.map((p) => <li key={p}>{t(PROBLEM_KEYS[p], reasonParams(p))}</li>)}
      </ul>
      <dl className="auth-cert__facts">
        <dt>{t('connect.certificate.subject')}</dt>
        <dd>{cert.subject}</dd>
        <dt>{t('connect.certificate.issuer')}</dt>
        <dd>{cert.issuer}</dd>
        <dt>{t('connect.certificate.validFrom')}</dt>
        <dd>{certificateTime(cert.not_before)}</dd>
        <dt>{t('connect.certificate.validUntil')}</dt>
        <dd>{certificateTime(cert.not_after)}</dd>
        {report.previous && (
          <>
            <dt>{t('connect.certificate.previousFingerprint')}</dt>
            <dd><Fingerprint value={report.previous.sha256} data-fingerprint="previous" /></dd>
          </>
        )}
        <dt>{t(report.previous ? 'connect.certificate.newFingerprint' : 'connect.certificate.fingerprint')}</dt>
        <dd><Fingerprint value={cert.sha256} data-fingerprint="presented" /></dd>
      </dl>
      {report.trustable ? (
        <>
          <Button fullWidth className="auth-cert__trust" loading={busy} onClick={() => void trust()} data-action="trust-certificate">
            {t('connect.certificate.trust')}
          </Button>
          {failed && <p className="auth-cert__failure">{t('connect.certificate.trustFailed')}</p>}
          <p className="auth-cert__hint">{t('connect.certificate.adminHint')}</p>
        </>
      ) : (
        <p className="auth-cert__hint">{t('connect.certificate.cannotTrust')}</p>
      )}
    </div>
  );
}
