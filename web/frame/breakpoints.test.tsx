import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useMediaQuery } from './breakpoints';

const QUERY = '(max-width: 767px)';

/** A browser whose one query answers `answer`, counting how often it is asked. */
function fakeMedia(answer: { matches: boolean }) {
  const listeners = new Set<() => void>();
  let asked = 0;
  window.matchMedia = ((media: string) => {
    asked += 1;
    return {
      media,
      get matches() { return answer.matches; },
      addEventListener: (_: string, l: () => void) => listeners.add(l),
      removeEventListener: (_: string, l: () => void) => listeners.delete(l),
    };
  }) as unknown as typeof window.matchMedia;
  return {
    asked: () => asked,
    flip(matches: boolean) {
      answer.matches = matches;
      act(() => { for (const l of [...listeners]) l(); });
    },
    listening: () => listeners.size,
  };
}

function Probe({ id }: { id: string }) {
  return <span data-testid={id}>{String(useMediaQuery(QUERY))}</span>;
}

const original = window.matchMedia;
afterEach(() => { window.matchMedia = original; });

describe('useMediaQuery', () => {
  it('asks the browser once for many followers, passes each change on to all, and lets go when none is left', () => {
    const media = fakeMedia({ matches: false });
    const first = render(<Probe id="a" />);
    const askedForOne = media.asked();
    const rows = render(<>{Array.from({ length: 50 }, (_, i) => <Probe key={i} id={`row-${i}`} />)}</>);
    expect(media.asked()).toBe(askedForOne);
    expect(media.listening()).toBe(1);

    media.flip(true);
    expect(first.getByTestId('a').textContent).toBe('true');
    expect(rows.getByTestId('row-49').textContent).toBe('true');

    first.unmount();
    rows.unmount();
    expect(media.listening()).toBe(0);
    // Nobody follows it any more: a new follower gets the browser's answer of now, not a kept one.
    media.flip(false);
    const later = render(<Probe id="b" />);
    expect(later.getByTestId('b').textContent).toBe('false');
  });
});
