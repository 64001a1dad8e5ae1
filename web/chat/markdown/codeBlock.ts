import type { Element, ElementContent } from 'hast';

const LANGUAGE_WORD = /^[A-Za-z0-9_+-]+$/;

/** Header label of a fenced block: the fence's language word in upper case, else "TEXT". */
export function codeLanguage(className: unknown): string {
  const classes = Array.isArray(className) ? className.map(String) : String(className ?? '').split(/\s+/);
  const word = classes.find((c) => c.startsWith('language-'))?.slice('language-'.length) ?? '';
  return LANGUAGE_WORD.test(word) ? word.toUpperCase() : 'TEXT';
}

/** The code of a block as written, without the one line feed that closes every fence. */
export function codeText(node: ElementContent | Element): string {
  return collect(node).replace(/\n$/, '');
}

function collect(node: ElementContent | Element): string {
  if (node.type === 'text') return node.value;
  if (node.type === 'element') return node.children.map(collect).join('');
  return '';
}
