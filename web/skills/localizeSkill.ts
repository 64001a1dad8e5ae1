// Built-in skills shown under their translated name while the interface is Russian or Armenian.
import { useCallback } from 'react';
import { i18n, useTranslation } from '@/i18n';
import type { Skill } from '@/chat/types';
import { useSkillTranslation } from './translationFlag';

export interface SkillTexts {
  name: string;
  description: string;
  about: string;
}

type SkillFields = Pick<Skill, 'name' | 'description' | 'about' | 'source' | 'builtin_key'>;

export interface LocalizeContext {
  language: string;
  translate: boolean;
  /** Value of `skills-builtin` at `key` ("<builtin_key>.name") in `language`, if any. */
  lookup(language: string, key: string): unknown;
}

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

export function localizeSkillWith(skill: SkillFields, ctx: LocalizeContext): SkillTexts {
  const base: SkillTexts = {
    name: skill.name ?? '',
    description: skill.description ?? '',
    about: typeof skill.about === 'string' ? skill.about : '',
  };
  const language = ctx.language.startsWith('ru') ? 'ru' : ctx.language.startsWith('hy') ? 'hy' : null;
  const key = skill.builtin_key;
  if (!ctx.translate || !language || skill.source !== 'builtin' || !key) return base;
  const name = text(ctx.lookup(language, `${key}.name`));
  if (!name) return base;
  return {
    name,
    description: text(ctx.lookup(language, `${key}.description`)) ?? base.description,
    about: text(ctx.lookup(language, `${key}.about`)) ?? base.about,
  };
}

const lookup = (language: string, key: string): unknown => i18n.getResource(language, 'skills-builtin', key);

/** Displayed texts of a skill for the current language and translation flag. */
export function localizeSkill(skill: SkillFields): SkillTexts {
  return localizeSkillWith(skill, {
    language: i18n.language ?? 'en',
    translate: useSkillTranslation.getState().enabled,
    lookup,
  });
}

/** `localizeSkill` that re-renders its caller when the language, the catalog or the flag changes. */
export function useLocalizeSkill(): (skill: SkillFields) => SkillTexts {
  // Subscribing to the namespace loads the translations and re-renders once they arrive.
  const { i18n: instance, ready } = useTranslation('skills-builtin');
  const translate = useSkillTranslation((s) => s.enabled);
  const language = instance.language ?? 'en';
  return useCallback(
    (skill: SkillFields) => localizeSkillWith(skill, { language, translate, lookup }),
    // `ready` flips when the namespace of a new language has loaded.
    [language, translate, ready],
  );
}
