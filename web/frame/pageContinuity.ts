// A navigation that goes on showing the page on screen under a new address: a new chat whose
// first message has created its conversation moves to that conversation's address, and the page
// (its composer, its thread with the answer starting) must not be drawn again from nothing.

interface ContinuesPage {
  continuesFrom: string;
}

/** Navigation state for moving from `pathname`, the address shown, to one that continues its page. */
export function continuingFrom(pathname: string): ContinuesPage {
  return { continuesFrom: pathname };
}

/** The address whose page a navigation's state says it continues, if any. */
export function continuedPath(state: unknown): string | null {
  const from = (state as Partial<ContinuesPage> | null)?.continuesFrom;
  return typeof from === 'string' ? from : null;
}
