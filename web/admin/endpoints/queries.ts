import { useQuery } from '@tanstack/react-query';
import { adminApi, adminKeys, useEndpoints } from '../api';
import { collectModelIds } from './endpointForm';

export const METRICS_REFRESH_MS = 5000;

/** The model identifiers the settings, roles and skills pages offer. */
export function useModelIds(): string[] {
  const endpoints = useEndpoints();
  return collectModelIds(endpoints.data);
}

export function useEndpointMetrics(id: string, live = true) {
  return useQuery({
    queryKey: adminKeys.endpointMetrics(id),
    queryFn: () => adminApi.endpointMetrics(id),
    refetchInterval: live ? METRICS_REFRESH_MS : false,
  });
}
