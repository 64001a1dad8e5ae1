// The console's shared reads. A cache key holds one shape: every page and sheet that reads a list
// goes through the one query defined here, so what one page stores another can read.
import { useQuery } from '@tanstack/react-query';
import { kbListQuery } from '@/knowledge';
import { adminApi } from './adminApi';
import { adminKeys } from './keys';
import type { AdminUser, Envelope } from './types';

/** Module-level, so the selection is kept between renders rather than recomputed on each. */
function itemsOf<T>(envelope: Envelope<T>): T[] {
  return envelope.items ?? [];
}

export function useEndpoints() {
  return useQuery({ queryKey: adminKeys.endpoints, queryFn: adminApi.listEndpoints, select: itemsOf });
}

export function useRoles() {
  return useQuery({ queryKey: adminKeys.roles, queryFn: adminApi.listRoles, select: itemsOf });
}

export function useDepartments() {
  return useQuery({ queryKey: adminKeys.departments, queryFn: adminApi.listDepartments, select: itemsOf });
}

/** The console's skill list; a sheet that only needs it while open passes `enabled`. */
export function useAdminSkills(enabled = true) {
  return useQuery({ queryKey: adminKeys.skills, queryFn: adminApi.listSkills, select: itemsOf, enabled });
}

export function useConnectors(enabled = true) {
  return useQuery({ queryKey: adminKeys.connectors, queryFn: adminApi.listConnectors, select: itemsOf, enabled });
}

export function useSettings() {
  return useQuery({ queryKey: adminKeys.settings, queryFn: adminApi.settings });
}

/** The knowledge bases by the workspace's own list query (the console has none of its own). */
export function useKbList(enabled = true) {
  return useQuery({ ...kbListQuery, select: itemsOf, enabled });
}

/** Pages are asked for at this size; the server may answer with fewer, and the total says when to stop. */
const ALL_USERS_PAGE = 100;

/** Every account, however many pages the server splits them into. */
export async function listAllUsers(): Promise<Envelope<AdminUser>> {
  const items: AdminUser[] = [];
  for (;;) {
    const page = await adminApi.listUsers({ limit: ALL_USERS_PAGE, offset: items.length });
    const batch = page.items ?? [];
    items.push(...batch);
    if (batch.length === 0 || items.length >= page.total) return { items };
  }
}

/** The unqueried user list: every account, for pickers. */
export function useAllUsers() {
  return useQuery({ queryKey: adminKeys.users, queryFn: listAllUsers, select: itemsOf });
}
