import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyText } from './copyText';

function stubClipboard(writeText?: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { value: writeText ? { writeText } : undefined, configurable: true });
}

describe('copyText', () => {
  afterEach(() => {
    stubClipboard();
    vi.restoreAllMocks();
  });

  it('uses the clipboard when it accepts', async () => {
    const writeText = vi.fn(async () => undefined);
    stubClipboard(writeText);
    await expect(copyText('hello')).resolves.toBe(true);
    expect(writeText).toHaveBeenCalledWith('hello');
  });

  it('falls back to a selected read-only field and the copy command, and cleans up', async () => {
    stubClipboard(async () => Promise.reject(new DOMException('denied', 'NotAllowedError')));
    let selected = '';
    document.execCommand = vi.fn(() => {
      const field = document.querySelector('textarea')!;
      selected = field.readOnly ? field.value.slice(field.selectionStart, field.selectionEnd) : '';
      return true;
    });
    await expect(copyText('fallback text')).resolves.toBe(true);
    expect(document.execCommand).toHaveBeenCalledWith('copy');
    expect(selected).toBe('fallback text');
    expect(document.querySelector('textarea')).toBeNull();
  });

  it('reports failure when neither way copies', async () => {
    stubClipboard();
    document.execCommand = vi.fn(() => false);
    await expect(copyText('x')).resolves.toBe(false);
    document.execCommand = vi.fn(() => {
      throw new Error('unsupported');
    });
    await expect(copyText('x')).resolves.toBe(false);
  });
});
