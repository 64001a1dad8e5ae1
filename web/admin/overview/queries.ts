import { useQuery } from '@tanstack/react-query';
import { adminApi, adminKeys } from '../api';
import { METRICS_REFRESH_MS } from '../endpoints';

export function useOverviewMetrics() {
  return useQuery({ queryKey: adminKeys.overview, queryFn: adminApi.overviewMetrics, refetchInterval: METRICS_REFRESH_MS });
}
