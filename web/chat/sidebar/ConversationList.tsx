import { memo, useCallback, useMemo, useRef, useState } from 'react';
import { Link, useMatch } from 'react-router';
import { useVirtualizer } from '@tanstack/react-virtual';
import { m as motion } from 'motion/react';
import { ChevronRight, Folder, MoreHorizontal } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { EmptyState, Skeleton, cx } from '@/frame/ui';
import { usePreset, useReducedMotion, type Preset } from '@/frame/motion';
import { useConversations, useProjectsList, useRenameConversation } from '../queries';
import type { ConversationSummary } from '../types';
import { ConversationActions } from './ConversationActions';
import { DeleteConversationDialog } from './DeleteConversationDialog';
import { RenameField } from './RenameField';
import { useSidebarFolding } from './folding';
import { layoutConversations } from './grouping';
import { flattenLayout, ROW_HEIGHT, type SidebarRow } from './rows';

// The cascade plays only the first time the list is drawn in this run.
let cascadePlayed = false;
const CASCADE_ROWS = 24;

export function ConversationList() {
  const { t } = useTranslation('sidebar');
  const conversations = useConversations();
  const projects = useProjectsList();
  const folded = useSidebarFolding((s) => s.folded);
  const toggleProject = useSidebarFolding((s) => s.toggleProject);
  const openId = useMatch('/chat/:id')?.params.id;
  const openProject = useMatch('/projects/:id')?.params.id;
  const rename = useRenameConversation();
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<ConversationSummary | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  // Stable handlers keep the memoised rows from redrawing on every scroll step.
  const endRename = useCallback(() => setRenaming(null), []);
  const { mutate: renameTo } = rename;
  const commitRename = useCallback((id: string, title: string) => renameTo({ id, title }), [renameTo]);

  const projectItems = projects.data;
  const rows = useMemo(
    () => (conversations.data ? flattenLayout(layoutConversations(conversations.data, projectItems ?? []), folded) : []),
    [conversations.data, projectItems, folded],
  );

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => ROW_HEIGHT[rows[i].kind],
    getItemKey: (i) => rows[i].key,
    overscan: 10,
  });

  const [cascade] = useState(() => !cascadePlayed);
  const item = usePreset('listItem');
  const reduced = useReducedMotion();

  // Waiting for the projects too keeps filed conversations from jumping out of the unfiled groups.
  if (conversations.isPending || projects.isPending) {
    return (
      <div className="sb-list sb-list--static" aria-busy="true">
        {Array.from({ length: 7 }, (_, i) => (
          <div key={i} className="sb-placeholder"><Skeleton height={12} width={`${88 - ((i * 13) % 40)}%`} /></div>
        ))}
      </div>
    );
  }
  if (conversations.isError) {
    return <div className="sb-list sb-list--static"><p className="sb-unavailable">{t('conversation.unavailable')}</p></div>;
  }
  if (rows.length === 0) {
    return (
      <div className="sb-list sb-list--static">
        <EmptyState title={t('conversation.emptyTitle')} description={t('conversation.emptyDescription')} className="sb-empty" />
      </div>
    );
  }
  if (cascade) cascadePlayed = true;

  const draw = (row: SidebarRow) => {
    switch (row.kind) {
      case 'heading':
        return <div className="sb-heading">{t(`groups.${row.group}`)}</div>;
      case 'project':
        return (
          <div className={cx('sb-project', openProject === row.project.id && 'sb-project--active')}>
            {row.count > 0 ? (
              <button
                type="button"
                className={cx('sb-project__toggle', row.open && 'sb-project__toggle--open')}
                aria-expanded={row.open}
                aria-label={t(row.open ? 'project.hideChats' : 'project.showChats', { name: row.project.name })}
                onClick={() => toggleProject(row.project.id)}
              >
                <ChevronRight size={14} aria-hidden="true" />
              </button>
            ) : <span className="sb-project__toggle" aria-hidden="true" />}
            <Link
              to={`/projects/${encodeURIComponent(row.project.id)}`}
              className="sb-project__link"
              aria-current={openProject === row.project.id ? 'page' : undefined}
            >
              <Folder size={14} aria-hidden="true" />
              <span className="sb-ellipsis">{row.project.name}</span>
            </Link>
          </div>
        );
      case 'conversation':
        return (
          <ConversationRow
            conversation={row.conversation}
            nested={row.nested}
            active={openId === row.conversation.id}
            renaming={renaming === row.conversation.id}
            onRenameStart={setRenaming}
            onRenameDone={endRename}
            onRename={commitRename}
            onDelete={setDeleting}
          />
        );
    }
  };

  return (
    <>
      <div ref={scroller} className="sb-list">
        <div className="sb-list__track" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((v) => {
            const style = { transform: `translateY(${v.start}px)`, height: v.size };
            return (
              <div key={v.key} className="sb-list__row" style={style}>
                {cascade && v.index < CASCADE_ROWS ? (
                  // The cascade moves an inner box: the row's own transform places it in the window.
                  <motion.div variants={cascadeStep(item.variants, v.index, reduced)} initial="initial" animate="enter">
                    {draw(rows[v.index])}
                  </motion.div>
                ) : draw(rows[v.index])}
              </div>
            );
          })}
        </div>
      </div>
      <DeleteConversationDialog conversation={deleting} onClose={() => setDeleting(null)} />
    </>
  );
}

