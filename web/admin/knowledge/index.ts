// Knowledge bases in the console: the list, one base with its documents, and reindexing.
export { KnowledgeAdminPage } from './KnowledgeAdminPage';
