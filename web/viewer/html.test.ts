import { describe, expect, it } from 'vitest';
import { DOCUMENT_POLICY, fragmentDocument, injectPolicy, isFullDocument } from './html';

const META = `<meta http-equiv="Content-Security-Policy" content="${DOCUMENT_POLICY}">`;
const HEAD = `<head>${META}</head>`;

describe('injectPolicy', () => {
  it.each([
    ['a head with attributes', '<!doctype html><html lang="en"><HEAD data-x="1"><title>t</title></HEAD><body></body></html>',
      `<!doctype html><html lang="en"><HEAD data-x="1">${META}<title>t</title></HEAD><body></body></html>`],
    ['a bare head', '<html><head><script>1</script></head></html>', `<html><head>${META}<script>1</script></head></html>`],
    ['html without head', '<!DOCTYPE html>\n<html class="x"><body><p>x</p></body></html>',
      `<!DOCTYPE html>\n<html class="x">${HEAD}<body><p>x</p></body></html>`],
    ['only a doctype, after leading blanks', '  \n<!DOCTYPE html><p>x</p>', `  \n<!DOCTYPE html>${HEAD}<p>x</p>`],
    ['neither', '<p>hello</p><script>alert(1)</script>', `${HEAD}<p>hello</p><script>alert(1)</script>`],
    ['empty text', '', HEAD],
  ])('puts the policy first for %s', (_, html, expected) => {
    expect(injectPolicy(html)).toBe(expected);
  });

  it('does not mistake <header> for a head or a later doctype for a leading one', () => {
    expect(injectPolicy('<header>x</header>')).toBe(`${HEAD}<header>x</header>`);
    expect(injectPolicy('<p>a</p><!doctype html>')).toBe(`${HEAD}<p>a</p><!doctype html>`);
  });

  it('forbids the network and forms while allowing inline scripts', () => {
    expect(DOCUMENT_POLICY).toContain("connect-src 'none'");
    expect(DOCUMENT_POLICY).toContain("default-src 'none'");
    expect(DOCUMENT_POLICY).toContain("form-action 'none'");
    expect(DOCUMENT_POLICY).toContain("script-src 'unsafe-inline'");
  });
});

describe('isFullDocument', () => {
  it.each([
    ['text/html', true],
    ['text/html; charset=utf-8', true],
    ['  TEXT/HTML ;charset=UTF-8', true],
    ['application/xhtml+xml', true],
    ['text/plain', false],
    ['text/markdown', false],
    ['', false],
  ])('mime %j → %s', (mime, full) => {
    expect(isFullDocument({ kind: 'html', mime })).toBe(full);
  });

  it('never counts other kinds', () => {
    expect(isFullDocument({ kind: 'text', mime: 'text/html' })).toBe(false);
  });
});

describe('fragmentDocument', () => {
  it('wraps the fragment after the doctype, charset and the dark style', () => {
    const doc = fragmentDocument('<h1>Hi</h1>');
    expect(doc.startsWith('<!DOCTYPE html><meta charset="utf-8"><style>')).toBe(true);
    expect(doc.endsWith('</style><h1>Hi</h1>')).toBe(true);
    expect(doc).toContain('background: #0B0B0C');
  });
});
