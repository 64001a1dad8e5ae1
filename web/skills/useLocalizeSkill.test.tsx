import { afterAll, expect, it } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { changeLanguage, initI18n } from '@/i18n';
import { useLocalizeSkill } from './localizeSkill';
import { loadSkillTranslationFlag, TRANSLATE_SKILLS_KEY, useSkillTranslation } from './translationFlag';

const skill = { name: 'General assistant', description: 'Helps.', about: null, source: 'builtin', builtin_key: 'general-assistant' };

afterAll(async () => {
  await changeLanguage('en');
  useSkillTranslation.setState({ enabled: true });
});

it('re-labels built-in skills when the language or the flag changes, and stores the flag as plain text', async () => {
  localStorage.setItem(TRANSLATE_SKILLS_KEY, 'yes');
  await loadSkillTranslationFlag();
  expect(useSkillTranslation.getState().enabled).toBe(true);

  await initI18n();
  const { result } = renderHook(() => useLocalizeSkill());
  expect(result.current(skill).name).toBe('General assistant');

  await act(() => changeLanguage('ru'));
  await waitFor(() => expect(result.current(skill).name).toBe('Общий ассистент'));
  expect(result.current(skill).about).toMatch(/помощник/);

  act(() => useSkillTranslation.getState().setEnabled(false));
  expect(result.current(skill).name).toBe('General assistant');
  await waitFor(() => expect(localStorage.getItem(TRANSLATE_SKILLS_KEY)).toBe('false'));
});
