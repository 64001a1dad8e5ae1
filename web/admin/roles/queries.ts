import { useQuery } from '@tanstack/react-query';
import { adminApi, adminKeys } from '../api';

export function useRoles() {
  return useQuery({ queryKey: adminKeys.roles, queryFn: adminApi.listRoles, select: (r) => r.items ?? [] });
}
