import type { QueryClient, QueryKey } from '@tanstack/react-query';
import { kbKeys } from '@/knowledge';
import type { AuditQuery, UsageQuery, UserQuery } from './types';

/** Cache keys of the console; every key begins with "admin". */
export const adminKeys = {
  overview: ['admin', 'metrics', 'overview'] as const,
  status: ['admin', 'status'] as const,
  systemMetrics: ['admin', 'system', 'metrics'] as const,
  endpoints: ['admin', 'endpoints'] as const,
  endpointMetrics: (id: string) => ['admin', 'endpoints', id, 'metrics'] as const,
  users: ['admin', 'users'] as const,
  usersPage: (query: UserQuery) => ['admin', 'users', query] as const,
  roles: ['admin', 'roles'] as const,
  departments: ['admin', 'departments'] as const,
  skills: ['admin', 'skills'] as const,
  audit: (query: AuditQuery) => ['admin', 'audit', query] as const,
  settings: ['admin', 'settings'] as const,
  auditSinks: ['admin', 'audit', 'sinks'] as const,
  retentionPolicies: ['admin', 'retention', 'policies'] as const,
  retentionRuns: ['admin', 'retention', 'runs'] as const,
  retentionPreview: ['admin', 'retention', 'preview'] as const,
  usage: (query: UsageQuery) => ['admin', 'usage', query] as const,
  usageSummary: ['admin', 'usage', 'summary'] as const,
  connectors: ['admin', 'connectors'] as const,
  connectorRuns: (id: string) => ['admin', 'connectors', id, 'runs'] as const,
  reindex: (kbId: string) => ['admin', 'kb', kbId, 'reindex'] as const,
};


/** The chat's model menu: it lists what the endpoints serve. */
const CHAT_MODELS: QueryKey = ['models'];
/** The skills people are offered (library, composer). */
const USER_SKILLS: QueryKey = ['skills'];

/** What each successful write makes stale. `id` is the record the write touched. */
export const INVALIDATES = {
  endpoint: () => [adminKeys.endpoints, CHAT_MODELS, adminKeys.status],
  user: () => [adminKeys.users],
  resetPassword: () => [],
  saveRole: () => [adminKeys.roles],
  deleteRole: () => [adminKeys.roles, adminKeys.users],
  department: () => [adminKeys.departments, adminKeys.users],
  // The server drops the department's retention policy with it.
  deleteDepartment: () => [adminKeys.departments, adminKeys.users, adminKeys.retentionPolicies],
  // The library and the composer's picker read the same skills through their own list.
  skill: () => [adminKeys.skills, USER_SKILLS],
  kb: () => [kbKeys.list],
  // Roles and skills stop naming a deleted base on the server; a cached copy would send its id back and be refused.
  deleteKb: () => [kbKeys.list, adminKeys.roles, adminKeys.skills, USER_SKILLS, adminKeys.status],
  startReindex: (id: string) => [kbKeys.documents(id), kbKeys.folders(id), kbKeys.list, adminKeys.reindex(id)],
  reindexFinished: () => [kbKeys.list],
  connector: () => [adminKeys.connectors],
  syncConnector: (id: string) => [adminKeys.connectors, adminKeys.connectorRuns(id)],
  auditDelivery: () => [adminKeys.settings, adminKeys.auditSinks],
  testAuditSinks: () => [adminKeys.auditSinks],
  // The setup checklist reads the same state the settings describe, and whether a knowledge base needs a
  // reindex follows the configured embedding model.
  settings: () => [adminKeys.settings, adminKeys.status, kbKeys.list],
  retentionPolicies: () => [adminKeys.retentionPolicies],
  retentionRun: () => [adminKeys.retentionRuns],
} satisfies Record<string, (id: string) => readonly QueryKey[]>;

export type AdminWrite = keyof typeof INVALIDATES;

/**
 * Invalidates the keys of a write and waits for the refetches of the screens that show
 * them. A key also refreshes every longer key that begins with it.
 */
export async function invalidateAfter(client: QueryClient, write: AdminWrite, id = ''): Promise<void> {
  const keys: readonly QueryKey[] = INVALIDATES[write](id);
  await Promise.all(keys.map((queryKey) => client.invalidateQueries({ queryKey })));
}
