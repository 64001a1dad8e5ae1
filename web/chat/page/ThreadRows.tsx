// The rows of the thread: a message drawn in full, one still drawn as its plain text, and the
// chunks of rows they are laid out in (threadChunks.ts).
import { memo, useEffect, useLayoutEffect, useRef } from 'react';
import { cx } from '@/frame/ui';
import { MessageView } from '../message';
import type { Message } from '../types';
import { rowKey, type DeferredRows } from './deferredRows';
import { PlainMessage } from './PlainMessage';
import { chunkHeight } from './threadChunks';
import type { ChunkAnchoring } from './chunkAnchoring';
import type { ThreadProps } from './threadProps';

const keyOf = rowKey;

/** An older message not drawn in full yet: its text only, until it comes near the view. */
const PlainRow = memo(function PlainRow({ rowKey: key, message, watch }: {
  rowKey: string;
  message: Message;
  watch: DeferredRows['watch'];
}) {
  return (
    <div className="thread__row thread__row--plain" data-row-key={key} ref={watch}>
      <PlainMessage message={message} />
    </div>
  );
});

type ChunkProps = ThreadProps & {
  rows: Message[];
  /** Per row: still drawn as plain text. */
  plain: boolean[];
  /** The last answer, when it is in this chunk. */
  lastAssistantId: string | null;
  watch: DeferredRows['watch'];
  skillLabel(m: Message): string | null;
  anchoring: ChunkAnchoring;
};

/**
 * One chunk of the thread (threadChunks.ts). While all its rows are plain text it is skipped by
 * layout when far from the view; once one is drawn in full it is laid out as any part of the page,
 * so the menus and popovers of a message are never clipped to it. A streamed delta or a row drawn
 * elsewhere leaves it as it is.
 */
export const ThreadChunk = memo(function ThreadChunk({ rows, plain, lastAssistantId, watch, skillLabel, anchoring, ...props }: ChunkProps) {
  const far = plain.every(Boolean);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => (ref.current ? anchoring.observe(ref.current) : undefined), [anchoring]);
  // Every redraw: what changed here is the page's own doing, held by the scroll keeper.
  useLayoutEffect(() => { if (ref.current) anchoring.settled(ref.current); });
  return (
    <div ref={ref} className={cx('thread__chunk', far && 'thread__chunk--plain')}
      style={far ? { containIntrinsicSize: `auto ${chunkHeight(rows)}px` } : undefined}>
      {rows.map((m, i) => {
        const key = keyOf(m);
        return plain[i]
          ? <PlainRow key={key} rowKey={key} message={m} watch={watch} />
          : <Row key={key} {...props} message={m} isLast={m.id === lastAssistantId} skillLabel={skillLabel(m)} />;
      })}
    </div>
  );
}, (a, b) => sameItems(a.rows, b.rows) && sameItems(a.plain, b.plain) && a.lastAssistantId === b.lastAssistantId
  && a.watch === b.watch && a.skillLabel === b.skillLabel && a.anchoring === b.anchoring && a.streaming === b.streaming && a.editingId === b.editingId
  && a.conversationId === b.conversationId && a.onRegenerate === b.onRegenerate && a.onResend === b.onResend && a.onEditStart === b.onEditStart
  && a.onEditCancel === b.onEditCancel && a.onEditSubmit === b.onEditSubmit && a.onPinSkill === b.onPinSkill);

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

export type RowProps = ThreadProps & { message: Message; isLast: boolean; skillLabel: string | null };

export const Row = memo(function Row({ message, isLast, streaming, skillLabel, ...p }: RowProps) {
  return (
    <div className="thread__row" data-row-key={keyOf(message)}>
      <MessageView
        conversationId={p.conversationId}
        message={message}
        isLast={isLast}
        streaming={streaming}
        editing={p.editingId === message.id}
        onRegenerate={p.onRegenerate}
        onResend={p.onResend}
        onEditStart={p.onEditStart}
        onEditCancel={p.onEditCancel}
        onEditSubmit={p.onEditSubmit}
        skillLabel={skillLabel}
        onPinSkill={p.onPinSkill}
      />
    </div>
  );
}, (a, b) =>
  a.message === b.message && a.isLast === b.isLast && a.streaming === b.streaming && a.skillLabel === b.skillLabel
  && (a.editingId === a.message.id) === (b.editingId === b.message.id) && a.conversationId === b.conversationId
  && a.onRegenerate === b.onRegenerate && a.onResend === b.onResend && a.onEditStart === b.onEditStart && a.onEditCancel === b.onEditCancel
  && a.onEditSubmit === b.onEditSubmit && a.onPinSkill === b.onPinSkill);
