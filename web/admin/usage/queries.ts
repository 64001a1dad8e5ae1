import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { adminApi, adminKeys, type UsageQuery } from '../api';

export function useUsageTable(query: UsageQuery) {
  // The previous table stays on screen while another range or grouping loads.
  return useQuery({ queryKey: adminKeys.usage(query), queryFn: () => adminApi.usage(query), placeholderData: keepPreviousData });
}

export function useUsagePerDay() {
  return useQuery({ queryKey: adminKeys.usageSummary, queryFn: adminApi.usageSummary });
}
