import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { Library } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { PageHeader } from '@/frame/PageHeader';
import { formatNumber } from '@/frame/format';
import { EmptyState, Skeleton } from '@/frame/ui';
import { kbApi, kbKeys } from './api';
import { BaseStatusBadge } from './status';
import type { KnowledgeBase } from './types';

export const kbListQuery = { queryKey: kbKeys.list, queryFn: ({ signal }: { signal: AbortSignal }) => kbApi.list(signal) };

/** The knowledge bases the user's role may read, as cards in the server's order. */
export function KnowledgeListPage() {
  const { t } = useTranslation('knowledge');
  const navigate = useNavigate();
  const list = useQuery(kbListQuery);
  const bases = list.data?.items ?? [];
  return (
    <div className="kb-page">
      <PageHeader title={t('title')} />
      <div className="kb-page__body">
        <p className="kb-page__lead">{t('description')}</p>
        {list.isPending ? (
          <div className="kb-grid" aria-busy="true">
            {Array.from({ length: 6 }, (_, i) => (
              <div key={i} className="kb-card kb-card--placeholder">
                <Skeleton width="50%" height={13} />
                <Skeleton width="90%" height={10} />
                <Skeleton width="35%" height={10} />
              </div>
            ))}
          </div>
        ) : bases.length === 0 ? (
          <EmptyState card icon={<Library />} title={t('empty.title')} description={t('empty.description')} />
        ) : (
          <div className="kb-grid">
            {bases.map((kb) => <KbCard key={kb.id} kb={kb} onOpen={() => navigate(`/knowledge/${encodeURIComponent(kb.id)}`)} />)}
          </div>
        )}
      </div>
    </div>
  );
}

/** One base as a card: name, status, description and counts; activating it opens the base. */
export function KbCard({ kb, onOpen }: { kb: KnowledgeBase; onOpen: () => void }) {
  const { t } = useTranslation('knowledge');
  return (
    <button type="button" className="kb-card" onClick={onOpen}>
      <span className="kb-card__head">
        <span className="kb-card__name">{kb.name}</span>
        <BaseStatusBadge status={kb.status} />
      </span>
      <span className={kb.description ? 'kb-card__description' : 'kb-card__description kb-card__description--none'}>
        {kb.description || t('card.noDescription')}
      </span>
      <span className="kb-card__foot">
        <span>{formatNumber(Number(kb.document_count ?? 0))} {t('card.docs')}</span>
        <span aria-hidden="true">·</span>
        <span>{formatNumber(Number(kb.chunk_count ?? 0))} {t('card.chunks')}</span>
      </span>
    </button>
  );
}
