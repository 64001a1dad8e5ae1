// Knowledge bases: the list, one base with its retrieval check, and the document browser
// (read-only for users, editable for the administration console).
import './knowledge.css';

export { KnowledgeListPage, KbCard, kbListQuery } from './KnowledgeListPage';
export { KnowledgeBasePage } from './KnowledgeBasePage';
export { KbBrowser, POLL_MS, type KbBrowserProps } from './KbBrowser';
export { RetrievalCheck } from './RetrievalCheck';
export { DocumentStatusBadge, BaseStatusBadge, isFinalStatus, hasPending } from './status';
export { kbApi, kbKeys } from './api';
export type { DocumentStatus, KbDocument, KbFolder, KbSearchHit, KnowledgeBase, FolderDeleteResult } from './types';
