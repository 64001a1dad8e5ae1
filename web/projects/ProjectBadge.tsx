import { useTranslation } from '@/i18n';
import { Badge } from '@/frame/ui';
import { isSharedProject } from './logic';
import type { Project } from './types';

export function ProjectBadge({ project }: { project: Pick<Project, 'is_shared' | 'department_id'> }) {
  const { t } = useTranslation('projects');
  return isSharedProject(project)
    ? <Badge tone="accent">{t('badge.shared')}</Badge>
    : <Badge tone="neutral">{t('badge.personal')}</Badge>;
}
