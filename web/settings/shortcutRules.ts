// Personal slash commands: how a typed command is normalised and when the form refuses it.
export type ShortcutMode = 'insert' | 'send';

export interface ShortcutDraft {
  command: string;
  text: string;
  mode: ShortcutMode;
}

/** Built-in slash commands a personal shortcut may not take. */
export const RESERVED_COMMANDS: ReadonlySet<string> = new Set(['summarize', 'compact', 'simplify', 'translate', 'table']);

const COMMAND_PATTERN = /^[a-z0-9-]+$/;

/** The longest command and text the server keeps. */
export const COMMAND_MAX_LENGTH = 40;
export const SHORTCUT_TEXT_MAX_LENGTH = 8000;

/** Trimmed, leading slashes removed, lower-cased: the form the server stores. */
export function normaliseCommand(typed: string): string {
  return typed.trim().replace(/^\/+/, '').toLowerCase();
}

export type CommandError = 'required' | 'tooLong' | 'pattern' | 'reserved' | 'duplicate';

export interface DraftErrors {
  command?: CommandError;
  text?: 'textRequired';
}

/** The checks of the shortcut form; `others` are the user's other shortcuts (the edited one excluded). */
export function checkDraft(draft: ShortcutDraft, others: ReadonlyArray<{ command: string }>): DraftErrors {
  const errors: DraftErrors = {};
  const command = normaliseCommand(draft.command);
  if (command === '') errors.command = 'required';
  else if (command.length > COMMAND_MAX_LENGTH) errors.command = 'tooLong';
  else if (!COMMAND_PATTERN.test(command)) errors.command = 'pattern';
  else if (RESERVED_COMMANDS.has(command)) errors.command = 'reserved';
  else if (others.some((s) => s.command === command)) errors.command = 'duplicate';
  if (draft.text.trim() === '') errors.text = 'textRequired';
  return errors;
}
