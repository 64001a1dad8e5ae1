import { useState } from 'react';
import { useNavigate } from 'react-router';
import { Library, Plus } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, EmptyState } from '@/frame/ui';
import { KbCard } from '@/knowledge';
import { adminApi, useKbList } from '../api';
import { AdminPage, useAdminWrite } from '../kit';
import { KbFormDialog } from './KbFormDialog';
import { kbPath } from './paths';

/** Every knowledge base as a card; a new one opens on its own page once created. */
export function KnowledgeListAdmin() {
  const { t } = useTranslation('admin');
  const navigate = useNavigate();
  const list = useKbList();
  const bases = list.data ?? [];
  const [creating, setCreating] = useState(false);

  const create = useAdminWrite({
    run: adminApi.createKb,
    invalidates: 'kb',
    success: t('knowledge.toast.created'),
    failure: t('knowledge.toast.createFailed'),
    onSuccess: (created) => {
      setCreating(false);
      navigate(kbPath(created.id));
    },
  });

  const newButton = (
    <Button variant="primary" icon={<Plus size={14} />} onClick={() => setCreating(true)}>{t('knowledge.list.new')}</Button>
  );
  return (
    <AdminPage title={t('knowledge.list.title')} description={t('knowledge.list.description')} actions={newButton} loading={list.isPending}>
      {bases.length === 0 ? (
        <EmptyState card icon={<Library />} title={t('knowledge.list.empty.title')} description={t('knowledge.list.empty.description')}
          action={newButton} />
      ) : (
        <div className="kb-grid">
          {bases.map((kb) => <KbCard key={kb.id} kb={kb} onOpen={() => navigate(kbPath(kb.id))} />)}
        </div>
      )}
      <KbFormDialog open={creating} busy={create.busy} onSave={(body) => void create.run(body)} onClose={() => setCreating(false)} />
    </AdminPage>
  );
}
