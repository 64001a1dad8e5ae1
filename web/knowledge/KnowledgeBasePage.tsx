import { useQuery } from '@tanstack/react-query';
import { useNavigate, useParams } from 'react-router';
import { ArrowLeft } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { PageHeader } from '@/frame/PageHeader';
import { Button, IconButton } from '@/frame/ui';
import { useNarrow } from '@/frame/breakpoints';
import { KbBrowser } from './KbBrowser';
import { kbListQuery } from './KnowledgeListPage';
import { RetrievalCheck } from './RetrievalCheck';
import { BaseStatusBadge } from './status';

/**
 * One base: the retrieval check above its documents, read-only for everyone. Uploads, folders,
 * moves and deletes live in the administration console, which mounts the same browser editable.
 */
export function KnowledgeBasePage() {
  const { t } = useTranslation('knowledge');
  const { id = '' } = useParams();
  const navigate = useNavigate();
  const list = useQuery(kbListQuery);
  const base = list.data?.items.find((kb) => kb.id === id);
  const narrow = useNarrow();
  return (
    <div className="kb-page">
      <PageHeader
        title={(
          <span className="kb-page__title">
            <span className="kb-page__name">{base?.name ?? t('detail.fallbackTitle')}</span>
            {base && <BaseStatusBadge status={base.status} />}
          </span>
        )}
        actions={narrow ? (
          // On a phone the way back is the arrow alone: the label would leave no room for the title.
          <IconButton label={t('detail.allKnowledgeBases')} icon={<ArrowLeft size={16} />} onClick={() => navigate('/knowledge')} />
        ) : (
          <Button size="sm" variant="ghost" icon={<ArrowLeft size={14} />} onClick={() => navigate('/knowledge')}>
            {t('detail.allKnowledgeBases')}
          </Button>
        )}
      />
      <div className="kb-page__body">
        <p className="kb-page__lead">{base?.description || t('detail.description')}</p>
        <RetrievalCheck key={`search-${id}`} kbId={id} name={base?.name} />
        <KbBrowser key={id} kbId={id} editable={false} />
      </div>
    </div>
  );
}
