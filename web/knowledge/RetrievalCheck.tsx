import { useRef, useState } from 'react';
import { Search } from 'lucide-react';
import { errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Button, EmptyState, TextField, notify } from '@/frame/ui';
import { pathLabel } from '@/upload';
import { kbApi } from './api';
import type { KbSearchHit } from './types';

type Result = { query: string; hits: KbSearchHit[] } | null;

/** Runs one search against a base and shows the scored passages, as the chat's knowledge search would find them. */
export function RetrievalCheck({ kbId, name }: { kbId: string; name?: string | null }) {
  const { t } = useTranslation('knowledge');
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<Result>(null);
  const latest = useRef(0);

  const submit = async () => {
    const query = text.trim();
    if (query === '') return;
    const run = ++latest.current;
    setBusy(true);
    setResult(null);
    try {
      const answer = await kbApi.search(kbId, query);
      if (run === latest.current) setResult({ query, hits: answer.items ?? [] });
    } catch (error) {
      if (run === latest.current) notify.error(t('search.failed'), { description: errorText(error) });
    } finally {
      if (run === latest.current) setBusy(false);
    }
  };

  return (
    <section className="kb-search">
      <form className="kb-search__form" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
        <TextField
          className="kb-search__field"
          label={t('search.label')}
          placeholder={name ? t('search.placeholder', { name }) : t('search.placeholderFallback')}
          value={text}
          onChange={(e) => setText(e.target.value)}
          icon={<Search size={14} />}
        />
        <Button type="submit" variant="primary" loading={busy}>{t('common:action.search')}</Button>
      </form>
      {result && !busy && (result.hits.length === 0 ? (
        <EmptyState
          className="kb-search__empty"
          title={t('search.noMatches.title')}
          description={t('search.noMatches.description', { query: result.query })}
        />
      ) : (
        <ol className="kb-search__hits">
          {result.hits.map((hit, i) => {
            const label = pathLabel(hit.path, hit.filename);
            return (
              <li key={`${hit.document_id}-${i}`} className="kb-hit">
                <div className="kb-hit__head">
                  <span className="kb-hit__source" title={label.title}>
                    <span className="kb-hit__path">{label.label}</span>
                    {hit.page !== null && hit.page !== undefined && <span className="kb-hit__page"> · {t('search.page', { page: hit.page })}</span>}
                  </span>
                  <span className="kb-hit__score ui-mono">{Number(hit.score).toFixed(3)}</span>
                </div>
                <p className="kb-hit__text">{hit.text}</p>
              </li>
            );
          })}
        </ol>
      ))}
    </section>
  );
}
