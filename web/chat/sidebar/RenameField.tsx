import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '@/i18n';

export interface RenameFieldProps {
  title: string;
  /** Called with the trimmed new title, only when it is not empty and differs. */
  onRename(title: string): void;
  onDone(): void;
  className?: string;
}

/** The conversation row turned into a title field: Enter or leaving commits, Escape cancels. */
export function RenameField({ title, onRename, onDone, className }: RenameFieldProps) {
  const { t } = useTranslation('sidebar');
  const [value, setValue] = useState(title);
  const input = useRef<HTMLInputElement>(null);
  const finished = useRef(false);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const finish = (commit: boolean) => {
    if (finished.current) return;
    finished.current = true;
    const next = value.trim();
    if (commit && next !== '' && next !== title) onRename(next);
    onDone();
  };

  return (
    <input
      ref={input}
      className={className ?? 'sb-rename'}
      aria-label={t('conversation.titleLabel')}
      value={value}
      onChange={(e) => setValue(e.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') { e.preventDefault(); finish(true); }
        else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); finish(false); }
      }}
    />
  );
}
