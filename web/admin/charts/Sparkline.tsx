import { useId } from 'react';
import { sparklinePoints } from './geometry';

export interface SparklineProps {
  values: readonly number[];
  width: number;
  height: number;
  /** Accessible name of the drawing. */
  label: string;
  /** Text shown while fewer than two samples exist. */
  collecting: string;
  /** What the drawing shows, for readers that cannot see it (latest, lowest, highest). */
  summary?: string;
}

/** A trend line with a soft fill under it, stretched to its box. */
export function Sparkline({ values, width, height, label, collecting, summary }: SparklineProps) {
  const gradient = useId();
  const points = sparklinePoints(values, width, height);
  if (points.length === 0) {
    return <div className="admin-spark admin-spark--empty" style={{ height }} role="img" aria-label={label}>{collecting}</div>;
  }
  const line = points.map((p) => `${p.x},${p.y}`).join(' ');
  return (
    <div className="admin-spark" style={{ height }}>
      <svg role="img" aria-label={summary ? `${label}. ${summary}` : label} viewBox={`0 0 ${width} ${height}`}
        preserveAspectRatio="none" width="100%" height={height}>
        <defs>
          <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0" stopColor="var(--color-accent)" stopOpacity={0.18} />
            <stop offset="1" stopColor="var(--color-accent)" stopOpacity={0} />
          </linearGradient>
        </defs>
        <polygon points={`0,${height} ${line} ${width},${height}`} fill={`url(#${gradient})`} />
        <polyline points={line} fill="none" stroke="var(--color-accent)" strokeWidth={1.5} strokeLinejoin="round"
          strokeLinecap="round" vectorEffect="non-scaling-stroke" />
      </svg>
    </div>
  );
}
