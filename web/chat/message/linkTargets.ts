// What the links of an answer may point at: the things the message itself produced or carried.
import type { Message } from '../types';
import { artifactOf, generatedFilesOf } from '../files/deliverables';

export interface LinkTarget {
  source: string;
  id: string;
  title: string;
  name: string;
}

export function linkTargets(message: Message): LinkTarget[] {
  const out: LinkTarget[] = [];
  for (const call of message.tool_calls ?? []) {
    const artifact = call.name === 'artifact_create' ? artifactOf(call.result) : null;
    if (artifact) out.push({ source: artifact.view.source, id: artifact.view.id, title: artifact.title, name: artifact.title });
    for (const file of generatedFilesOf(call.result)) {
      out.push({ source: 'files', id: file.id, title: file.filename, name: file.filename });
    }
  }
  for (const a of message.attachments ?? []) out.push({ source: 'attachments', id: a.id, title: a.filename, name: a.filename });
  const inProject = (message.tool_calls ?? []).some((c) => c.name === 'project_search');
  for (const s of message.sources ?? []) {
    if (!s.document_id) continue;
    out.push({ source: inProject ? 'project-files' : 'documents', id: s.document_id, title: s.filename, name: s.filename });
  }
  return out;
}

const EXTERNAL = /^(https?|mailto):/i;
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

export function isExternalAddress(href: string): boolean {
  return EXTERNAL.test(href.trim());
}

const lastSegment = (path: string) => {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1];
};

/** The target a relative link names, by id, path or file name (names ignore case); null when none. */
export function resolveLinkTarget(href: string, targets: readonly LinkTarget[]): LinkTarget | null {
  const address = href.trim();
  if (!address || isExternalAddress(address)) return null;
  let path = address.replace(SCHEME, '').replace(/[?#].*$/s, '');
  try {
    path = decodeURIComponent(path);
  } catch {
    // keep it as written
  }
  const last = lastSegment(path);
  const byId = targets.find((t) => t.id === address || t.id === path || (last !== '' && t.id === last));
  if (byId) return byId;
  if (!last) return null;
  const wanted = last.toLowerCase();
  return (
    targets.find((t) => t.name.toLowerCase() === wanted) ??
    targets.find((t) => lastSegment(t.name).toLowerCase() === wanted) ??
    null
  );
}
