import { saveFile } from '@/bridge';
import { buildUrl, type Query } from '@/api';
import { useSession } from '@/session/store';

/**
 * GETs an export as a blob. Exports bypass the API client on purpose: a refused
 * export is reported as such and never signs the user out.
 */
export async function downloadExport(path: string, params: Query = {}): Promise<Blob> {
  const { url, token } = useSession.getState();
  const headers: Record<string, string> = token ? { Authorization: `Bearer ${token}` } : {};
  // buildUrl trims the address's trailing slashes and leaves out empty parameters.
  const response = await fetch(buildUrl(path, url ?? '', params), { method: 'GET', headers });
  if (!response.ok) throw new Error(`Export failed: ${response.status} ${response.statusText}`);
  return response.blob();
}

/** Today's date as YYYY-MM-DD, from the UTC form of the current time (export file names). */
export function exportDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** Downloads an export and hands it to the save dialog (desktop) or a browser download. */
export async function saveExport(path: string, params: Query, fileName: string): Promise<void> {
  const blob = await downloadExport(path, params);
  await saveFile(blob, fileName);
}
