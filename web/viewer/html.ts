import type { Preview } from './types';

/** Policy of a full document: its own inline scripts and styles, no network, no forms. */
export const DOCUMENT_POLICY =
  "default-src 'none'; style-src 'unsafe-inline'; img-src data: blob:; font-src data:; script-src 'unsafe-inline'; connect-src 'none'; form-action 'none'";

const POLICY_META = `<meta http-equiv="Content-Security-Policy" content="${DOCUMENT_POLICY}">`;

/** An "html" preview served as text/html or XHTML is a whole page; anything else is a fragment. */
export function isFullDocument(preview: Pick<Preview, 'kind' | 'mime'>): boolean {
  if (preview.kind !== 'html') return false;
  const type = (preview.mime ?? '').split(';')[0].trim().toLowerCase();
  return type === 'text/html' || type === 'application/xhtml+xml';
}

/**
 * Puts the policy meta element first in the document's head, creating the head when missing,
 * so it governs everything the page loads after it.
 */
export function injectPolicy(html: string): string {
  const head = /<head(?:\s[^>]*)?>/i.exec(html);
  if (head) return splice(html, head.index + head[0].length, POLICY_META);
  const root = /<html(?:\s[^>]*)?>/i.exec(html);
  const headElement = `<head>${POLICY_META}</head>`;
  if (root) return splice(html, root.index + root[0].length, headElement);
  const doctype = /^\s*<!doctype[^>]*>/i.exec(html);
  return splice(html, doctype ? doctype[0].length : 0, headElement);
}

function splice(text: string, at: number, insert: string): string {
  return text.slice(0, at) + insert + text.slice(at);
}

/** Dark page style of fragments, matching the viewer around them. */
export const FRAGMENT_STYLE = `
@font-face { font-family: "Inter"; src: url("/fonts/inter.woff2") format("woff2"); font-weight: 100 900; }
@font-face { font-family: "JetBrains Mono"; src: url("/fonts/jetbrains-mono.woff2") format("woff2"); font-weight: 100 800; }
:root { color-scheme: dark; }
body { margin: 0; padding: 24px 28px 40px; background: #0B0B0C; color: #E8E8EA;
  font: 400 14px/1.6 "Inter", system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; overflow-wrap: anywhere; }
h1, h2, h3, h4 { color: #FFFFFF; line-height: 1.25; margin: 1.4em 0 0.5em; }
h1:first-child, h2:first-child, h3:first-child, h4:first-child { margin-top: 0; }
h1 { font-size: 22px; } h2 { font-size: 18px; } h3 { font-size: 16px; }
p, ul, ol { margin: 0.7em 0; }
a { color: #6E8BFF; }
code, pre { font-family: "JetBrains Mono", ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; font-size: 12.5px; }
pre { background: #141417; border: 1px solid #26262B; border-radius: 6px; padding: 12px; overflow-x: auto; }
blockquote { margin-left: 0; margin-right: 0; padding-left: 12px; border-left: 2px solid #3A3A42; color: #A9A9B2; }
table { border-collapse: collapse; margin: 1em 0; max-width: 100%; }
th, td { border: 1px solid #26262B; padding: 6px 10px; text-align: left; vertical-align: top; }
th { background: #141417; font-weight: 600; }
img { max-width: 100%; }
hr { border: 0; border-top: 1px solid #26262B; margin: 1.6em 0; }
`;

/** The frame document of a fragment: doctype, charset, the fragment style, then the fragment. */
export function fragmentDocument(fragment: string): string {
  return `<!DOCTYPE html><meta charset="utf-8"><style>${FRAGMENT_STYLE}</style>${fragment}`;
}
