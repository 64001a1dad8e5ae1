import { describe, expect, it } from 'vitest';
import { clipboardPixels, screenshotName } from './clipboardImage';
import { pastedFiles } from './clipboardPaste';
import { pendingKey, readyAttachments, type PendingAttachment } from './pendingAttachments';

describe('clipboard image', () => {
  it('takes exactly width × height × 4 bytes and refuses empty or short images', () => {
    const rgba = new Uint8Array(2 * 3 * 4 + 5).map((_, i) => i);
    const pixels = clipboardPixels({ width: 2, height: 3, rgba })!;
    expect(pixels.length).toBe(24);
    expect(Array.from(pixels.slice(20))).toEqual([20, 21, 22, 23]);
    expect(clipboardPixels({ width: 0, height: 3, rgba })).toBeNull();
    expect(clipboardPixels({ width: 2, height: 0, rgba })).toBeNull();
    expect(clipboardPixels({ width: 4, height: 4, rgba: new Uint8Array(63) })).toBeNull();
    expect(clipboardPixels(null)).toBeNull();
  });

  it('names the file after the moment it was pasted', () => {
    expect(screenshotName(1700000000123)).toBe('screenshot-1700000000123.png');
  });
});

describe('pasted files', () => {
  const file = (name: string) => new File(['x'], name);
  const transfer = (items: Array<{ kind: string; file?: File }>, files: File[] = []) => ({
    items: items.map((i) => ({ kind: i.kind, getAsFile: () => i.file ?? null })),
    files,
  }) as unknown as DataTransfer;

  it('prefers file items, falls back to the file list, ignores text', () => {
    expect(pastedFiles(transfer([{ kind: 'string' }, { kind: 'file', file: file('a.png') }])).map((f) => f.name)).toEqual(['a.png']);
    expect(pastedFiles(transfer([{ kind: 'string' }], [file('b.pdf')])).map((f) => f.name)).toEqual(['b.pdf']);
    expect(pastedFiles(transfer([{ kind: 'string' }]))).toEqual([]);
  });
});

describe('pending attachments', () => {
  it('keys by name, size, time and six base-36 characters', () => {
    const key = pendingKey(new File(['abc'], 'notes.txt'), 42, () => 0.5);
    expect(key).toBe('notes.txt-3-42-iiiiii');
  });

  it('sends only the ready ones', () => {
    const items: PendingAttachment[] = [
      { key: 'a', filename: 'a.pdf', size_bytes: 1, mime: '', status: 'ready', id: 'att-a' },
      { key: 'b', filename: 'b.pdf', size_bytes: 1, mime: '', status: 'error', error: 'too big' },
      { key: 'c', filename: 'c.pdf', size_bytes: 1, mime: '', status: 'uploading' },
    ];
    expect(readyAttachments(items)).toEqual([{ id: 'att-a', filename: 'a.pdf' }]);
  });
});
