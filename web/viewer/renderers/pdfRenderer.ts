// Loaded on first use only (see loadPdfRenderer): pdf.js and the address of its parser worker,
// which the build ships as a separate asset.
import { GlobalWorkerOptions, getDocument as openPdf } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

/**
 * pdf.js's getDocument with the worker's address set first. The address is set here rather than
 * at the top of the module: the build treats our modules as free of import side effects, so a
 * module that only passes pdf.js's exports on would be left out with its assignment.
 */
export function getDocument(...args: Parameters<typeof openPdf>): ReturnType<typeof openPdf> {
  if (GlobalWorkerOptions.workerSrc !== workerUrl) GlobalWorkerOptions.workerSrc = workerUrl;
  return openPdf(...args);
}

export { RenderingCancelledException } from 'pdfjs-dist';
export type { PDFDocumentProxy, PDFDocumentLoadingTask, RenderTask } from 'pdfjs-dist';
