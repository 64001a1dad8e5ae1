// Records of the chat as the workspace server sends them, plus the fields the client adds
// while an answer streams (client_key, pending, error).

export type Role = 'user' | 'assistant' | 'tool';

export interface ConversationSummary {
  id: string;
  title: string;
  project_id: string | null;
  updated_at: string;
}

export interface Conversation extends ConversationSummary {
  skill_id: string | null;
  model: string | null;
  messages: Message[];
  summary: { text: string } | null;
}

export interface AttachmentRef {
  id: string;
  filename: string;
}

export type ToolStatus = 'running' | 'done' | 'error';

export interface ToolCall {
  id: string;
  name: string;
  arguments: Record<string, unknown>;
  status: ToolStatus;
  duration_ms: number | null;
  result: Record<string, unknown> | null;
  result_summary?: string;
  mode?: string;
}

export interface Source {
  document_id: string | null;
  filename: string;
  path?: string;
  page: number | null;
  score: number;
}

export interface Usage {
  prompt_tokens: number;
  completion_tokens: number;
  tokens_per_s: number | null;
  ttft_ms: number | null;
  endpoint_name?: string;
}

export interface Message {
  id: string;
  role: Role;
  content: string;
  created_at: string;
  attachments: AttachmentRef[];
  tool_calls: ToolCall[];
  sources: Source[];
  usage: Usage | null;
  folded?: boolean;
  reasoning?: string;
  reasoning_ms?: number;
  skill_id?: string;
  skill_name?: string;
  model?: string;
  endpoint_name?: string;
  client_key?: string;
  pending?: boolean;
  /** Client only: the text of an edit whose resend failed, given back to the editor. */
  unsent_edit?: string;
  error?: string;
  /** Client only: the request was refused before the server kept anything, and may be sent again as it was. */
  resendable?: boolean;
}

export interface GeneratedFile {
  id: string;
  filename: string;
  size?: number;
}

export type ArtifactKind = 'html' | 'markdown' | 'svg' | 'text';
export type ArtifactVisibility = 'private' | 'internal' | 'link';

export interface ArtifactRef {
  artifact_id: string;
  title: string;
  kind: ArtifactKind;
  version: number;
  view: { source: string; id: string };
  download_url: string;
  share_path: string;
  share_url: string | null;
  visibility: ArtifactVisibility;
}

export interface ArtifactSharing {
  visibility: ArtifactVisibility;
  expires_at: string | null;
  share_path: string;
  share_url: string | null;
}

export interface ChatAsset {
  kind: 'attachment' | 'file' | 'artifact';
  id: string;
  title: string;
  filename: string;
  mime: string;
  size_bytes: number;
  created_at: string;
  message_id: string | null;
  view: { source: string; id: string };
  download_url: string;
}

export interface ContextEstimate {
  estimated_tokens: number;
  max_context_tokens: number;
}

export interface CompactionResult {
  folded_messages: number;
  before_tokens: number;
  after_tokens: number;
}

export interface Model {
  id: string;
  name: string;
  healthy: boolean | null;
  input_modalities?: string[];
  supports_vision?: boolean;
  tool_mode?: string;
}

export interface Project {
  id: string;
  name: string;
}

export interface Skill {
  id: string;
  name: string;
  description: string;
  about?: string | null;
  icon?: string | null;
  slug?: string | null;
  source: string;
  builtin_key?: string | null;
  is_default?: boolean;
  tool_names?: string[];
}

export interface Envelope<T> {
  items: T[];
}

/** Skill id asking the server to choose the skill that fits the question. */
export const AUTO_SKILL = 'auto';

/** Body of POST /chat. */
export interface ChatRequest {
  conversation_id: string;
  content?: string;
  regenerate?: true;
  edit_message_id?: string;
  model?: string;
  skill_id?: string;
  attachment_ids?: string[];
}

export type ChatEventName =
  | 'skill_selected'
  | 'message_start'
  | 'reasoning_delta'
  | 'text_delta'
  | 'tool_call_start'
  | 'tool_call_end'
  | 'sources'
  | 'usage'
  | 'message_end'
  | 'error';

export interface ChatEvent {
  type: string;
  data: Record<string, unknown>;
}
