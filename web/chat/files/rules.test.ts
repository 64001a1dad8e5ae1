import { describe, expect, it } from 'vitest';
import { assetIconKind } from './assetKind';
import { artifactFileName, artifactOf, generatedFilesOf } from './deliverables';
import { expiryFieldValue, expiryFromField, placeSharePopover, shareLink } from './sharing';
import { thumbnailSize } from './thumbnail';

describe('deliverables', () => {
  it('reads an artifact with its defaults, and refuses incomplete ones', () => {
    expect(artifactOf({ artifact_id: 'a', title: 'T', kind: 'svg', download_url: '/d', view: { id: 'v' } })).toEqual({
      artifact_id: 'a', title: 'T', kind: 'svg', version: 1, view: { source: 'artifacts', id: 'v' }, download_url: '/d',
      share_path: '', share_url: null, visibility: 'private',
    });
    expect(artifactOf({ artifact_id: 'a', title: 'T', kind: 'svg', download_url: '/d', view: {} })).toBeNull();
    expect(artifactOf({ artifact_id: 1, title: 'T', kind: 'svg', download_url: '/d', view: { id: 'v' } })).toBeNull();
    expect(artifactOf(null)).toBeNull();
  });

  it('keeps only generated files with a string id and name', () => {
    expect(generatedFilesOf({ files: [{ id: 'f', filename: 'a.csv', size: 12 }, { id: 2, filename: 'x' }, null, { id: 'g' }] }))
      .toEqual([{ id: 'f', filename: 'a.csv', size: 12 }]);
    expect(generatedFilesOf({ files: 'nope' })).toEqual([]);
  });

  it.each([
    ['Q3: revenue/costs', 'html', 'Q3- revenue-costs.html'],
    ['a\\b*c?d"e<f>g|h', 'markdown', 'a-b-c-d-e-f-g-h.md'],
    ['   ', 'svg', 'artifact.svg'],
    [' Notes ', 'text', 'Notes.txt'],
    ['Data', 'csv', 'Data.txt'],
  ])('names %j (%s) %j', (title, kind, name) => {
    expect(artifactFileName(title, kind)).toBe(name);
  });
});

describe('thumbnail size', () => {
  it.each([
    [4000, 1000, { scale: 0.16, width: 640, height: 160 }],
    [500, 300, { scale: 1, width: 500, height: 300 }],
    [640, 640, { scale: 1, width: 640, height: 640 }],
    [1000, 3000, { scale: 640 / 3000, width: 213, height: 640 }],
    [20000, 1, { scale: 0.032, width: 640, height: 1 }],
  ])('%d × %d', (w, h, expected) => {
    expect(thumbnailSize(w, h)).toEqual(expected);
  });
});

describe('asset icons', () => {
  it.each([
    ['text/csv', 'sheet'],
    ['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'sheet'],
    ['application/vnd.ms-excel', 'sheet'],
    ['text/html', 'code'],
    ['image/svg+xml', 'code'],
    ['application/json', 'code'],
    ['application/zip', 'archive'],
    ['application/x-7z-compressed', 'archive'],
    ['application/pdf', 'document'],
    ['text/markdown', 'document'],
    ['application/msword', 'document'],
    ['application/octet-stream', 'file'],
    ['', 'file'],
  ])('%s → %s', (mime, kind) => {
    expect(assetIconKind(mime)).toBe(kind);
  });
});

describe('sharing popover', () => {
  const viewport = { width: 1000, height: 800 };
  const size = { width: 320, height: 300 };

  it.each([
    ['below, right edges aligned', { top: 100, left: 600, width: 80, height: 30 }, { top: 136, left: 360 }],
    ['kept 8 px inside on the left', { top: 100, left: 10, width: 80, height: 30 }, { top: 136, left: 8 }],
    ['kept 8 px inside on the right', { top: 100, left: 950, width: 80, height: 30 }, { top: 136, left: 672 }],
    ['above when the bottom is near', { top: 600, left: 600, width: 80, height: 30 }, { top: 294, left: 360 }],
    ['never above the top margin', { top: 200, left: 600, width: 80, height: 580 }, { top: 8, left: 360 }],
  ])('%s', (_, button, place) => {
    expect(placeSharePopover(button, size, viewport)).toEqual(place);
  });

  it('shows the expiry in local time and sends it back as UTC, cleared as null', () => {
    const local = expiryFieldValue('2026-03-04T05:06:00.000Z');
    expect(local).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/);
    expect(expiryFromField(local)).toBe('2026-03-04T05:06:00.000Z');
    expect(expiryFieldValue(null)).toBe('');
    expect(expiryFieldValue('not a date')).toBe('');
    expect(expiryFromField('')).toBeNull();
  });

  it('builds the share link from the server address unless the server gives one', () => {
    expect(shareLink('https://share.test/s/1', '/s/1', 'http://vesk', 'http://page')).toBe('https://share.test/s/1');
    expect(shareLink(null, '/s/abc', 'http://vesk.local:8080//', 'http://page')).toBe('http://vesk.local:8080/s/abc');
    expect(shareLink(null, '/s/abc', '', 'http://page')).toBe('http://page/s/abc');
  });
});
