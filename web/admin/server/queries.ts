import { useQuery } from '@tanstack/react-query';
import { adminApi, adminKeys } from '../api';
import { METRICS_REFRESH_MS } from '../endpoints';

export function useSystemMetrics() {
  return useQuery({ queryKey: adminKeys.systemMetrics, queryFn: adminApi.systemMetrics, refetchInterval: METRICS_REFRESH_MS });
}
