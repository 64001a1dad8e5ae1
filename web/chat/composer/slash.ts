// The slash menu's rules: when it opens, what it lists and in which order.
import type { TFunction } from 'i18next';

export type SlashKind = 'compact' | 'prompt' | 'custom';

export interface SlashCommand {
  id: string;
  /** The command word, without "/". */
  token: string;
  name: string;
  description: string;
  kind: SlashKind;
  /** What the command inserts or sends. */
  text: string;
  send: boolean;
  /** Set when the command cannot be used now; shown in place of the description. */
  disabledHint?: string;
}

export interface Shortcut {
  id: string;
  command: string;
  text: string;
  mode: 'insert' | 'send' | string;
}

const COMPACT_TOKENS = ['summarize', 'compact'] as const;
const PROMPT_TOKENS = ['simplify', 'translate', 'table'] as const;
const BUILT_IN = new Set<string>([...COMPACT_TOKENS, ...PROMPT_TOKENS]);

/** The typed token (lower case, "" for "/" alone), or null when the text is no slash command. */
export function slashToken(text: string): string | null {
  if (!text.startsWith('/')) return null;
  const rest = text.slice(1);
  if (/\s/.test(rest)) return null;
  return rest.toLowerCase();
}

export interface SlashContext {
  hasConversation: boolean;
  /** An answer is being written or a compaction runs. */
  busy: boolean;
}

export function slashCommands(t: TFunction, shortcuts: readonly Shortcut[], ctx: SlashContext): SlashCommand[] {
  const compactHint = !ctx.hasConversation
    ? t('chat:slash.needsConversation')
    : ctx.busy ? t('chat:slash.busy') : undefined;
  const list: SlashCommand[] = COMPACT_TOKENS.map((token) => ({
    id: token, token, name: `/${token}`, kind: 'compact', text: '', send: false,
    description: t(`chat:slash.commands.${token}.description`),
    disabledHint: compactHint,
  }));
  for (const token of PROMPT_TOKENS) {
    list.push({
      id: token, token, name: `/${token}`, kind: 'prompt', send: false,
      description: t(`chat:slash.commands.${token}.description`),
      text: t(`chat:slash.commands.${token}.prompt`),
    });
  }
  for (const s of shortcuts) {
    if (typeof s.command !== 'string' || !s.command || BUILT_IN.has(s.command)) continue;
    list.push({
      id: `custom:${s.id}`, token: s.command, name: `/${s.command}`, kind: 'custom',
      description: (s.text ?? '').split('\n', 1)[0], text: s.text ?? '', send: s.mode === 'send',
    });
  }
  return list;
}

/**
 * "/" alone lists everything but "compact" (it repeats "summarize"); a typed token lists the
 * commands it begins, "compact" only once two letters rule out "/c" meaning something else.
 */
export function filterSlash(commands: readonly SlashCommand[], token: string): SlashCommand[] {
  if (token === '') return commands.filter((c) => c.token !== 'compact');
  return commands.filter((c) => c.token.startsWith(token) && (c.token !== 'compact' || token.length > 1));
}

export const SLASH_ROW_PX = 30;
export const SLASH_FRAME_PX = 14;
export const SLASH_MAX_PX = 280;
export const SLASH_ROOM_ABOVE_PX = 64;

/** Opens above when the menu's height leaves more than 64 px of window above the composer. */
export function slashOpensAbove(entryCount: number, composerTop: number): boolean {
  const height = Math.min(SLASH_MAX_PX, entryCount * SLASH_ROW_PX + SLASH_FRAME_PX);
  return composerTop - height > SLASH_ROOM_ABOVE_PX;
}