/** The list item's entrance, delayed by its place in the cascade (every 0.03 s after 0.02 s). */
function cascadeStep(variants: Preset, index: number, reduced: boolean): Preset {
  if (reduced) return variants;
  const enter = variants.enter as { transition?: object };
  return { ...variants, enter: { ...enter, transition: { ...enter.transition, delay: 0.02 + index * 0.03 } } } as Preset;
}

interface RowProps {
  conversation: ConversationSummary;
  nested: boolean;
  active: boolean;
  renaming: boolean;
  onRenameStart(id: string): void;
  onRenameDone(): void;
  onRename(id: string, title: string): void;
  onDelete(conversation: ConversationSummary): void;
}

const ConversationRow = memo(function ConversationRow({
  conversation, nested, active, renaming, onRenameStart, onRenameDone, onRename, onDelete,
}: RowProps) {
  const { t } = useTranslation('sidebar');
  const [menuOpen, setMenuOpen] = useState(false);
  // Rows mount and unmount by the dozen while the list scrolls; the actions menu is built only
  // once the pointer or the focus reaches the row, and a drawing of its button stands in before.
  const [armed, setArmed] = useState(false);
  const arm = armed ? undefined : () => setArmed(true);
  const title = conversation.title || t('conversation.untitled');
  return (
    <div
      className={cx('sb-row', nested && 'sb-row--nested', active && 'sb-row--active', menuOpen && 'sb-row--menu')}
      onPointerEnter={arm}
      onFocus={arm}
    >
      {renaming ? (
        <RenameField title={conversation.title} onRename={(next) => onRename(conversation.id, next)} onDone={onRenameDone} />
      ) : (
        <Link
          to={`/chat/${encodeURIComponent(conversation.id)}`}
          className="sb-row__link"
          aria-current={active ? 'page' : undefined}
          title={title}
        >
          <span className="sb-ellipsis">{title}</span>
        </Link>
      )}
      {!renaming && (armed ? (
        <ConversationActions
          conversationId={conversation.id}
          onRename={() => onRenameStart(conversation.id)}
          onDelete={() => onDelete(conversation)}
          onOpenChange={setMenuOpen}
        />
      ) : (
        <span className="ui-icon-button ui-button--ghost ui-size--sm sb-row__actions" aria-hidden="true">
          <MoreHorizontal />
        </span>
      ))}
    </div>
  );
});
