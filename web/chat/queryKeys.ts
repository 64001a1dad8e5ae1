// Cache keys of the chat and how long each answer stays fresh.
export const chatKeys = {
  conversations: ['conversations'] as const,
  conversation: (id: string) => ['conversation', id] as const,
  context: (id: string) => ['conversation', id, 'context'] as const,
  skills: ['skills'] as const,
  models: ['models'] as const,
  assets: (id: string) => ['chat-assets', id] as const,
  allAssets: ['chat-assets'] as const,
  artifact: (id: string) => ['artifact', id] as const,
  projects: ['projects', 'list'] as const,
};

export const FRESH = {
  /** Just fetched on the way into the page: not fetched again as the page mounts. */
  conversation: 1000,
  context: 30_000,
  skills: 5 * 60_000,
  models: 60_000,
  assets: 30_000,
  artifact: 30_000,
  projects: 5 * 60_000,
} as const;
