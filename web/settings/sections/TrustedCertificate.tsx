import { useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { errorText } from '@/api';
import { forgetCertificate, isDesktop, storedCertificate } from '@/bridge';
import { useTranslation } from '@/i18n';
import { Button, Dialog, Fingerprint, notify } from '@/frame/ui';

const trustKey = (url: string) => ['tls', url] as const;

/**
 * The certificate the user trusted for this server in the desktop app, and the way to forget it;
 * nothing when there is none. Two rows of the About facts list.
 */
export function TrustedCertificate({ url }: { url: string }) {
  const { t } = useTranslation('settings');
  const client = useQueryClient();
  const applies = isDesktop() && /^https:\/\//i.test(url);
  const stored = useQuery({ queryKey: trustKey(url), queryFn: () => storedCertificate(url), enabled: applies, retry: false });
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  if (!applies || !stored.data) return null;

  const forget = async () => {
    setBusy(true);
    try {
      await forgetCertificate(url);
      await client.invalidateQueries({ queryKey: trustKey(url) });
      setAsking(false);
      notify.success(t('about.certificateForgotten'), { description: t('about.certificateForgottenHint') });
    } catch (error) {
      notify.error(t('about.certificateForgetFailed'), { description: errorText(error) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <dt>{t('about.certificate')}</dt>
      <dd className="settings-about__certificate">
        <span title={t('about.certificateFingerprint')}><Fingerprint value={stored.data.sha256} className="settings-about__fingerprint" /></span>
        <Button size="sm" variant="ghost" onClick={() => setAsking(true)}>{t('about.forgetCertificate')}</Button>
      </dd>
      <Dialog
        open={asking}
        onClose={() => { if (!busy) setAsking(false); }}
        size="sm"
        title={t('about.forgetTitle')}
        description={t('about.forgetBody')}
        footer={(
          <>
            <Button variant="ghost" onClick={() => setAsking(false)} disabled={busy}>{t('shortcuts.actions.cancel')}</Button>
            <Button variant="danger" loading={busy} onClick={() => void forget()}>{t('about.forgetCertificate')}</Button>
          </>
        )}
      />
    </>
  );
}
