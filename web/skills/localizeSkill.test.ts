import { describe, expect, it } from 'vitest';
import { localizeSkillWith, type LocalizeContext } from './localizeSkill';
import { skillIconName } from './SkillIcon';
import ru from '@/i18n/locales/ru/skills-builtin.json';
import hy from '@/i18n/locales/hy/skills-builtin.json';

const catalog: Record<string, unknown> = {
  ru: { 'general-assistant': { name: 'Общий ассистент', description: 'Описание', about: 'Подробно' }, partial: { name: 'Частично', description: '' } },
  hy: { 'general-assistant': { name: 'Ընդհանուր օգնական', description: 'Նկարագրություն', about: 'Մանրամասն' } },
};
const lookup: LocalizeContext['lookup'] = (lng, key) =>
  key.split('.').reduce<unknown>((node, part) => (node && typeof node === 'object' ? (node as Record<string, unknown>)[part] : undefined), catalog[lng]);

const builtin = { name: 'General assistant', description: 'Helps.', about: 'Long.', source: 'builtin', builtin_key: 'general-assistant' };
const server = { name: 'General assistant', description: 'Helps.', about: 'Long.' };

describe('localizeSkill', () => {
  it.each([
    ['Russian, flag on: translated', builtin, 'ru', true, { name: 'Общий ассистент', description: 'Описание', about: 'Подробно' }],
    ['regional Russian code counts as Russian', builtin, 'ru-RU', true, { name: 'Общий ассистент', description: 'Описание', about: 'Подробно' }],
    ['Armenian, flag on: translated', builtin, 'hy', true, { name: 'Ընդհանուր օգնական', description: 'Նկարագրություն', about: 'Մանրամասն' }],
    ['Russian, flag off: server texts', builtin, 'ru', false, server],
    ['English: server texts whatever the flag', builtin, 'en', true, server],
    ['a skill made by an administrator keeps its texts', { ...builtin, source: 'custom' }, 'ru', true, server],
    ['a built-in key without an entry keeps the server texts', { ...builtin, builtin_key: 'unknown' }, 'ru', true, server],
    ['an empty built-in key keeps the server texts', { ...builtin, builtin_key: '' }, 'ru', true, server],
    ['missing description and about fall back one by one', { ...builtin, builtin_key: 'partial' }, 'ru', true, { name: 'Частично', description: 'Helps.', about: 'Long.' }],
    ['absent about reads as empty', { ...builtin, about: null, source: 'custom' }, 'ru', true, { ...server, about: '' }],
  ])('%s', (_name, skill, language, translate, expected) => {
    expect(localizeSkillWith(skill, { language, translate, lookup })).toEqual(expected);
  });

  it('the shipped catalogs translate every built-in skill with the tabled names', () => {
    const keys = ['general-assistant', 'document-analyst', 'policy-advisor', 'compliance-reviewer', 'contract-reviewer',
      'financial-analyst', 'data-analyst', 'report-writer', 'meeting-summarizer', 'business-writer', 'translator',
      'technical-writer', 'kyc-analyst', 'regulatory-analyst', 'executive-brief', 'skill-creator', 'artifact-builder'];
    for (const table of [ru, hy] as Record<string, { name: string; description: string; about: string }>[]) {
      expect(Object.keys(table).sort()).toEqual([...keys].sort());
      for (const entry of Object.values(table)) {
        expect(entry.description.length).toBeGreaterThan(20);
        expect(entry.about.length).toBeGreaterThan(entry.description.length);
      }
    }
    expect(ru['compliance-reviewer'].name).toBe('Комплаенс и ПОД-ФТ');
    expect(hy.translator.name).toBe('Բանկային թարգմանիչ EN↔RU');
  });
});

describe('skill icons', () => {
  it.each([
    ['BookOpen', 'BookOpen'], ['book-open', 'BookOpen'], ['book_open', 'BookOpen'], ['Book Open', 'BookOpen'],
    ['pen-line', 'PenLine'], ['shieldcheck', 'ShieldCheck'], ['database', 'Sparkles'], [null, 'Sparkles'], ['', 'Sparkles'],
  ])('%s → %s', (name, expected) => {
    expect(skillIconName(name)).toBe(expected);
  });
});
