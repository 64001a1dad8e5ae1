import { useId, useState } from 'react';
import { ChevronRight } from 'lucide-react';
import { useTranslation } from '@/i18n';

/** "Thinking…" while the model reasons, then a closed toggle with the time and the text. */
export function Reasoning({ text, ms, pending }: { text: string; ms: number | undefined; pending: boolean }) {
  const { t } = useTranslation('chat');
  const [open, setOpen] = useState(false);
  const bodyId = useId();
  if (pending && ms === undefined) {
    return (
      <div className="cm-reasoning cm-reasoning--live" role="status">
        <span className="cm-pulse" aria-hidden="true" />
        <span>{t('reasoning.thinking')}</span>
      </div>
    );
  }
  const seconds = Math.max(1, Math.round((ms ?? 0) / 1000));
  return (
    <div className="cm-reasoning">
      <button type="button" className="cm-toggle" aria-expanded={open} aria-controls={bodyId} onClick={() => setOpen((v) => !v)}>
        <ChevronRight size={14} className="cm-chevron" aria-hidden="true" />
        <span>{t('reasoning.thought', { seconds })}</span>
      </button>
      {open && <div id={bodyId} className="cm-reasoning__text">{text}</div>}
    </div>
  );
}
