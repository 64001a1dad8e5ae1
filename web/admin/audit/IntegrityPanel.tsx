import { useState } from 'react';
import { ShieldAlert, ShieldCheck } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, Card, TextField } from '@/frame/ui';
import { isAbort } from '@/api';
import { notifyFailure } from '../kit';
import { adminApi, type AuditVerification, type ChainHead } from '../api';
import { earlierHead } from './chainHead';

type State = { kind: 'idle' } | { kind: 'done'; result: AuditVerification } | { kind: 'failed' };

/**
 * Chain verification. The result belongs to this visit of the page only; it is never cached. The head it
 * shows is what an administrator keeps: given back later, verification says whether the chain still
 * reaches it, which is how entries cut from the end are found.
 */
export function IntegrityPanel() {
  const { t } = useTranslation('admin');
  const [state, setState] = useState<State>({ kind: 'idle' });
  const [busy, setBusy] = useState(false);
  const [earlierSeq, setEarlierSeq] = useState('');
  const [earlierHash, setEarlierHash] = useState('');
  const earlier = earlierHead(earlierSeq, earlierHash);

  const verify = async () => {
    if (earlier === 'invalid') return;
    setBusy(true);
    try {
      setState({ kind: 'done', result: await adminApi.verifyAudit(earlier ?? undefined) });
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
  } else {
    const { result } = state;
    const earlierGone = result.earlier_head && !result.earlier_head.on_chain;
    // An intact chain that no longer reaches the earlier head was cut short: only that is said.
    const chainBroken = !result.ok && (result.first_bad_id !== undefined || !earlierGone);
    body = (
      <div className="admin-verify-result">
        {chainBroken ? (
          <p className="admin-verify admin-verify--broken admin-panel-text" role="alert">
            <ShieldAlert size={16} aria-hidden="true" />{' '}
            {t('audit.integrity.broken', { id: result.first_bad_id ?? t('common.none'), count: result.checked })}
          </p>
        ) : (
          !earlierGone && (
            <div className="admin-verify admin-verify--ok" role="status">
              <p className="admin-panel-text"><ShieldCheck size={16} aria-hidden="true" /> {t('audit.integrity.ok', { count: result.checked })}</p>
              {result.last_hash && (
                <p className="admin-panel-text admin-muted">
                  {t('audit.integrity.lastHash')} <code className="ui-mono admin-hash">{result.last_hash}</code>
                </p>
              )}
            </div>
          )
        )}
        {result.earlier_head && <EarlierHeadResult head={result.earlier_head} />}
        {result.head && <HeadLine head={result.head} />}
      </div>
    );
  }

  return (
    <Card
      title={t('audit.integrity.title')}
      description={t('audit.integrity.description')}
      actions={
        <Button loading={busy} disabled={earlier === 'invalid'} icon={<ShieldCheck size={14} />} onClick={() => void verify()}>
          {t('audit.integrity.verify')}
        </Button>
      }
    >
      <div className="admin-head-fields">
        <TextField label={t('audit.integrity.earlierSeq')} value={earlierSeq} inputMode="numeric" spellCheck={false}
          onChange={(e) => setEarlierSeq(e.target.value)} />
        <TextField mono label={t('audit.integrity.earlierHash')} value={earlierHash} spellCheck={false} autoComplete="off"
          error={earlier === 'invalid' ? t('audit.integrity.earlierInvalid') : undefined}
          onChange={(e) => setEarlierHash(e.target.value)} />
      </div>
      {body}
    </Card>
  );
}

function EarlierHeadResult({ head }: { head: ChainHead & { on_chain: boolean } }) {
  const { t } = useTranslation('admin');
  return head.on_chain ? (
    <p className="admin-verify admin-verify--ok admin-panel-text" role="status">
      {t('audit.integrity.earlierOnChain', { seq: head.seq })}
    </p>
  ) : (
    <p className="admin-verify admin-verify--broken admin-panel-text" role="alert">
      <ShieldAlert size={16} aria-hidden="true" /> {t('audit.integrity.earlierGone', { seq: head.seq })}
    </p>
  );
}

function HeadLine({ head }: { head: ChainHead }) {
  const { t } = useTranslation('admin');
  return (
    <>
      <p className="admin-panel-text admin-muted">
        {t('audit.integrity.head', { seq: head.seq })} <code className="ui-mono admin-hash">{head.hash}</code>
      </p>
      <p className="admin-panel-text admin-muted">{t('audit.integrity.headHint')}</p>
    </>
  );
}
