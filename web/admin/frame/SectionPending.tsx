import { Construction } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { EmptyState } from '@/frame/ui';
import { AdminPage } from '../kit';
import type { AdminSection } from './sections';

/** The place of a section whose screen has not been added to the console yet. */
export function SectionPending({ section }: { section: AdminSection }) {
  const { t } = useTranslation('admin');
  return (
    <AdminPage title={t(`nav.${section}`)}>
      <EmptyState card icon={<Construction />} title={t(`nav.${section}`)} description={t('pending')} />
    </AdminPage>
  );
}
