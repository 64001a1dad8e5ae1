// Sections whose screens have not been added yet show their place in the workspace.
import type { ReactNode } from 'react';
import { FolderKanban } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { EmptyState } from '@/frame/ui';
import { PageHeader } from '@/frame/PageHeader';

function SectionPending({ icon, title }: { icon: ReactNode; title: string }) {
  const { t } = useTranslation('common');
  return (
    <div className="page">
      <PageHeader title={title} />
      <div className="frame-centered">
        <EmptyState card icon={icon} title={title} description={t('state.empty')} />
      </div>
    </div>
  );
}

export function ProjectsPending() {
  const { t } = useTranslation('sidebar');
  return <SectionPending icon={<FolderKanban />} title={t('nav.projects')} />;
}
