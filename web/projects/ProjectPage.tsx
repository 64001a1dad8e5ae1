import { useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useNavigate, useParams } from 'react-router';
import { ArrowLeft, FolderX, Trash2 } from 'lucide-react';
import { errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { PageHeader } from '@/frame/PageHeader';
import { Button, Dialog, EmptyState, IconButton, Spinner, notify } from '@/frame/ui';
import { useNarrow } from '@/frame/breakpoints';
import { projectKeys, projectsApi } from './api';
import { InstructionsSection } from './InstructionsSection';
import { hasPendingFiles, POLL_MS } from './logic';
import { ProjectBadge } from './ProjectBadge';
import { ProjectComposer } from './ProjectComposer';
import { ProjectFiles } from './ProjectFiles';
import { ProjectRecents } from './ProjectRecents';
import type { Project } from './types';

/** One project: its composer and recent chats beside its instructions and files. */
export function ProjectPage() {
  const { t } = useTranslation('projects');
  const { id = '' } = useParams();
  const navigate = useNavigate();
  const project = useQuery({
    queryKey: projectKeys.one(id),
    queryFn: ({ signal }) => projectsApi.get(id, signal),
    // While the server works on a file, the page follows it until every file has a final status.
    refetchInterval: (query) => (hasPendingFiles(query.state.data?.files) ? POLL_MS : false),
  });

  if (project.isPending) {
    return <div className="projects-page projects-page--center"><Spinner size={22} /></div>;
  }
  if (project.isError || !project.data) {
    return (
      <div className="projects-page">
        <PageHeader />
        <div className="projects-page__body projects-page__body--center">
          <EmptyState
            card
            icon={<FolderX />}
            title={t('notFound.title')}
            description={t('notFound.description')}
            action={<Button size="sm" icon={<ArrowLeft size={14} />} onClick={() => navigate('/projects')}>{t('notFound.back')}</Button>}
          />
        </div>
      </div>
    );
  }
  return <ProjectView key={id} project={project.data} />;
}

function ProjectView({ project }: { project: Project }) {
  const { t } = useTranslation('projects');
  const navigate = useNavigate();
  const client = useQueryClient();
  const [confirming, setConfirming] = useState(false);
  // A narrow header keeps room for the name: its actions become icons.
  const narrow = useNarrow();

  const remove = async () => {
    setConfirming(false);
    try {
      await projectsApi.remove(project.id);
      await client.invalidateQueries({ queryKey: projectKeys.list });
      notify.success(t('toast.deleted'));
      navigate('/projects');
    } catch (error) {
      notify.error(errorText(error));
    }
  };

  return (
    <div className="projects-page">
      <PageHeader
        title={(
          <span className="project-title">
            <span className="project-title__name">{project.name}</span>
            <ProjectBadge project={project} />
          </span>
        )}
        actions={(
          narrow ? (
            <>
              <IconButton label={t('detail.back')} icon={<ArrowLeft size={16} />} onClick={() => navigate('/projects')} />
              <IconButton label={t('detail.delete')} icon={<Trash2 size={16} />} onClick={() => setConfirming(true)} />
            </>
          ) : (
            <>
              <Button size="sm" variant="ghost" icon={<ArrowLeft size={14} />} onClick={() => navigate('/projects')}>{t('detail.back')}</Button>
              <Button size="sm" variant="ghost" icon={<Trash2 size={14} />} onClick={() => setConfirming(true)}>{t('detail.delete')}</Button>
            </>
          )
        )}
      />
      <div className="projects-page__body project-layout">
        {project.description && <p className="projects-page__lead project-layout__description">{project.description}</p>}
        <div className="project-layout__main">
          <ProjectComposer projectId={project.id} />
          <ProjectRecents projectId={project.id} />
        </div>
        <aside className="project-layout__side">
          <InstructionsSection project={project} />
          <ProjectFiles projectId={project.id} />
        </aside>
      </div>
      <Dialog
        open={confirming}
        onClose={() => setConfirming(false)}
        size="sm"
        title={t('confirm.deleteTitle')}
        description={t('confirm.deleteDescription', { name: project.name })}
        footer={(
          <>
            <Button onClick={() => setConfirming(false)}>{t('common:action.cancel')}</Button>
            <Button variant="danger" onClick={() => void remove()}>{t('common:action.delete')}</Button>
          </>
        )}
      />
    </div>
  );
}
