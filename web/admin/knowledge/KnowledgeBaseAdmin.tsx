import { useState } from 'react';
import { useNavigate } from 'react-router';
import { AlertTriangle, ArrowLeft, Pencil, RefreshCw, Trash2 } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Button } from '@/frame/ui';
import { BaseStatusBadge, KbBrowser, RetrievalCheck } from '@/knowledge';
import { adminApi, useConnectors, useKbList, useSettings, type KbBody } from '../api';
import { AdminPage, ConfirmDialog, useAdminWrite } from '../kit';
import { KbFormDialog } from './KbFormDialog';
import { KNOWLEDGE_PATH } from './paths';
import { ReindexPanel } from './ReindexPanel';
import { useReindex } from './useReindex';

/** One base: its badges and actions, the reindex warning and progress, then its documents and a retrieval check. */
export function KnowledgeBaseAdmin({ kbId }: { kbId: string }) {
  const { t } = useTranslation('admin');
  const navigate = useNavigate();
  const list = useKbList();
  const base = list.data?.find((kb) => kb.id === kbId);
  const settings = useSettings();
  const reindex = useReindex(kbId, base?.status);
  const [editing, setEditing] = useState(false);
  const [deleting, setDeleting] = useState(false);
  // A base that connectors fill is refused by the server; the confirmation names them instead of failing later.
  const connectors = useConnectors(deleting);
  const filling = (connectors.data ?? []).filter((c) => c.kb_id === kbId).map((c) => c.name);

  const update = useAdminWrite({
    run: (body: KbBody) => adminApi.updateKb(kbId, body),
    invalidates: 'kb',
    success: t('knowledge.toast.updated'),
    failure: t('knowledge.toast.saveFailed'),
    onSuccess: () => setEditing(false),
  });
  const remove = useAdminWrite({
    run: () => adminApi.deleteKb(kbId),
    invalidates: 'deleteKb',
    success: t('knowledge.toast.deleted'),
    failure: t('knowledge.toast.deleteFailed'),
    onSuccess: () => {
      setDeleting(false);
      navigate(KNOWLEDGE_PATH);
    },
  });

  const unknown = t('knowledge.embedding.unknown');
  const model = base?.embedding_model || unknown;
  const title = (
    <span className="admin-kb__title">
      <span className="admin-kb__name">{base?.name ?? t('knowledge.detail.title')}</span>
      {base && <BaseStatusBadge status={base.status} />}
      {base && (
        <Badge tone={base.needs_reindex ? 'warning' : 'neutral'}>
          {t('knowledge.embedding.label')}: <code className="admin-kb__model">{model}</code>
        </Badge>
      )}
    </span>
  );
  const actions = (
    <>
      <Button variant="ghost" icon={<ArrowLeft size={14} />} onClick={() => navigate(KNOWLEDGE_PATH)}>{t('knowledge.detail.back')}</Button>
      <Button icon={<Pencil size={14} />} disabled={!base} onClick={() => setEditing(true)}>{t('knowledge.detail.edit')}</Button>
      <Button icon={<RefreshCw size={14} />} loading={reindex.starting || reindex.running} onClick={reindex.start}>
        {t('knowledge.detail.reindex')}
      </Button>
      <Button variant="danger" icon={<Trash2 size={14} />} onClick={() => setDeleting(true)}>{t('knowledge.detail.delete')}</Button>
    </>
  );

  return (
    <AdminPage title={title} description={base?.description || t('knowledge.detail.description')} actions={actions}>
      <div className="admin-kb">
        {base?.needs_reindex && !reindex.running && (
          <div className="admin-panel admin-panel--warning" role="status">
            <p className="admin-panel-text">
              <AlertTriangle size={14} aria-hidden="true" />
              {t('knowledge.reindex.needed', { model, current: settings.data?.rag_embedding_model || unknown })}
            </p>
          </div>
        )}
        {reindex.record && <ReindexPanel record={reindex.record} />}
        <KbBrowser kbId={kbId} editable />
        <RetrievalCheck key={`search-${kbId}`} kbId={kbId} name={base?.name} />
      </div>
      <KbFormDialog open={editing} base={base} busy={update.busy} onSave={(body) => void update.run(body)}
        onClose={() => setEditing(false)} />
      <ConfirmDialog
        open={deleting}
        title={t('knowledge.confirmKb.title', { name: base?.name ?? t('knowledge.detail.title') })}
        description={filling.length > 0 ? t('knowledge.confirmKb.blocked', { names: filling.join(', ') }) : t('knowledge.confirmKb.description')}
        busy={remove.busy || connectors.isPending}
        disabled={filling.length > 0}
        onConfirm={() => void remove.run()}
        onClose={() => setDeleting(false)}
      />
    </AdminPage>
  );
}
