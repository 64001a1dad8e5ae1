import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { numberedLines } from './numberedLines';
import { NumberedText } from './NumberedText';

describe('numberedLines', () => {
  it.each([
    ['a\nb', ['a', 'b']],
    ['a\nb\n', ['a', 'b']],
    ['a\nb\n\n', ['a', 'b', '']],
    ['a\r\nb\r\n', ['a', 'b']],
    ['', ['']],
    ['\n', ['']],
  ])('%j → %j', (text, lines) => {
    expect(numberedLines(text)).toEqual(lines);
  });
});

describe('NumberedText', () => {
  it('numbers every line in a gutter hidden from assistive technology', () => {
    const { container } = render(<NumberedText text={'one\ntwo\n\n'} />);
    const gutter = container.querySelector('.vw-numbered-gutter')!;
    expect(gutter.textContent).toBe('1\n2\n3');
    expect(gutter.getAttribute('aria-hidden')).toBe('true');
    expect(container.querySelector('.vw-numbered-text')!.textContent).toBe('one\ntwo\n');
  });
});
