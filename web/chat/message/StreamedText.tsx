import { memo, useRef, type ReactNode } from 'react';
import { useTranslation } from '@/i18n';
import { useReducedMotion } from '@/frame/motion';
import { Markdown, type MarkdownLinkProps } from '../markdown';
import { advanceSplitter, freshSplitter, splitZones } from '../splitter';
import { settledChunks, trackSettledEnds } from './settledChunks';

/** Benchmark switch: render the whole text as Markdown on every delta instead of three zones. */
const NO_SPLIT = (() => {
  try {
    return typeof localStorage !== 'undefined' && localStorage.getItem('brivan-bench-nosplit') === '1';
  } catch {
    return false;
  }
})();

interface Props {
  content: string;
  pending: boolean;
  renderLink: (props: MarkdownLinkProps) => ReactNode;
}

/**
 * The answer's text. While it is written: settled blocks as Markdown (parsed again only when a
 * block completes), the block being written as inline Markdown, and the newest text as plain
 * spans fading in, followed by a blinking caret.
 */
export const StreamedText = memo(function StreamedText({ content, pending, renderLink }: Props) {
  const { t } = useTranslation('chat');
  const reduced = useReducedMotion();
  const splitter = useRef(freshSplitter());
  const settledEnds = useRef<readonly number[]>([]);
  const caret = pending ? <span className="cm-caret" role="img" aria-label={t('thread.generating')} /> : null;
  const still = reduced ? ' cm-text--still' : '';

  if (NO_SPLIT) {
    return (
      <div className={`cm-text${still}`}>
        <Markdown renderLink={renderLink}>{content}</Markdown>
        {caret}
      </div>
    );
  }

  splitter.current = advanceSplitter(splitter.current, content);
  const zones = splitZones(splitter.current, content, pending);
  // While written, settled blocks are drawn in the groups they settled in, each parsed once; the
  // finished answer is parsed whole once, so Markdown spanning blank lines ends up right.
  settledEnds.current = pending ? trackSettledEnds(settledEnds.current, zones.settledEnd) : [];
  const settled = pending
    ? settledChunks(settledEnds.current).map(([start, end]) => (
      <Markdown key={start} renderLink={renderLink}>{content.slice(start, end)}</Markdown>
    ))
    : zones.settled && <Markdown renderLink={renderLink}>{zones.settled}</Markdown>;
  return (
    <div className={`cm-text${still}`}>
      {settled}
      {(zones.inline || zones.fresh.length > 0 || caret) && (
        <div className="cm-text__live">
          {zones.inline && <Markdown inline renderLink={renderLink}>{zones.inline}</Markdown>}
          {zones.fresh.map((f) => <span key={f.index} className="cm-fresh">{f.text}</span>)}
          {caret}
        </div>
      )}
    </div>
  );
});
