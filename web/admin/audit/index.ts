// The audit section: entries, export, chain verification and delivery to collectors.
export { AuditPage } from './AuditPage';
