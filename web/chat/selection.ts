// Which model and skill the next request of the chat page uses.
import { useEffect, useState } from 'react';
import type { Conversation, Model } from './types';
import { AUTO_SKILL } from './types';
import { useUiPrefs } from './uiPrefs';

/** The model to keep when the models list arrives: the selection if listed, else the first healthy, else the first. */
export function reconcileModel(selected: string | null, models: readonly Model[]): string | null {
  if (models.length === 0) return selected;
  if (selected && models.some((m) => m.id === selected)) return selected;
  return (models.find((m) => m.healthy === true) ?? models[0]).id;
}

export function initialSkill(lastSkillId: string | null): string {
  return lastSkillId ?? AUTO_SKILL;
}

/**
 * The chat page's selections: start from the remembered choices, follow the conversation's
 * own skill and model, drop a model the server no longer lists. The skill is never checked
 * against the skills list: an unknown id is sent unchanged.
 */
export function useModelSkillSelection(conversation: Conversation | undefined, models: readonly Model[] | undefined) {
  const [skillId, setSkill] = useState<string>(() => initialSkill(useUiPrefs.getState().lastSkillId));
  const [model, setModelState] = useState<string | null>(() => useUiPrefs.getState().lastModel);

  useEffect(() => {
    if (!conversation) return;
    if (conversation.skill_id) setSkill(conversation.skill_id);
    if (conversation.model) setModelState(conversation.model);
  }, [conversation]);

  useEffect(() => {
    if (models && models.length > 0) setModelState((current) => reconcileModel(current, models));
  }, [models]);

  return {
    skillId,
    model,
    /** A pick in the composer (or pinning a skill): selected and remembered. */
    pickSkill(id: string) {
      setSkill(id);
      useUiPrefs.getState().setLastSkillId(id);
    },
    pickModel(id: string) {
      setModelState(id);
      useUiPrefs.getState().setLastModel(id);
    },
  };
}
