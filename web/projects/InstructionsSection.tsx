import { useEffect, useId, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { ChevronRight } from 'lucide-react';
import { errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Button, TextArea, cx, notify } from '@/frame/ui';
import { projectKeys, projectsApi } from './api';
import { instructionsChanged } from './logic';
import type { Project } from './types';

/** The project's standing instructions: a folded preview, and an editor that saves only real changes. */
export function InstructionsSection({ project }: { project: Project }) {
  const { t } = useTranslation('projects');
  const client = useQueryClient();
  const saved = project.instructions ?? '';
  const [open, setOpen] = useState(() => saved.trim() !== '');
  const [draft, setDraft] = useState(saved);
  const [saving, setSaving] = useState(false);
  const bodyId = useId();

  // The draft follows the saved text whenever it changes (a save here, or someone else's).
  useEffect(() => setDraft(saved), [saved]);

  const changed = instructionsChanged(draft, saved);
  const save = async () => {
    setSaving(true);
    try {
      await projectsApi.updateInstructions(project.id, draft.trim());
      await client.invalidateQueries({ queryKey: projectKeys.one(project.id) });
      notify.success(t('instructions.saved'));
    } catch (error) {
      notify.error(errorText(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className={cx('project-section', 'project-instructions', open && 'project-instructions--open')}>
      <button
        type="button"
        className="project-instructions__toggle"
        aria-expanded={open}
        aria-controls={bodyId}
        onClick={() => setOpen((o) => !o)}
      >
        <ChevronRight size={14} aria-hidden="true" className="project-instructions__chevron" />
        <span className="project-instructions__heading">
          <span className="project-section__title">{t('instructions.title')}</span>
          <span className={cx('project-instructions__preview', saved.trim() === '' && 'project-instructions__preview--none')}>
            {saved.trim() === '' ? t('instructions.empty') : saved}
          </span>
        </span>
      </button>
      {open && (
        <div id={bodyId} className="project-instructions__body">
          <TextArea
            mono
            minRows={5}
            maxRows={14}
            aria-label={t('instructions.title')}
            placeholder={t('instructions.placeholder')}
            hint={t('instructions.hint')}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
          />
          <div className="project-instructions__actions">
            <Button size="sm" disabled={!changed || saving} onClick={() => setDraft(saved)}>{t('common:action.cancel')}</Button>
            <Button size="sm" variant="primary" disabled={!changed} loading={saving} onClick={() => void save()}>
              {t('common:action.save')}
            </Button>
          </div>
        </div>
      )}
    </section>
  );
}
