// The sidebar, and the conversation row pieces the project page shares with it.
export { Sidebar, type SidebarProps } from './Sidebar';
export { RenameField, type RenameFieldProps } from './RenameField';
export { ConversationActions, type ConversationActionsProps } from './ConversationActions';
export { DeleteConversationDialog, type DeleteConversationDialogProps } from './DeleteConversationDialog';
export { useSidebarFolding, SIDEBAR_FOLDING_KEY } from './folding';
export { initials } from './initials';
export { layoutConversations, ageGroup, localMidnight, type AgeGroup } from './grouping';
