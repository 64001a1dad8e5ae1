import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from '@/i18n';
import { Button } from '@/frame/ui';

export const EDITOR_MAX_PX = 320;

interface Props {
  initial: string;
  onCancel: () => void;
  onSubmit: (text: string) => void;
}

/** Replaces a user's bubble: edit the text and send it again. */
export function MessageEditor({ initial, onCancel, onSubmit }: Props) {
  const { t } = useTranslation('chat');
  const [text, setText] = useState(initial);
  const area = useRef<HTMLTextAreaElement>(null);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, EDITOR_MAX_PX)}px`;
  }, [text]);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);

  const trimmed = text.trim();
  const submit = () => {
    if (trimmed) onSubmit(trimmed);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    } else if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      submit();
    }
  };

  return (
    <div className="cm-editor">
      <textarea ref={area} className="cm-editor__area" aria-label={t('actions.editLabel')} value={text}
        onChange={(e) => setText(e.currentTarget.value)} onKeyDown={onKeyDown} rows={1} />
      <div className="cm-editor__foot">
        <span className="cm-editor__hint">{t('actions.editHint')}</span>
        <Button size="sm" variant="ghost" onClick={onCancel}>{t('actions.cancel')}</Button>
        <Button size="sm" variant="primary" disabled={!trimmed} onClick={submit}>{t('actions.send')}</Button>
      </div>
    </div>
  );
}
