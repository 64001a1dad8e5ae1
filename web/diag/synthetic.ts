// A long chat-like page for the scroll measurement, built once with plain elements.

export const OVERLAY_ID = 'brivan-diag';
export const SYNTHETIC_TURNS = 300;
const USER_WORDS = 12;
const ANSWER_WORDS = 60;

const SENTENCE =
  'the model returns a paragraph of ordinary prose so that line breaking shaping and text painting cost what they cost in the real thread rather than on a single short line';
export const WORDS = SENTENCE.split(' ');

/** The words of turn i: word k is WORDS[(i × 7 + k × 3) mod 31]. */
export function turnWords(turn: number, count: number): string {
  const out: string[] = [];
  for (let k = 0; k < count; k++) out.push(WORDS[(turn * 7 + k * 3) % WORDS.length]);
  return out.join(' ');
}

const BG = 'var(--color-bg, #0e0e11)';
const FG = 'var(--color-fg, #ececef)';
const ELEV = 'var(--color-bg-elev, #17171b)';
const ELEV2 = 'var(--color-bg-elev-2, #202025)';
const BORDER = 'var(--color-border, #2c2c33)';
const MUTED = 'var(--color-fg-muted, #a1a1aa)';
const MONO = 'var(--font-mono, ui-monospace, monospace)';

function el(doc: Document, tag: string, css: string, text?: string): HTMLElement {
  const node = doc.createElement(tag);
  node.style.cssText = css;
  if (text !== undefined) node.textContent = text;
  return node;
}

function userTurn(doc: Document, i: number): HTMLElement {
  return el(
    doc,
    'div',
    `align-self:flex-end;max-width:80%;border-radius:8px;padding:10px 14px;background:${ELEV2};`,
    turnWords(i, USER_WORDS),
  );
}

function answerTurn(doc: Document, i: number): HTMLElement {
  const turn = el(doc, 'div', 'display:flex;flex-direction:column;gap:12px;');
  turn.append(el(doc, 'p', 'margin:0;line-height:1.55;', turnWords(i, ANSWER_WORDS)));
  if (i % 5 === 0) {
    turn.append(
      el(
        doc,
        'pre',
        `margin:0;font-family:${MONO};font-size:0.92em;border:1px solid ${BORDER};border-radius:6px;padding:12px;overflow-x:auto;background:${ELEV};`,
        `function frame(${i}) {\n  return ${i} * 2\n}`,
      ),
    );
  }
  const chips = el(doc, 'div', 'display:flex;gap:8px;flex-wrap:wrap;');
  for (let f = 0; f < 3; f++) {
    chips.append(
      el(
        doc,
        'span',
        `border:1px solid ${BORDER};border-radius:3px;font-size:12px;padding:2px 6px;color:${MUTED};`,
        `source-${i}-${f}.pdf`,
      ),
    );
  }
  turn.append(chips);
  return turn;
}

export interface SyntheticPage {
  overlay: HTMLElement;
  scroller: HTMLElement;
}

export function buildSyntheticPage(doc: Document = document): SyntheticPage {
  const overlay = el(
    doc,
    'div',
    `position:fixed;inset:0;z-index:2147483647;background:${BG};color:${FG};`,
  );
  overlay.id = OVERLAY_ID;
  overlay.setAttribute('aria-hidden', 'true');
  const scroller = el(doc, 'div', 'height:100%;overflow-y:auto;padding:0 24px;box-sizing:border-box;');
  const column = el(
    doc,
    'div',
    'max-width:46rem;margin:0 auto;display:flex;flex-direction:column;gap:24px;padding:24px;',
  );
  for (let i = 0; i < SYNTHETIC_TURNS; i++) column.append(i % 3 === 0 ? userTurn(doc, i) : answerTurn(doc, i));
  scroller.append(column);
  overlay.append(scroller);
  return { overlay, scroller };
}
