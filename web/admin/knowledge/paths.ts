export const KNOWLEDGE_PATH = '/admin/knowledge';

export function kbPath(kbId: string): string {
  return `${KNOWLEDGE_PATH}/${encodeURIComponent(kbId)}`;
}
