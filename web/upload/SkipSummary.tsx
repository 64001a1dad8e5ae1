import type { SkipEntry } from './types';

/** The "why?" disclosure of a run's summary: the skipped files, one per line, with their reasons. */
export function SkipSummary({ summary, entries }: { summary: string; entries: readonly SkipEntry[] }) {
  return (
    <details className="upload-skips">
      <summary className="upload-skips__summary">{summary}</summary>
      <ul className="upload-skips__list">
        {entries.map((entry, i) => (
          <li key={i} className="upload-skips__entry">
            <span className="ui-mono upload-skips__path">{entry.path}</span>
            {' — '}
            <span className="upload-skips__reason">{entry.reason}</span>
          </li>
        ))}
      </ul>
    </details>
  );
}
