// A small Markdown text with every common construct: drawn once off the page while the browser is
// idle (the chat page's warm-up), so the first conversation opened does not pay for compiling the
// parser and its renderer.
export const MARKDOWN_SAMPLE = [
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
