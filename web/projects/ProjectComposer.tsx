import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { AUTO_SKILL, chatStore, startConversation, useModels, useSkills, useUiPrefs, type AttachmentRef } from '@/chat';
import { Composer } from '@/chat/composer';
import { useTranslation } from '@/i18n';
import { reconcileProjectModel, reconcileSkill } from './logic';

const noop = () => {};

/** Starts a conversation filed in the project and hands it the first message, then opens it. */
export function ProjectComposer({ projectId }: { projectId: string }) {
  const { t } = useTranslation('projects');
  const navigate = useNavigate();
  const skills = useSkills();
  const models = useModels();
  const [text, setText] = useState('');
  const [skillId, setSkillId] = useState<string | null>(() => useUiPrefs.getState().lastSkillId);
  const [model, setModel] = useState<string | null>(() => useUiPrefs.getState().lastModel);

  useEffect(() => {
    if (skills.data) setSkillId((chosen) => reconcileSkill(chosen, skills.data));
  }, [skills.data]);
  useEffect(() => {
    if (models.data) setModel((chosen) => reconcileProjectModel(chosen, models.data));
  }, [models.data]);

  const pickSkill = useCallback((id: string) => {
    setSkillId(id);
    useUiPrefs.getState().setLastSkillId(id);
  }, []);
  const pickModel = useCallback((id: string) => {
    setModel(id);
    useUiPrefs.getState().setLastModel(id);
  }, []);

  const onSend = useCallback(async (content: string, attachments: AttachmentRef[]): Promise<boolean> => {
    const created = await startConversation({ project_id: projectId, skill_id: skillId, model });
    if (!created) return false;
    chatStore.getState().send({
      conversationId: created, content, model, skillId,
      attachmentIds: attachments.map((a) => a.id), attachmentNames: attachments,
    });
    navigate(`/chat/${encodeURIComponent(created)}`);
    return true;
  }, [projectId, skillId, model, navigate]);

  return (
    <div className="project-composer">
      <Composer
        value={text}
        onValueChange={setText}
        skills={skills.data ?? []}
        models={models.data ?? []}
        skillId={skillId ?? AUTO_SKILL}
        modelId={model}
        onSkillChange={pickSkill}
        onModelChange={pickModel}
        streaming={false}
        onStop={noop}
        onSend={onSend}
        placeholder={t('composer.placeholder')}
        autoFocus
      />
    </div>
  );
}
