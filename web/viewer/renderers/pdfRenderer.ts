// Loaded on first use only (see loadPdfRenderer): pdf.js and the address of its parser worker,
// which the build ships as a separate asset.
import { GlobalWorkerOptions } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

GlobalWorkerOptions.workerSrc = workerUrl;

export { getDocument, RenderingCancelledException } from 'pdfjs-dist';
export type { PDFDocumentProxy, PDFDocumentLoadingTask, RenderTask } from 'pdfjs-dist';
