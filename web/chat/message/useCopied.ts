import { useCallback, useEffect, useRef, useState } from 'react';
import { copyText } from '../markdown';

export const COPIED_MS = 1400;

/** Copies through the copy helper; `copied` reads true for a while, and only after a copy that worked. */
export function useCopied(ms = COPIED_MS) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = useCallback(async (text: string) => {
    if (!(await copyText(text))) return false;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), ms);
    return true;
  }, [ms]);
  return { copied, copy };
}

export const messageReference = (conversationId: string, messageId: string) =>
  `conversation ${conversationId} · message ${messageId}`;
