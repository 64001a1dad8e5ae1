type PdfRenderer = typeof import('./pdfRenderer');

let loading: Promise<PdfRenderer> | null = null;

/** pdf.js, loaded once for the whole application; a failed load is tried again next time. */
export function loadPdfRenderer(): Promise<PdfRenderer> {
  if (!loading) {
    loading = import('./pdfRenderer');
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}
