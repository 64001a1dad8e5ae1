import { useQuery } from '@tanstack/react-query';
import { adminApi, adminKeys } from '../api';

export function useDepartments() {
  return useQuery({ queryKey: adminKeys.departments, queryFn: adminApi.listDepartments, select: (r) => r.items ?? [] });
}
