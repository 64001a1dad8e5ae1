/** The five places a viewable item can come from; the server addresses each by (source, id). */
export const VIEWER_SOURCES = ['files', 'attachments', 'documents', 'project-files', 'artifacts'] as const;

export type ViewerSource = (typeof VIEWER_SOURCES)[number];

export interface ViewerRef {
  source: string;
  id: string;
  /** Shown until the preview arrives. */
  title?: string;
}

/** How an HTML preview is shown: drawn in its frame, or as its source text. */
export type ViewMode = 'rendered' | 'source';

export type PreviewKind = 'markdown' | 'html' | 'text' | 'code' | 'table' | 'json' | 'image' | 'pdf' | 'unsupported';

export interface Sheet {
  name: string;
  /** The first row is the header. */
  rows: string[][];
  truncated: boolean;
}

export interface Preview {
  kind: PreviewKind | (string & {});
  title: string | null;
  filename: string;
  mime: string;
  size_bytes: number;
  language: string | null;
  truncated: boolean;
  content: string | null;
  tables: Sheet[];
  download_url: string;
}

export interface PreviewTicket {
  /** Absolute, or relative to the server address; carries no bearer token. */
  raw_url: string;
  /** Seconds the address stays usable, when the server says. */
  expires_in?: number;
}

export function isViewerSource(value: string): value is ViewerSource {
  return (VIEWER_SOURCES as readonly string[]).includes(value);
}
