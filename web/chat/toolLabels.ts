import type { TFunction } from 'i18next';

export const KNOWN_TOOLS = [
  'kb_search', 'document_read', 'read_document', 'project_search', 'attachment_read',
  'web_search', 'file_create', 'python_run', 'artifact_create',
] as const;

const known = new Set<string>(KNOWN_TOOLS);

/** The catalog label of a known tool; any other tool name is shown unchanged. */
export function toolLabel(t: TFunction, name: string): string {
  return known.has(name) ? t(`chat:tool.names.${name}`) : name;
}
