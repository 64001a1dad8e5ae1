import { memo, useRef, type ReactNode } from 'react';
import { useTranslation } from '@/i18n';
import { useReducedMotion } from '@/frame/motion';
import { Markdown, type MarkdownLinkProps } from '../markdown';
import { advanceSplitter, freshSplitter, splitZones } from '../splitter';
import { NO_GROUPS, settledChunks, trackSettledGroups, type SettledGroups } from './settledChunks';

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
  const groups = useRef<SettledGroups>(NO_GROUPS);
  const caret = pending ? <span className="cm-caret" role="img" aria-label={t('thread.generating')} /> : null;
  const still = reduced ? ' cm-text--still' : '';

  splitter.current = advanceSplitter(splitter.current, content);
  const zones = splitZones(splitter.current, content, pending);
  // While written, settled blocks are drawn in the groups they settled in, each parsed once (a
  // group grows when a list carries on; references make the settled text one group); the
  // finished answer is parsed whole once.
  groups.current = pending ? trackSettledGroups(groups.current, zones.settledEnd, content) : NO_GROUPS;
  const settled = pending
    ? settledChunks(groups.current.ends).map(([start, end]) => (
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
