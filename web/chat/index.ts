// The chat's data layer as other screens use it (projects, composer, settings).
export * from './types';
export { conversationsApi, type NewConversation, type ArtifactChange } from './api';
export { chatKeys, FRESH } from './queryKeys';
export {
  useConversations, useConversation, useContextEstimate, useSkills, useModels, useChatAssets, useArtifactSharing,
  useProjectsList, useRenameConversation, useDeleteConversation, uploadChatAttachment, useUpdateArtifact,
  useRotateArtifactLink,
} from './queries';
export { useUiPrefs, resetUiPrefs, UI_PREFS_KEY } from './uiPrefs';
export {
  chatStore, useChatSession, streamErrorText, onAnswerEnded, EMPTY_SESSION, type AnswerEnd, type ChatSession,
} from './chatStore';
export { CompletionNotifier, type Attention, type NoticeSink } from './completionNotice';
export { startConversation, compactConversation } from './conversationStart';
export { useModelSkillSelection, reconcileModel } from './selection';
export { formatTokens, thoughtSeconds } from './format';
export { toolLabel, KNOWN_TOOLS } from './toolLabels';
export { advanceSplitter, freshSplitter, splitZones, type SplitterState, type Zones } from './splitter';
export { fetchShortcuts, shortcutsKey } from './composer/shortcuts';
export type { Shortcut } from './composer/slash';
