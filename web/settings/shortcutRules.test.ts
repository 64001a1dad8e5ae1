import { describe, expect, it } from 'vitest';
import { ApiError, NetworkError } from '@/api';
import { checkDraft, normaliseCommand, type ShortcutDraft } from './shortcutRules';
import { saveFailureText } from './saveFailure';

const mine = [{ command: 'standup' }, { command: 'weekly-report' }];
const draft = (command: string, text = 'Some text'): ShortcutDraft => ({ command, text, mode: 'insert' });

describe('shortcut commands', () => {
  it.each([
    ['  /StandUp ', 'standup'],
    ['//Deploy-2', 'deploy-2'],
    ['   ', ''],
    ['/', ''],
  ])('normalises %j to %j', (typed, stored) => {
    expect(normaliseCommand(typed)).toBe(stored);
  });

  it.each([
    ['', 'required'],
    [' / ', 'required'],
    ['stand up', 'pattern'],
    ['отчёт', 'pattern'],
    ['under_score', 'pattern'],
    ['summarize', 'reserved'],
    ['/Table ', 'reserved'],
    ['standup', 'duplicate'],
    ['/Weekly-Report', 'duplicate'],
    ['a'.repeat(41), 'tooLong'],
    ['Я'.repeat(41), 'tooLong'],
    ['a'.repeat(40), undefined],
    ['summarize2', undefined],
    ['retro-notes', undefined],
  ])('command %j gives %s', (command, error) => {
    expect(checkDraft(draft(command), mine).command).toBe(error);
  });

  it('an edited shortcut keeping its own command is no duplicate of itself', () => {
    // The form passes the other shortcuts only.
    expect(checkDraft(draft('standup'), mine.filter((s) => s.command !== 'standup'))).toEqual({});
  });

  it('refuses a blank text and keeps the text as typed otherwise', () => {
    expect(checkDraft(draft('retro', ' \n\t'), mine).text).toBe('textRequired');
    expect(checkDraft(draft('retro', '  indented'), mine).text).toBeUndefined();
  });
});

describe('settings save failures', () => {
  it.each([
    ['the first validation message without its prefix',
      new ApiError(422, '[...]', { detail: [{ msg: 'Value error,   This name belongs to a built-in command.' }, { msg: 'x' }] }),
      'This name belongs to a built-in command.'],
    ['the prefix in any case', new ApiError(422, '[...]', { detail: [{ msg: 'VALUE ERROR, Too long' }] }), 'Too long'],
    ['a message without the prefix as it is', new ApiError(422, '[...]', { detail: [{ msg: 'Field required' }] }), 'Field required'],
    ['the error text for a plain detail', new ApiError(404, 'Shortcut not found', { detail: 'Shortcut not found' }), 'Shortcut not found'],
    ['the error text when msg is no text', new ApiError(422, 'Bad', { detail: [{ msg: 5 }] }), 'Bad'],
    ['the network text', new NetworkError(), 'Cannot reach the server'],
  ])('shows %s', (_label, error, text) => {
    expect(saveFailureText(error)).toBe(text);
  });
});
