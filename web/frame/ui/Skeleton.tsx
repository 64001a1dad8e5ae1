import { cx } from './cx';

export interface SkeletonProps {
  width?: number | string;
  height?: number | string;
  radius?: number | string;
  className?: string;
}

/** Loading placeholder that breathes with the shimmer preset (played in CSS, see kit.css). */
export function Skeleton({ width = '100%', height = 12, radius = 'var(--radius-sm)', className }: SkeletonProps) {
  return <span aria-hidden="true" className={cx('ui-skeleton', className)} style={{ width, height, borderRadius: radius }} />;
}
