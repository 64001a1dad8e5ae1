// JSON parsed while it arrives. A long conversation is tens of megabytes that the server writes as
// it reads them: parsing it whole once the last byte is in holds the page for a good part of a
// second, while the page sat idle during the transfer. Here each piece of text is scanned as it
// comes, and the elements of every array directly under the top-level object (a conversation's
// messages) are parsed in batches of about BATCH_CHARS as soon as they are complete; what remains
// (the object without those arrays' elements) is parsed at the end and the arrays are put back.
//
// Scanning every character in script costs about as much as parsing, so once the first two
// elements of an array show how each element begins (the brace, the first member holding a string,
// the name of the second: `},{"id":"…","role":` for messages), the batches are cut where that
// beginning appears again, found by the regular expression engine, and each batch is checked by
// parsing it: a batch parses only when it starts and ends on elements of the array itself. A cut
// that does not parse, and the last part of the text, are scanned again character by character.
//
// The result is always JSON.parse's: any text this does not take apart cleanly (another top-level
// value, a batch that does not parse, a key given twice in different kinds) is parsed whole at the
// end instead, which also gives JSON.parse's own error for text that is not JSON.

/** Text of elements parsed at once: large enough that each parse call is worth it, small enough to keep tasks short. */
export const BATCH_CHARS = 256 * 1024;
/**
 * Text collected before any of it is taken apart: a shorter answer parses whole in a few tens of
 * milliseconds once it is in, and taking it apart as it comes gains nothing on that.
 */
export const START_CHARS = 4 * 1024 * 1024;
/** Collected text is taken apart in slices of this size, as if it were arriving. */
const CATCH_UP_CHARS = 64 * 1024;

export interface ProgressiveJson {
  /** The next piece of the text. */
  push(text: string): void;
  /** The parsed value (undefined for empty text); throws JSON.parse's error when the text is not JSON. */
  end(): unknown;
}

const QUOTE = 34;
const BACKSLASH = 92;
const COMMA = 44;
const OPEN_BRACE = 123;
const CLOSE_BRACE = 125;
const OPEN_BRACKET = 91;
const CLOSE_BRACKET = 93;

const isSpace = (c: number) => c === 32 || c === 10 || c === 13 || c === 9;

/** Text after an array's first element that shows how its second one begins: long enough for any key. */
const LEARN_CHARS = 2048;
const STRING = String.raw`"(?:[^"\\]|\\.)*"`;
// The comma after the first element, and the second one's start up to the name of its second member.
const SECOND_START = new RegExp(`^,(\\s*)\\{(\\s*${STRING}\\s*:\\s*)${STRING}(\\s*,\\s*${STRING}\\s*:)`);
/** Batches of text searched in vain for an element start before the text is scanned instead. */
const GIVE_UP_BATCHES = 4;
/** The first comma has been looked at: elements are not looked at for how they begin again. */
const LEARNED = Number.MAX_SAFE_INTEGER;
const escapeRe = (t: string) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** How each element of the array begins, after the end of the one before it; null when that is not known. */
function elementStart(afterFirst: string): RegExp | null {
  const m = SECOND_START.exec(afterFirst);
  if (!m) return null;
  return new RegExp(`\\},${escapeRe(m[1])}\\{${escapeRe(m[2])}${STRING}${escapeRe(m[3])}`, 'g');
}

interface SplitArray {
  key: string;
  items: unknown[];
}

