// The document viewer: open any (source, id) item in a window of its own or the in-app dialog.
import './viewer.css';

export { openViewer, WINDOW_WAIT_MS } from './openViewer';
export { ViewerDialog } from './ViewerDialog';
export { useViewerStore } from './store';
export { viewerHash, viewerLink, viewerWindowLabel, previewPath } from './address';
export { resolveServerUrl } from './serverUrl';
export { downloadPreview, downloadViewerItem, previewQuery, viewerKeys } from './queries';
export { formatBytes } from './formatBytes';
export { VIEWER_SOURCES, isViewerSource } from './types';
export type { ViewerRef, ViewerSource, Preview, PreviewKind, PreviewTicket, Sheet } from './types';
