import { Skeleton } from '@/frame/ui';

/** Placeholder rows of a tree whose folder list is still loading. */
export function TreeSkeleton({ rows, className }: { rows: number; className: string }) {
  return (
    <div className={className} aria-busy="true">
      {Array.from({ length: rows }, (_, i) => <Skeleton key={i} height={12} width={`${80 - ((i * 17) % 45)}%`} />)}
    </div>
  );
}
