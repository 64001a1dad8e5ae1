import { useMemo } from 'react';
import { numberedLines } from './numberedLines';

/** Text with a line-number gutter that stays put while the text scrolls sideways. */
export function NumberedText({ text }: { text: string }) {
  const lines = useMemo(() => numberedLines(text), [text]);
  const numbers = useMemo(() => lines.map((_, i) => i + 1).join('\n'), [lines]);
  return (
    <div className="vw-numbered" tabIndex={0}>
      <pre className="vw-numbered-gutter" aria-hidden="true">
        {numbers}
      </pre>
      <pre className="vw-numbered-text">{lines.join('\n')}</pre>
    </div>
  );
}
