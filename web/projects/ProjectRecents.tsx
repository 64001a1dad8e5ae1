import { useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { MessageSquare } from 'lucide-react';
import { useConversations, useRenameConversation, type ConversationSummary } from '@/chat';
import { ConversationActions, DeleteConversationDialog, RenameField } from '@/chat/sidebar';
import { useTranslation } from '@/i18n';
import { formatAge } from '@/frame/formatAge';
import { EmptyState, Skeleton, cx } from '@/frame/ui';
import { projectRecents } from './logic';

/** The project's conversations, newest first, each with the sidebar's row menu. */
export function ProjectRecents({ projectId }: { projectId: string }) {
  const { t } = useTranslation('projects');
  const conversations = useConversations();
  const recents = useMemo(() => projectRecents(conversations.data, projectId), [conversations.data, projectId]);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<ConversationSummary | null>(null);
  const rename = useRenameConversation();

  return (
    <section className="project-section project-recents" aria-labelledby="project-recents-title">
      <h2 id="project-recents-title" className="project-section__title">{t('recents.title')}</h2>
      {conversations.isPending ? (
        <div className="project-recents__list" aria-busy="true">
          {Array.from({ length: 4 }, (_, i) => (
            <div key={i} className="project-recent project-recent--placeholder">
              <Skeleton width={`${70 - i * 9}%`} height={12} />
            </div>
          ))}
        </div>
      ) : recents.length === 0 ? (
        <EmptyState icon={<MessageSquare />} title={t('recents.empty')} description={t('recents.emptyHint')} />
      ) : (
        <ul className="project-recents__list">
          {recents.map((c) => (
            <RecentRow
              key={c.id}
              conversation={c}
              renaming={renaming === c.id}
              onRenameStart={() => setRenaming(c.id)}
              onRenameDone={() => setRenaming(null)}
              onRename={(title) => rename.mutate({ id: c.id, title })}
              onDelete={() => setDeleting(c)}
            />
          ))}
        </ul>
      )}
      <DeleteConversationDialog conversation={deleting} onClose={() => setDeleting(null)} />
    </section>
  );
}

interface RecentRowProps {
  conversation: ConversationSummary;
  renaming: boolean;
  onRenameStart(): void;
  onRenameDone(): void;
  onRename(title: string): void;
  onDelete(): void;
}

function RecentRow({ conversation, renaming, onRenameStart, onRenameDone, onRename, onDelete }: RecentRowProps) {
  const { t } = useTranslation('projects');
  const navigate = useNavigate();
  const [menuOpen, setMenuOpen] = useState(false);
  return (
    <li className={cx('project-recent', menuOpen && 'project-recent--menu')}>
      {renaming ? (
        <RenameField title={conversation.title} onRename={onRename} onDone={onRenameDone} className="project-recent__rename" />
      ) : (
        <button
          type="button"
          className="project-recent__open"
          onClick={() => navigate(`/chat/${encodeURIComponent(conversation.id)}`)}
        >
          <MessageSquare size={14} aria-hidden="true" className="project-recent__icon" />
          <span className="project-recent__title">{conversation.title || t('recents.untitled')}</span>
          <span className="project-recent__age">{formatAge(conversation.updated_at)}</span>
        </button>
      )}
      {!renaming && (
        <span className="project-recent__menu">
          <ConversationActions conversationId={conversation.id} onRename={onRenameStart} onDelete={onDelete} onOpenChange={setMenuOpen} />
        </span>
      )}
    </li>
  );
}
