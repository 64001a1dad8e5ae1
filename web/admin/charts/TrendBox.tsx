import type { ReactNode } from 'react';
import { Sparkline, type SparklineProps } from './Sparkline';
import { TREND_POINTS } from './trend';

/** A titled box with a sample counter and its sparkline. */
export function TrendBox({ title, ...spark }: { title: ReactNode } & SparklineProps) {
  return (
    <div className="admin-trend">
      <div className="admin-trend__head">
        <span className="admin-trend__title">{title}</span>
        <span className="admin-trend__count">{spark.values.length} / {TREND_POINTS}</span>
      </div>
      <Sparkline {...spark} />
    </div>
  );
}
