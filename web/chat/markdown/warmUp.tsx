// The first Markdown a page draws also pays for compiling the parser and its renderer, tens of
// milliseconds that would otherwise land on the reader opening a conversation. The chat screen
// draws a small sample of every common construct off the page once, while the browser is idle.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { whenIdle } from '@/frame/idle';
import { Markdown } from './Markdown';

const WARM_UP_SAMPLE = [
  '## Heading',
  '',
  'A paragraph with **strong**, *emphasis*, ~~struck~~, `code`, a [link](https://example.org) and https://example.org.',
  '',
  '- an item',
  '- [x] a task',
  '  1. nested',
  '',
  '> a quote',
  '',
  '| a | b |',
  '|---|--:|',
  '| 1 | 2 |',
  '',
  '```ts',
  'const x = 1;',
  '```',
  '',
  'A note.[^1]',
  '',
  '[^1]: The footnote.',
].join('\n');

let warmed = false;

/** Draws the sample once per page, when idle; the returned function cancels a pending draw. */
export function warmUpMarkdown(): () => void {
  if (warmed || typeof document === 'undefined') return () => undefined;
  return whenIdle(() => {
    if (warmed) return;
    warmed = true;
    const root = createRoot(document.createElement('div'));
    flushSync(() => root.render(<Markdown>{WARM_UP_SAMPLE}</Markdown>));
    root.unmount();
  }, 2000);
}
