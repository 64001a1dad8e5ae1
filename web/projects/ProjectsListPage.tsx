import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { FolderKanban, Plus } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { PageHeader } from '@/frame/PageHeader';
import { Button, EmptyState, Skeleton } from '@/frame/ui';
import { projectKeys, projectsApi } from './api';
import { CreateProjectDialog } from './CreateProjectDialog';
import { ProjectBadge } from './ProjectBadge';
import type { Project } from './types';

/** The projects the user sees, as cards in the server's order, and the way to start a new one. */
export function ProjectsListPage() {
  const { t } = useTranslation('projects');
  const [creating, setCreating] = useState(false);
  const list = useQuery({ queryKey: projectKeys.list, queryFn: ({ signal }) => projectsApi.list(signal) });
  const projects = list.data?.items ?? [];
  const createButton = (variant: 'primary' | 'secondary') => (
    <Button size="sm" variant={variant} icon={<Plus size={14} />} onClick={() => setCreating(true)}>{t('create')}</Button>
  );
  return (
    <div className="projects-page">
      <PageHeader title={t('title')} actions={createButton('primary')} />
      <div className="projects-page__body">
        <p className="projects-page__lead">{t('subtitle')}</p>
        {list.isPending ? (
          <div className="projects-grid" aria-busy="true">
            {Array.from({ length: 6 }, (_, i) => (
              <div key={i} className="project-card project-card--placeholder">
                <Skeleton width={28} height={28} />
                <Skeleton width="55%" height={13} />
                <Skeleton width="85%" height={10} />
                <Skeleton width="30%" height={10} />
              </div>
            ))}
          </div>
        ) : list.isError ? (
          <p className="projects-page__failed" role="alert">{t('unavailable')}</p>
        ) : projects.length === 0 ? (
          <EmptyState
            card
            icon={<FolderKanban />}
            title={t('empty.title')}
            description={t('empty.description')}
            action={createButton('secondary')}
          />
        ) : (
          <div className="projects-grid">
            {projects.map((project) => <ProjectCard key={project.id} project={project} />)}
          </div>
        )}
      </div>
      <CreateProjectDialog open={creating} onClose={() => setCreating(false)} />
    </div>
  );
}

function ProjectCard({ project }: { project: Project }) {
  const { t } = useTranslation('projects');
  const navigate = useNavigate();
  const count = Number(project.file_count ?? 0);
  // The whole card is one button named "Open …"; it lies over the card so the card's own texts stay plain
  // text for screen readers instead of all being read as the button's name.
  return (
    <div className="project-card">
      <button
        type="button"
        className="project-card__open"
        aria-label={t('openProject', { name: project.name })}
        onClick={() => navigate(`/projects/${encodeURIComponent(project.id)}`)}
      />
      <span className="project-card__head">
        <span className="project-card__icon" aria-hidden="true"><FolderKanban size={16} /></span>
        <ProjectBadge project={project} />
      </span>
      <span className="project-card__name">{project.name}</span>
      <span className="project-card__description">{project.description || '\u00a0'}</span>
      <span className="project-card__foot">{t('fileCount', { count })}</span>
    </div>
  );
}