export function progressiveJson(batchChars = BATCH_CHARS, startChars = START_CHARS): ProgressiveJson {
  const pieces: string[] = [];
  // Nothing is taken apart until `startChars` have arrived.
  let waiting = true;
  let collected = 0;
  // Whether the text is still being taken apart; once not, it is only collected.
  let splitting = true;
  let started = false;
  // Offsets are counted from the start of the whole text; `buf` holds the text from `bufStart` on.
  let total = 0;
  let buf = '';
  let bufStart = 0;
  let depth = 0;
  let inString = false;
  // Backslashes just before the current position inside a string, carried over from the previous piece.
  let backslashes = 0;
  // The last string closed directly in the top-level object (a member's key when an array follows).
  let keyFrom = 0;
  let keyTo = 0;
  // The text of the object outside the arrays taken apart, with "[]" standing in for each.
  const skeleton: string[] = [];
  let skeletonFrom = 0;
  const arrays: SplitArray[] = [];
  let current: SplitArray | null = null;
  let itemsFrom = 0;
  let closed = false;
  // The first comma between elements of the array being taken apart, and how its elements begin.
  let firstComma = -1;
  let jumping: RegExp | null = null;
  // Where the search for the next element start goes on from.
  let searchFrom = 0;

  const text = (from: number, to: number) => buf.slice(from - bufStart, to - bufStart);

  /** Parses the elements in [itemsFrom, to); false when they are not JSON. */
  const parseItems = (to: number, last: boolean): boolean => {
    const list = current!.items;
    let items: unknown[];
    try {
      items = JSON.parse(`[${text(itemsFrom, to)}]`) as unknown[];
    } catch {
      return false;
    }
    // A comma follows a value: only an array with nothing in it has none.
    if (items.length === 0) return last && list.length === 0;
    for (const item of items) list.push(item);
    return true;
  };

  /** Scans a piece that begins at offset `base`; false when the text cannot be taken apart. */
  const scan = (s: string, base: number): boolean => {
    const n = s.length;
    let i = 0;
    if (!started) {
      while (i < n && isSpace(s.charCodeAt(i))) i++;
      if (i === n) return true;
      if (s.charCodeAt(i) !== OPEN_BRACE) return false;
      started = true;
    }
    while (i < n) {
      if (inString) {
        // Jump to the next quote; it ends the string unless an odd run of backslashes escapes it.
        let q = s.indexOf('"', i);
        for (;;) {
          if (q < 0) {
            let run = 0;
            while (run < n - i && s.charCodeAt(n - 1 - run) === BACKSLASH) run++;
            backslashes = run === n - i ? backslashes + run : run;
            return true;
          }
          let run = 0;
          while (q - 1 - run >= i && s.charCodeAt(q - 1 - run) === BACKSLASH) run++;
          if (q - run === i) run += backslashes;
          if ((run & 1) === 0) break;
          q = s.indexOf('"', q + 1);
        }
        inString = false;
        backslashes = 0;
        if (depth === 1) keyTo = base + q;
        i = q + 1;
        continue;
      }
      const c = s.charCodeAt(i);
      if (closed) {
        if (!isSpace(c)) return false;
      } else if (c === QUOTE) {
        inString = true;
        backslashes = 0;
        if (depth === 1) keyFrom = base + i + 1;
      } else if (c === OPEN_BRACE || c === OPEN_BRACKET) {
        depth++;
        if (depth === 2 && c === OPEN_BRACKET) {
          const at = base + i;
          let key: unknown;
          try {
            key = JSON.parse(`"${text(keyFrom, keyTo)}"`);
          } catch {
            return false;
          }
          skeleton.push(text(skeletonFrom, at + 1));
          current = { key: key as string, items: [] };
          arrays.push(current);
          // Nothing before the elements is read again.
          cutAt(at + 1);
        }
      } else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) {
        depth--;
        if (depth === 1 && current) {
          // The array's own end; a brace here closes nothing that is open.
          if (c !== CLOSE_BRACKET) return false;
          const at = base + i;
          if (!parseItems(at, true)) return false;
          current = null;
          if (firstComma < LEARNED) firstComma = -1;
          skeletonFrom = at;
        } else if (depth === 0) {
          closed = true;
        } else if (depth < 0) {
          return false;
        }
      } else if (c === COMMA && depth === 2 && current) {
        const at = base + i;
        if (firstComma < 0 && s.charCodeAt(i - 1) === CLOSE_BRACE) firstComma = at;
        if (at - itemsFrom >= batchChars) {
          if (!parseItems(at, false)) return false;
          cutAt(at + 1);
        }
      }
      i++;
    }
    return true;
  };

  const cutAt = (at: number) => {
    itemsFrom = at;
    // The text after the first comma is kept until it has shown how elements begin.
    const keep = firstComma >= 0 && firstComma < LEARNED ? Math.min(itemsFrom, firstComma) : itemsFrom;
    buf = buf.slice(keep - bufStart);
    bufStart = keep;
  };

  /** Scans from the last cut on, character by character: the text after it was only searched. */
  const rescan = (): boolean => {
    jumping = null;
    depth = 2;
    inString = false;
    backslashes = 0;
    return scan(text(itemsFrom, total), itemsFrom);
  };

  /** Cuts batches where an element start appears past a batch's length; false when the text cannot be taken apart. */
  const jump = (re: RegExp): boolean => {
    for (;;) {
      const from = Math.max(itemsFrom + batchChars, searchFrom);
      if (from >= total) return true;
      re.lastIndex = from - bufStart;
      const m = re.exec(buf);
      if (!m) {
        // Elements that no longer begin alike (or one far longer than a batch): searching text that
        // only grows would cost more than scanning it.
        if (total - itemsFrom > GIVE_UP_BATCHES * batchChars) return rescan();
        // An element start may be cut by the end of the text so far.
        searchFrom = Math.max(from, total - LEARN_CHARS);
        return true;
      }
      const at = bufStart + m.index;
      if (!parseItems(at + 1, false)) return rescan();
      cutAt(at + 2);
    }
  };

  /** Once the second element has begun to arrive: how elements begin, and from then on, batches cut by that. */
  const learn = () => {
    if (firstComma < 0 || !current || depth < 2 || total - firstComma < LEARN_CHARS) return;
    const re = elementStart(text(firstComma, firstComma + LEARN_CHARS));
    firstComma = LEARNED;
    if (!re) return;
    jumping = re;
    searchFrom = total;
  };

  const assemble = (): unknown => {
    if (!closed) return undefined;
    skeleton.push(text(skeletonFrom, total));
    let value: unknown;
    try {
      value = JSON.parse(skeleton.join(''));
    } catch {
      return undefined;
    }
    const object = value as Record<string, unknown>;
    for (const { key, items } of arrays) {
      const placeholder = Object.getOwnPropertyDescriptor(object, key)?.value;
      // A later member of the same name that is no array took the place of this one.
      if (!Array.isArray(placeholder)) return undefined;
      // As a property of its own, even for a key such as "__proto__".
      Object.defineProperty(object, key, { value: items, writable: true, enumerable: true, configurable: true });
    }
    return object;
  };

  /** Takes apart the next piece of the text, which begins at `total`. */
  const take = (piece: string) => {
    const base = total;
    total += piece.length;
    buf += piece;
    if (jumping) {
      if (!jump(jumping)) splitting = false;
      return;
    }
    if (!scan(piece, base)) splitting = false;
    else learn();
  };

  return {
    push(piece) {
      if (piece === '') return;
      pieces.push(piece);
      if (!splitting) return;
      if (waiting) {
        collected += piece.length;
        if (collected < startChars) return;
        waiting = false;
        const all = pieces.join('');
        for (let at = 0; at < all.length && splitting; at += CATCH_UP_CHARS) take(all.slice(at, at + CATCH_UP_CHARS));
        return;
      }
      take(piece);
    },
    end() {
      if (splitting && jumping && !rescan()) splitting = false;
      const parsed = splitting && !waiting && started ? assemble() : undefined;
      if (parsed !== undefined) return parsed;
      const whole = pieces.join('');
      if (whole === '') return undefined;
      return JSON.parse(whole);
    },
  };
}
