import { useEffect, useRef, useState } from 'react';
import { Check, Copy } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { copyText } from './copyText';

const COPIED_MS = 1400;

/** A fenced code block: language header, copy button, code scrolling sideways. */
export function CodeBlock({ language, code }: { language: string; code: string }) {
  const { t } = useTranslation('chat');
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    if (!(await copyText(code))) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <div className="md-code">
      <div className="md-code-head">
        <span className="md-code-lang">{language}</span>
        <button type="button" className="md-code-copy" aria-label={t('code.copy')} onClick={() => void copy()}>
          {copied ? <Check size={13} aria-hidden="true" /> : <Copy size={13} aria-hidden="true" />}
          <span>{copied ? t('actions.copied') : t('actions.copy')}</span>
        </button>
      </div>
      <pre>
        <code>{code}</code>
      </pre>
    </div>
  );
}
