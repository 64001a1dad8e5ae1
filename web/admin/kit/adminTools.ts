// The tools a role or a skill may grant, in the order they are offered, with their fixed English hints.
export const ADMIN_TOOLS = [
  { name: 'kb_search', hint: 'Retrieval over the knowledge bases granted below' },
  { name: 'document_read', hint: 'Reads a full document page from a knowledge base' },
  { name: 'attachment_read', hint: 'Reads files the user attaches to a message' },
  { name: 'web_search', hint: 'web_search also requires the global setting' },
  { name: 'file_create', hint: 'Writes a text file the user can download from the answer' },
  { name: 'python_run', hint: 'python_run also requires the global setting' },
  { name: 'artifact_create', hint: 'Creates a self-contained page the user opens in the app and can share by link' },
] as const;
