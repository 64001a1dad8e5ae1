import { useState } from 'react';
import { ShieldAlert, ShieldCheck } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, Card } from '@/frame/ui';
import { isAbort } from '@/api';
import { notifyFailure } from '../kit';
import { adminApi, type AuditVerification } from '../api';

type State = { kind: 'idle' } | { kind: 'done'; result: AuditVerification } | { kind: 'failed' };

/** Chain verification. The result belongs to this visit of the page only; it is never cached. */
export function IntegrityPanel() {
  const { t } = useTranslation('admin');
  const [state, setState] = useState<State>({ kind: 'idle' });
  const [busy, setBusy] = useState(false);

  const verify = async () => {
    setBusy(true);
    try {
      setState({ kind: 'done', result: await adminApi.verifyAudit() });
    } catch (error) {
      if (isAbort(error)) return;
      setState({ kind: 'failed' });
      notifyFailure(t('audit.integrity.failed'), error);
    } finally {
      setBusy(false);
    }
  };

  let body;
  if (state.kind === 'idle') {
    body = <p className="admin-muted admin-panel-text">{t('audit.integrity.idle')}</p>;
  } else if (state.kind === 'failed') {
    body = <p className="admin-text-danger admin-panel-text">{t('audit.integrity.failed')}</p>;
  } else if (state.result.ok) {
    body = (
      <div className="admin-verify admin-verify--ok" role="status">
        <p className="admin-panel-text"><ShieldCheck size={16} aria-hidden="true" /> {t('audit.integrity.ok', { count: state.result.checked })}</p>
        {state.result.last_hash && (
          <p className="admin-panel-text admin-muted">
            {t('audit.integrity.lastHash')} <code className="ui-mono admin-hash">{state.result.last_hash}</code>
          </p>
        )}
      </div>
    );
  } else {
    body = (
      <p className="admin-verify admin-verify--broken admin-panel-text" role="alert">
        <ShieldAlert size={16} aria-hidden="true" />{' '}
        {t('audit.integrity.broken', { id: state.result.first_bad_id ?? t('common.none'), count: state.result.checked })}
      </p>
    );
  }

  return (
    <Card
      title={t('audit.integrity.title')}
      description={t('audit.integrity.description')}
      actions={<Button loading={busy} icon={<ShieldCheck size={14} />} onClick={() => void verify()}>{t('audit.integrity.verify')}</Button>}
    >
      {body}
    </Card>
  );
}
