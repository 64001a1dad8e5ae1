import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { initI18n } from '@/i18n';

class RenderingCancelledException extends Error {
  override name = 'RenderingCancelledException';
}

const pdf = vi.hoisted(() => ({
  getDocument: vi.fn(),
  renders: [] as { page: number; transform?: number[]; settle: (error?: Error) => void; cancel: ReturnType<typeof vi.fn> }[],
}));
vi.mock('./loadPdfRenderer', () => ({ loadPdfRenderer: async () => ({ getDocument: pdf.getDocument }) }));

import { PdfView } from './PdfView';

/** A document of `pages` pages whose renders finish only when the test settles them. */
function fakeDocument(pages: number) {
  const destroy = vi.fn(async () => undefined);
  pdf.getDocument.mockImplementation(() => ({
    promise: Promise.resolve({
      numPages: pages,
      getPage: async (page: number) => ({
        getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale }),
        render: ({ transform }: { transform?: number[] }) => {
          let settle!: (error?: Error) => void;
          const promise = new Promise<void>((resolve, reject) => {
            settle = (error) => (error ? reject(error) : resolve());
          });
          const cancel = vi.fn(() => settle(new RenderingCancelledException('cancelled')));
          pdf.renders.push({ page, transform, settle, cancel });
          return { promise, cancel };
        },
      }),
    }),
    destroy,
  }));
  return { destroy };
}

beforeAll(() => initI18n());
afterEach(() => {
  pdf.renders.length = 0;
  vi.clearAllMocks();
});

describe('PdfView', () => {
  it('pages through the document and cancels a running render without reporting it', async () => {
    fakeDocument(2);
    render(<PdfView data={new Uint8Array([1, 2, 3])} />);
    await screen.findByText('Page 1 of 2');
    await waitFor(() => expect(pdf.renders).toHaveLength(1));
    expect(screen.getByRole('status', { name: 'Rendering…' })).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    await screen.findByText('Page 2 of 2');
    expect(pdf.renders[0].cancel).toHaveBeenCalled();
    await waitFor(() => expect(pdf.renders).toHaveLength(2));
    expect(pdf.renders[1].page).toBe(2);
    pdf.renders[1].settle();
    await waitFor(() => expect(screen.queryByRole('status', { name: 'Rendering…' })).toBeNull());
    expect(screen.queryByText('This PDF could not be rendered.')).toBeNull();
    expect(screen.getByRole('button', { name: 'Next page' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Previous page' })).toBeEnabled();
  });

  it('zooms by steps up to 300 % and back to 100 %', async () => {
    fakeDocument(1);
    render(<PdfView data={new Uint8Array([1])} />);
    await screen.findByText('Page 1 of 1');
    const zoomIn = screen.getByRole('button', { name: 'Zoom in' });
    for (const label of ['125%', '150%', '200%', '300%']) {
      fireEvent.click(zoomIn);
      await screen.findByText(label);
    }
    expect(zoomIn).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Reset zoom' }));
    await screen.findByText('100%');
  });

  it('says so when the document does not open', async () => {
    pdf.getDocument.mockImplementation(() => ({ promise: Promise.reject(new Error('bad')), destroy: vi.fn() }));
    render(<PdfView data={new Uint8Array([1])} />);
    expect(await screen.findByText('This PDF could not be rendered.')).toBeInTheDocument();
  });

  it('says so when a page fails to draw for another reason than cancellation', async () => {
    fakeDocument(1);
    render(<PdfView data={new Uint8Array([1])} />);
    await waitFor(() => expect(pdf.renders).toHaveLength(1));
    pdf.renders[0].settle(new Error('broken page'));
    expect(await screen.findByText('This PDF could not be rendered.')).toBeInTheDocument();
  });

  it('releases the document when closed, and hands pdf.js a copy of the bytes', async () => {
    const { destroy } = fakeDocument(1);
    const data = new Uint8Array([7, 8, 9]);
    const view = render(<PdfView data={data} />);
    await screen.findByText('Page 1 of 1');
    const given = pdf.getDocument.mock.calls[0][0].data as Uint8Array;
    expect([...given]).toEqual([7, 8, 9]);
    expect(given.buffer).not.toBe(data.buffer);
    view.unmount();
    expect(destroy).toHaveBeenCalled();
  });
});
