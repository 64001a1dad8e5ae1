// The compliance section: retention policies per department and retention runs.
export { CompliancePage } from './CompliancePage';
