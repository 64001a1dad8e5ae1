// Every call of the chat to the workspace server.
import { api } from '@/api';
import type {
  ArtifactSharing, ChatAsset, ChatEvent, ChatRequest, CompactionResult, ContextEstimate, Conversation,
  ConversationSummary, Envelope, Model, Skill,
} from './types';
import { AUTO_SKILL } from './types';

export interface NewConversation {
  project_id?: string | null;
  skill_id?: string | null;
  model?: string | null;
}

export type ArtifactChange = { visibility: ArtifactSharing['visibility'] } | { expires_at: string | null };

const enc = encodeURIComponent;

export const conversationsApi = {
  listConversations: () => api.get<Envelope<ConversationSummary>>('/conversations'),
  getConversation: (id: string) => api.get<Conversation>(`/conversations/${enc(id)}`),
  createConversation: (fields: NewConversation) => {
    const body: Record<string, unknown> = {};
    if (fields.project_id) body.project_id = fields.project_id;
    // "auto" asks the server to choose per request; a conversation is never created with it.
    if (fields.skill_id && fields.skill_id !== AUTO_SKILL) body.skill_id = fields.skill_id;
    if (fields.model) body.model = fields.model;
    return api.post<ConversationSummary>('/conversations', body);
  },
  renameConversation: async (id: string, title: string) => {
    await api.patch(`/conversations/${enc(id)}`, { title });
  },
  deleteConversation: async (id: string) => {
    await api.delete(`/conversations/${enc(id)}`);
  },
  compactConversation: (id: string) => api.post<CompactionResult>(`/conversations/${enc(id)}/compact`),
  getContext: (id: string) => api.get<ContextEstimate>(`/conversations/${enc(id)}/context`),
  listSkills: () => api.get<Envelope<Skill>>('/skills'),
  listModels: () => api.get<Envelope<Model>>('/models'),
  uploadAttachment: (file: File, signal?: AbortSignal) => api.upload<{ id: string }>('/attachments', file, 'file', { signal }),
  downloadFile: (id: string) => api.download(`/files/${enc(id)}/download`),
  listAssets: (conversationId: string) => api.get<Envelope<ChatAsset>>(`/chats/${enc(conversationId)}/assets`),
  downloadAsset: (serverPath: string) => api.download(serverPath),
  downloadArchive: (conversationId: string) => api.download(`/chats/${enc(conversationId)}/assets/archive`),
  // The viewer's source and id go in as given.
  previewRaw: (source: string, id: string) => api.download(`/preview/${source}/${id}/raw`),
  getArtifact: (id: string) => api.get<ArtifactSharing>(`/artifacts/${enc(id)}`),
  updateArtifact: (id: string, change: ArtifactChange) => api.patch<ArtifactSharing>(`/artifacts/${enc(id)}`, change),
  rotateArtifactLink: (id: string) => api.post<ArtifactSharing>(`/artifacts/${enc(id)}/rotate-link`),
  stream: (body: ChatRequest, onEvent: (event: ChatEvent) => void, signal: AbortSignal, onError: (error: Error) => void) =>
    api.stream('/chat', body, { onEvent: (e) => onEvent(e as ChatEvent), onError, signal }),
};
