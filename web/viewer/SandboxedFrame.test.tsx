import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { SandboxedFrame } from './SandboxedFrame';
import { DOCUMENT_POLICY } from './html';

const frameOf = (container: HTMLElement) => container.querySelector('iframe')!;

describe('SandboxedFrame', () => {
  it('draws a fragment same-origin only, so its scripts never run', () => {
    const frame = frameOf(render(<SandboxedFrame mode="body" html="<p>x</p><script>parent.pwned=1</script>" />).container);
    expect(frame.getAttribute('sandbox')).toBe('allow-same-origin');
    expect(frame.getAttribute('srcdoc')).toMatch(/^<!DOCTYPE html><meta charset="utf-8"><style>[\s\S]*<\/style><p>x<\/p>/);
    expect(frame.getAttribute('title')).toBe('Document body');
  });

  it('runs a full document with scripts only and the policy injected', () => {
    const frame = frameOf(render(<SandboxedFrame mode="document" html="<html><body>x</body></html>" />).container);
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts');
    expect(frame.getAttribute('srcdoc')).toContain(`<html><head><meta http-equiv="Content-Security-Policy" content="${DOCUMENT_POLICY}">`);
    expect(frame.hasAttribute('src')).toBe(false);
  });

  it('loads a full document from its address without the HTML', () => {
    const frame = frameOf(render(<SandboxedFrame mode="document" html="" src="https://srv/raw?ticket=1" />).container);
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts');
    expect(frame.getAttribute('src')).toBe('https://srv/raw?ticket=1');
    expect(frame.hasAttribute('srcdoc')).toBe(false);
  });
});
