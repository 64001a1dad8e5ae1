import { Link, useNavigate } from 'react-router';
import { Database, SquarePen } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, IconButton, Spinner } from '@/frame/ui';
import { DrawerMenuButton } from '@/frame/Drawer';
import { useNarrow } from '@/frame/breakpoints';
import type { Project } from '../types';

interface Props {
  title: string;
  project: Project | undefined;
  streaming: boolean;
  /** Absent on the empty page: no Chat data button. */
  assetsCount?: number;
  onOpenData?: () => void;
}

export function ChatHeader({ title, project, streaming, assetsCount, onOpenData }: Props) {
  const { t } = useTranslation('chat');
  const narrow = useNarrow();
  const navigate = useNavigate();
  const count = assetsCount ?? 0;
  const dataLabel = count > 0 ? t('assets.buttonCount', { total: count }) : t('assets.button');
  return (
    <header className="page-header chat-header">
      <DrawerMenuButton />
      <nav className="chat-header__crumbs" aria-label={t('thread.breadcrumb')}>
        {project && !narrow && (
          <>
            <Link className="chat-header__project" to={`/projects/${encodeURIComponent(project.id)}`}>{project.name}</Link>
            <span className="chat-header__slash" aria-hidden="true">/</span>
          </>
        )}
        <h1 className="chat-header__title" title={title}>{title}</h1>
      </nav>
      {streaming && (
        <span className="chat-header__generating">
          <Spinner size={13} label={t('thread.generating')} />
          {!narrow && <span>{t('thread.generating')}</span>}
        </span>
      )}
      <div className="page-header__actions">
        {narrow && (
          <IconButton label={t('thread.newChat')} icon={<SquarePen size={17} />} onClick={() => navigate('/chat')} />
        )}
        {onOpenData && (
          // Its name is the label with the count, "Chat data (3)", which starts with the label it shows:
          // speech control finds it by what is on screen.
          <Button variant="ghost" size="sm" icon={<Database size={14} />} title={dataLabel}
            onClick={onOpenData} className="chat-header__data">
            <span className="ui-visually-hidden">{dataLabel}</span>
            {!narrow && <span aria-hidden="true">{t('assets.button')}</span>}
            {count > 0 && <span className="chat-header__count" aria-hidden="true">{count}</span>}
          </Button>
        )}
      </div>
    </header>
  );
}
