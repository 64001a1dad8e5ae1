import { describe, expect, it } from 'vitest';
import { previewPath, viewerHash, viewerLink, viewerWindowLabel } from './address';

describe('viewerWindowLabel', () => {
  it.each([
    [{ source: 'documents', id: '42' }, 'viewer-documents-42'],
    [{ source: 'files', id: 'a/b c' }, 'viewer-files-a/b_c'],
    [{ source: 'artifacts', id: 'x:y_z-1' }, 'viewer-artifacts-x:y_z-1'],
    [{ source: 'attachments', id: 'résumé.pdf?#1' }, 'viewer-attachments-r_sum__pdf__1'],
  ])('%j → %s', (ref, label) => {
    expect(viewerWindowLabel(ref)).toBe(label);
  });
});

describe('item addresses', () => {
  const ref = { source: 'project-files', id: 'dir/a b.txt' };

  it('encodes the id as one segment in the hash link and request paths', () => {
    expect(viewerHash(ref)).toBe('#/viewer/project-files/dir%2Fa%20b.txt');
    expect(previewPath(ref)).toBe('/preview/project-files/dir%2Fa%20b.txt');
    expect(previewPath(ref, '/raw')).toBe('/preview/project-files/dir%2Fa%20b.txt/raw');
    expect(previewPath(ref, '/ticket')).toBe('/preview/project-files/dir%2Fa%20b.txt/ticket');
  });

  it('builds the absolute link on the page origin and path', () => {
    expect(viewerLink(ref, { origin: 'https://vesk.example', pathname: '/app/index.html' })).toBe(
      'https://vesk.example/app/index.html#/viewer/project-files/dir%2Fa%20b.txt',
    );
  });
});
