import { motion } from 'motion/react';
import { cx } from './cx';
import { usePreset } from '../motion';

export interface SkeletonProps {
  width?: number | string;
  height?: number | string;
  radius?: number | string;
  className?: string;
}

/** Loading placeholder that breathes with the shimmer preset. */
export function Skeleton({ width = '100%', height = 12, radius = 'var(--radius-sm)', className }: SkeletonProps) {
  const preset = usePreset('shimmer');
  return (
    <motion.span aria-hidden="true" className={cx('ui-skeleton', className)} style={{ width, height, borderRadius: radius }}
      variants={preset.variants} initial="initial" animate="enter" />
  );
}
