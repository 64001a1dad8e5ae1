import { m as motion } from 'motion/react';
import { useTranslation } from '@/i18n';
import { duration, instant, tween, useReducedMotion } from '@/frame/motion';
import type { UsageSummary } from '../api';
import { BAR_BOX, dailyBars } from '../charts';

/** Requests per day over the last 30 days; each bar names its day and count. */
export function UsageChart({ rows }: { rows: UsageSummary['rows'] }) {
  const { t } = useTranslation('admin');
  const reduced = useReducedMotion();
  const busiest = rows.reduce((most, r) => Math.max(most, r.requests), 0);
  return (
    <section className="admin-usage-chart" aria-labelledby="usage-chart-title">
      <h2 id="usage-chart-title" className="admin-metrics__section-title">{t('usage.chart.title')}</h2>
      {busiest === 0 ? (
        <p className="admin-usage-chart__empty">{t('usage.chart.empty')}</p>
      ) : (
        <>
          <svg className="admin-usage-chart__svg" viewBox={`0 0 ${BAR_BOX.width} ${BAR_BOX.height}`} preserveAspectRatio="none"
            role="group" aria-label={t('usage.chart.title')}>
            {dailyBars(rows.map((r) => r.requests)).map((bar, i) => {
              const name = t('usage.chart.bar', { date: rows[i].label, count: rows[i].requests });
              return (
                <motion.rect key={rows[i].key} role="img" aria-label={name} x={bar.x} y={bar.y} width={bar.width} height={bar.height}
                  rx={1} fill="var(--color-accent)" style={{ transformBox: 'fill-box', transformOrigin: 'bottom' }}
                  initial={reduced ? false : { scaleY: 0 }} animate={{ scaleY: 1 }}
                  transition={reduced ? instant : tween(duration.slow, i * 0.01)}>
                  <title>{name}</title>
                </motion.rect>
              );
            })}
            <rect x={0} y={BAR_BOX.height - 1} width={BAR_BOX.width} height={1} fill="var(--color-border)" aria-hidden="true" />
          </svg>
          <div className="admin-usage-chart__ends ui-mono">
            <span>{rows[0].label}</span>
            <span>{rows[rows.length - 1].label}</span>
          </div>
        </>
      )}
    </section>
  );
}
