import { memo, useRef, type ReactNode } from 'react';
import { useTranslation } from '@/i18n';
import { useReducedMotion } from '@/frame/motion';
import { Markdown, type MarkdownLinkProps } from '../markdown';
import { advanceSplitter, freshSplitter, restarted, splitZones } from '../splitter';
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

  const before = splitter.current;
  splitter.current = advanceSplitter(before, content);
  if (restarted(before, splitter.current)) groups.current = NO_GROUPS;
  const zones = splitZones(splitter.current, content, pending);
  // Settled blocks are drawn in the groups they settled in, each parsed once (a group grows when
  // a list carries on; references make the settled text one group). When the answer ends, the
  // text still being written settles as one more group, so the end parses only that block and
  // the blocks already drawn stay as they are; an answer that arrives whole is one group.
  groups.current = trackSettledGroups(groups.current, zones.settledEnd, content);
  const settled = settledChunks(groups.current.ends).map(([start, end]) => (
    <Markdown key={start} renderLink={renderLink}>{content.slice(start, end)}</Markdown>
  ));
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
