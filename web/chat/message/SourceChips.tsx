import { memo } from 'react';
import { FileText, FolderKanban } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { openViewer } from '@/viewer';
import type { Source } from '../types';
import { groupSources, pathLabel } from './sourceGroups';

/** One chip per cited document; documents with an id open in the viewer. */
export const SourceChips = memo(function SourceChips({ sources, variant }: { sources: Source[]; variant: 'kb' | 'project' }) {
  const { t } = useTranslation('chat');
  const Icon = variant === 'project' ? FolderKanban : FileText;
  return (
    <div className="cm-sources">
      {groupSources(sources).map((g, i) => {
        const { label, title, nested } = pathLabel(g.path, g.filename);
        const score = t('sources.score', { score: g.score.toFixed(2) });
        const tooltip = nested ? `${title} · ${score}` : score;
        const content = (
          <>
            <Icon size={13} aria-hidden="true" />
            <span className="cm-source__label">{label}</span>
            {variant === 'project' && <span className="cm-source__meta">{t('sources.projectFile')}</span>}
            {g.fragments > 1 ? (
              <span className="cm-source__meta">{t('sources.fragments', { count: g.fragments })}</span>
            ) : variant === 'kb' && g.page !== null && g.page !== undefined ? (
              <span className="cm-source__meta">{t('sources.page', { page: g.page })}</span>
            ) : null}
          </>
        );
        const key = `${g.document_id || g.filename}-${i}`;
        if (!g.document_id) return <span key={key} className="cm-source" title={tooltip}>{content}</span>;
        const id = g.document_id;
        return (
          <button key={key} type="button" className="cm-source cm-source--link" title={tooltip}
            aria-label={t('sources.open', { name: g.filename })}
            onClick={() => void openViewer({ source: variant === 'project' ? 'project-files' : 'documents', id, title: g.filename }).catch(() => undefined)}>
            {content}
          </button>
        );
      })}
    </div>
  );
});
