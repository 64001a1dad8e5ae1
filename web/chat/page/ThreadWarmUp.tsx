// The first conversation a page opens pays for what no later one does: compiling the message
// components and the Markdown parser, resolving the styles of every part of a message, loading
// and shaping its fonts. Tens of milliseconds of that would land on the reader clicking a
// conversation. While the chat screen is idle, one sample question and answer (Markdown of every
// common construct, a tool call, a source) are drawn and laid out off screen once per page, and
// removed before anything is painted: inserted and removed in the same task, nothing else on the
// page ever sees them.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { whenIdle } from '@/frame/idle';
import { MARKDOWN_SAMPLE } from '../markdown';
import { MessageView } from '../message';
import type { Message } from '../types';

const AT = '2026-01-01T00:00:00Z';

const SAMPLE: Message[] = [
  {
    id: 'warm-up-question', role: 'user', content: 'A question about the policy?', created_at: AT,
    attachments: [], tool_calls: [], sources: [], usage: null,
  },
  {
    id: 'warm-up-answer', role: 'assistant', content: MARKDOWN_SAMPLE, created_at: AT, attachments: [],
    tool_calls: [{
      id: 'warm-up-call', name: 'kb_search', arguments: { query: 'policy' }, status: 'done',
      duration_ms: 120, result: { results: [] }, result_summary: '1',
    }],
    sources: [{ document_id: 'warm-up-document', filename: 'policy.pdf', page: 1, score: 0.9 }],
    usage: { prompt_tokens: 100, completion_tokens: 50, tokens_per_s: 40, ttft_ms: 300 },
  },
];

let warmed = false;

export function ThreadWarmUp() {
  const [drawing, setDrawing] = useState(false);
  const sample = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (warmed) return;
    return whenIdle(() => {
      if (warmed) return;
      warmed = true;
      setDrawing(true);
    }, 2000);
  }, []);

  useLayoutEffect(() => {
    if (!drawing) return;
    // Laying the sample out loads its fonts and shapes its text; the update below then removes it
    // in this same task, before the browser paints.
    sample.current?.getBoundingClientRect();
    setDrawing(false);
  }, [drawing]);

  if (!drawing) return null;
  return createPortal(
    <div ref={sample} className="thread-warm-up chat-column" aria-hidden="true" inert>
      {SAMPLE.map((m) => (
        <MessageView key={m.id} conversationId={undefined} message={m} isLast={false} streaming={false} />
      ))}
    </div>,
    document.body,
  );
}
