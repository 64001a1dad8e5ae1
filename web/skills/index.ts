// What other screens use of the skills library (the screens themselves load on demand).
export { useSkillTranslation, loadSkillTranslationFlag, TRANSLATE_SKILLS_KEY } from './translationFlag';
export { localizeSkill, useLocalizeSkill, type SkillTexts } from './localizeSkill';
export { SkillIcon, SKILL_ICON_NAMES, skillIconName } from './SkillIcon';
