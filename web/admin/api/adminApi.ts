// Every administration operation of the workspace server, one function each.
// Exports are not here: they go through `downloadExport`, which saves files.
import { api } from '@/api';
import { kbApi } from '@/knowledge';
import { saveSettings } from './saveSettings';
import type {
  AdminKb, AdminSkill, AdminUser, AuditEntry, AuditQuery, AuditSink, AuditVerification, ChainHead, ConflictMode, Connector,
  ConnectorBody, ConnectorRun, ConnectorTestResult, Department, DepartmentBody, Endpoint, EndpointBody,
  EndpointMetrics, Envelope, KbBody, LdapTestResult, MoveBody, NewUserBody,
  OverviewMetrics, PagedEnvelope, ProbeResult, ReindexRecord, RetentionPolicy, RetentionPreview, RetentionRun, Role, RoleBody,
  SetupStatus, Settings, SkillBody, SkillImportPreview, SkillImportResult, SystemMetrics, UsageQuery,
  UsageSummary, UsageTable, UserPatch, UserQuery,
} from './types';

/**
 * A record id as one path segment. Ids come from the server, but a value such as
 * "../users" must not be able to steer the request to another route.
 */
export function seg(id: string): string {
  return encodeURIComponent(id);
}

const EMPTY = {};

export const adminApi = {
  // Status and metrics
  status: () => api.get<SetupStatus>('/admin/status'),
  systemMetrics: () => api.get<SystemMetrics>('/admin/system/metrics'),
  overviewMetrics: () => api.get<OverviewMetrics>('/admin/metrics/overview'),

  // Endpoints
  listEndpoints: () => api.get<Envelope<Endpoint>>('/admin/endpoints'),
  createEndpoint: (body: EndpointBody) => api.post<Endpoint>('/admin/endpoints', body),
  updateEndpoint: (id: string, body: EndpointBody) => api.patch<Endpoint>(`/admin/endpoints/${seg(id)}`, body),
  deleteEndpoint: (id: string) => api.delete<void>(`/admin/endpoints/${seg(id)}`),
  probeEndpoint: (id: string) => api.post<ProbeResult>(`/admin/endpoints/${seg(id)}/probe`, EMPTY),
  endpointMetrics: (id: string) => api.get<EndpointMetrics>(`/admin/endpoints/${seg(id)}/metrics`),

  // Users
  listUsers: (query: UserQuery = {}) => api.get<PagedEnvelope<AdminUser>>('/admin/users', { query: { ...query } }),
  createUser: (body: NewUserBody) => api.post<AdminUser>('/admin/users', body),
  updateUser: (id: string, body: UserPatch) => api.patch<AdminUser>(`/admin/users/${seg(id)}`, body),
  deleteUser: (id: string) => api.delete<void>(`/admin/users/${seg(id)}`),
  resetPassword: (id: string, newPassword: string) =>
    api.post<void>(`/admin/users/${seg(id)}/reset-password`, { new_password: newPassword }),
  setLegalHold: (id: string, on: boolean) => api.post<void>(`/admin/users/${seg(id)}/legal-hold`, { on }),
  eraseUser: (id: string) => api.post<void>(`/admin/users/${seg(id)}/erase`, EMPTY),

  // Roles
  listRoles: () => api.get<Envelope<Role>>('/admin/roles'),
  createRole: (body: RoleBody) => api.post<Role>('/admin/roles', body),
  updateRole: (id: string, body: RoleBody) => api.patch<Role>(`/admin/roles/${seg(id)}`, body),
  deleteRole: (id: string) => api.delete<void>(`/admin/roles/${seg(id)}`),

  // Departments
  listDepartments: () => api.get<Envelope<Department>>('/admin/departments'),
  createDepartment: (body: DepartmentBody) => api.post<Department>('/admin/departments', body),
  updateDepartment: (id: string, body: DepartmentBody) => api.patch<Department>(`/admin/departments/${seg(id)}`, body),
  deleteDepartment: (id: string) => api.delete<void>(`/admin/departments/${seg(id)}`),

  // Skills
  listSkills: () => api.get<Envelope<AdminSkill>>('/admin/skills'),
  createSkill: (body: SkillBody) => api.post<AdminSkill>('/admin/skills', body),
  updateSkill: (id: string, body: SkillBody) => api.patch<AdminSkill>(`/admin/skills/${seg(id)}`, body),
  deleteSkill: (id: string) => api.delete<void>(`/admin/skills/${seg(id)}`),
  resetSkill: (id: string) => api.post<void>(`/admin/skills/${seg(id)}/reset`, EMPTY),
  previewSkillImport: (file: File | Blob) => api.upload<SkillImportPreview>('/admin/skills/import/preview', file, 'file'),
  importSkills: (file: File | Blob, onConflict: ConflictMode) =>
    api.upload<SkillImportResult>('/admin/skills/import', file, 'file', { query: { on_conflict: onConflict } }),

  // Knowledge bases
  createKb: (body: KbBody) => api.post<AdminKb>('/admin/kb', body),
  updateKb: (id: string, body: KbBody) => api.patch<AdminKb>(`/admin/kb/${seg(id)}`, body),
  deleteKb: (id: string) => api.delete<void>(`/admin/kb/${seg(id)}`),
  // The document browser's operations live with it; the console uses the same functions.
  deleteDocument: kbApi.deleteDocument,
  uploadDocuments: kbApi.upload,
  startReindex: (kbId: string) => api.post<void>(`/admin/kb/${seg(kbId)}/reindex`, EMPTY),
  reindexProgress: (kbId: string) => api.get<ReindexRecord>(`/admin/kb/${seg(kbId)}/reindex`),
  createFolder: kbApi.createFolder,
  renameFolder: kbApi.renameFolder,
  deleteFolder: kbApi.deleteFolder,
  moveItems: (kbId: string, body: MoveBody) =>
    api.post<void>(`/admin/kb/${seg(kbId)}/move`, {
      folder_ids: body.folder_ids ?? [],
      document_ids: body.document_ids ?? [],
      target_folder_id: body.target_folder_id,
    }),

  // Audit
  listAudit: (query: AuditQuery) => api.get<PagedEnvelope<AuditEntry>>('/admin/audit', { query: { ...query } }),
  verifyAudit: (earlier?: ChainHead) => api.get<AuditVerification>('/admin/audit/verify', {
    query: earlier ? { head_seq: earlier.seq, head_hash: earlier.hash } : {},
  }),
  auditSinks: () => api.get<{ sinks: AuditSink[] }>('/admin/audit/sinks/status'),
  testAuditSinks: () => api.post<{ results: Array<{ name: string; ok: boolean }> }>('/admin/audit/sinks/test', EMPTY),

  // Settings and sign-in
  settings: () => api.get<Settings>('/admin/settings'),
  saveSettings,
  testLdap: () => api.post<LdapTestResult>('/admin/sso/ldap/test', EMPTY),

  // Retention
  retentionPolicies: () => api.get<Envelope<RetentionPolicy>>('/admin/retention/policies'),
  saveRetentionPolicies: (items: RetentionPolicy[]) =>
    api.put<Envelope<RetentionPolicy>>('/admin/retention/policies', { items }),
  startRetentionRun: () => api.post<void>('/admin/retention/run', EMPTY),
  previewRetentionRun: () => api.post<RetentionPreview>('/admin/retention/run', EMPTY, { query: { dry_run: 'true' } }),
  retentionRuns: () => api.get<Envelope<RetentionRun>>('/admin/retention/runs', { query: { limit: 20 } }),

  // Usage
  usage: (query: UsageQuery) => api.get<UsageTable>('/admin/usage', { query: { ...query } }),
  usageSummary: () => api.get<UsageSummary>('/admin/usage/summary'),

  // Connectors
  listConnectors: () => api.get<Envelope<Connector>>('/admin/connectors'),
  createConnector: (body: ConnectorBody) => api.post<Connector>('/admin/connectors', body),
  updateConnector: (id: string, body: ConnectorBody) => api.patch<Connector>(`/admin/connectors/${seg(id)}`, body),
  deleteConnector: (id: string) => api.delete<void>(`/admin/connectors/${seg(id)}`),
  testConnector: (id: string) => api.post<ConnectorTestResult>(`/admin/connectors/${seg(id)}/test`, EMPTY),
  syncConnector: (id: string) => api.post<void>(`/admin/connectors/${seg(id)}/sync`, EMPTY),
  connectorRuns: (id: string) =>
    api.get<Envelope<ConnectorRun>>(`/admin/connectors/${seg(id)}/runs`, { query: { limit: 20 } }),
};

/** Paths of the export downloads, for `downloadExport`. */
export const adminExports = {
  userData: (id: string) => `/admin/users/${seg(id)}/export`,
  skill: (id: string) => `/admin/skills/${seg(id)}/export`,
  skills: '/admin/skills/export',
  audit: '/admin/audit/export',
  usage: '/admin/usage',
};
