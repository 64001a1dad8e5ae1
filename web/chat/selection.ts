// Which model and skill the next request of the chat page uses.
import { useEffect, useRef, useState } from 'react';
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
 * The chat page's selections: start from the remembered choices, take the conversation's own
 * skill and model once, when its record first arrives (the record is fetched again after every
 * answer, and must not undo a choice the user made since), drop a model the server no longer
 * lists. The skill is never checked against the skills list: an unknown id is sent unchanged.
 */
export function useModelSkillSelection(conversation: Conversation | undefined, models: readonly Model[] | undefined) {
  const [skillId, setSkill] = useState<string>(() => initialSkill(useUiPrefs.getState().lastSkillId));
  const [model, setModelState] = useState<string | null>(() => useUiPrefs.getState().lastModel);

  const appliedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!conversation || appliedFor.current === conversation.id) return;
    appliedFor.current = conversation.id;
    if (conversation.skill_id) setSkill(conversation.skill_id);
    // Models that arrived first have already been reconciled; the record's model must be too.
    if (conversation.model) setModelState(reconcileModel(conversation.model, models ?? []));
  }, [conversation, models]);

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
