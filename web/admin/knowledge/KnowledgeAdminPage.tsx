import { useLocation } from 'react-router';
import { adminRecordId } from '../frame/sections';
import { KnowledgeBaseAdmin } from './KnowledgeBaseAdmin';
import { KnowledgeListAdmin } from './KnowledgeListAdmin';

/** /admin/knowledge lists the bases; /admin/knowledge/{kbId} manages one. */
export function KnowledgeAdminPage() {
  const kbId = adminRecordId(useLocation().pathname);
  // Keyed by base: the reindex following and dialogs of one base never carry over to another.
  return kbId ? <KnowledgeBaseAdmin key={kbId} kbId={kbId} /> : <KnowledgeListAdmin />;
}
