import { useTranslation } from '@/i18n';
import { Badge } from '@/frame/ui';
import { HealthDot } from '../endpoints';
import type { EndpointLoad } from '../api';
import { MISSING, fixed, grouped } from '../charts';

/** The KV cache use as a whole percentage and a meter filled to it (a reading above 100% fills it). */
function EngineBox({ engine }: { engine: NonNullable<EndpointLoad['engine']> }) {
  const { t } = useTranslation('admin');
  const share = engine.gpu_cache_usage;
  const percent = share == null ? null : share * 100;
  const filled = percent == null ? 0 : Math.min(100, Math.max(0, percent));
  return (
    <div className="admin-engine">
      <div className="admin-engine__head">
        <span className="admin-engine__title">{t('server.endpoints.engine.title', { kind: engine.kind })}</span>
        <span className="admin-engine__cache">{percent == null ? MISSING : `${fixed(percent, 0)}%`}</span>
      </div>
      <div className="admin-meter" role="meter" aria-label={t('server.endpoints.engine.cache')} aria-valuemin={0} aria-valuemax={100}
        aria-valuenow={Math.round(filled)}>
        <span className="admin-meter__fill" style={{ width: `${filled}%` }} />
      </div>
      <dl className="admin-facts">
        <div><dt>{t('server.endpoints.engine.running')}</dt><dd>{fixed(engine.requests_running, 0)}</dd></div>
        <div><dt>{t('server.endpoints.engine.waiting')}</dt><dd>{fixed(engine.requests_waiting, 0)}</dd></div>
        <div><dt>{t('server.endpoints.engine.prompt')}</dt><dd>{grouped(engine.prompt_tokens_total)}</dd></div>
        <div><dt>{t('server.endpoints.engine.generation')}</dt><dd>{grouped(engine.generation_tokens_total)}</dd></div>
      </dl>
    </div>
  );
}

/** One endpoint's live load: figures from the routed calls and, when it publishes them, its engine's own. */
export function EndpointLoadCard({ load }: { load: EndpointLoad }) {
  const { t } = useTranslation('admin');
  const errors = load.requests.errors;
  return (
    <article className="admin-load-card" aria-label={load.name}>
      <header className="admin-load-card__head">
        <span className="admin-cell-name">
          <HealthDot healthy={load.healthy} />
          <strong>{load.name}</strong>
          {!load.enabled && <Badge>{t('server.endpoints.disabled')}</Badge>}
        </span>
        <span className="admin-truncate ui-mono admin-load-card__url" title={load.base_url}>{load.base_url}</span>
        <Badge quiet tone={errors > 0 ? 'warning' : 'neutral'}>{t('server.endpoints.errors', { count: errors, errors })}</Badge>
      </header>
      <dl className="admin-facts">
        <div><dt>{t('server.endpoints.inFlight')}</dt><dd>{load.in_flight}</dd></div>
        <div><dt>{t('server.endpoints.ttft')}</dt><dd>{fixed(load.ttft_ms.p50, 0)} / {fixed(load.ttft_ms.p95, 0)}</dd></div>
        <div><dt>{t('server.endpoints.tokens')}</dt><dd>{fixed(load.tokens_per_s.avg, 1)}</dd></div>
        <div><dt>{t('server.endpoints.requests')}</dt><dd>{grouped(load.requests.total)}</dd></div>
      </dl>
      {load.last_error && (
        <p className="admin-load-card__error admin-warn-text">
          {t('server.endpoints.lastError')}: <span className="admin-truncate" title={load.last_error}>{load.last_error}</span>
        </p>
      )}
      {load.engine ? <EngineBox engine={load.engine} /> : <p className="admin-load-card__none">{t('server.endpoints.engine.none')}</p>}
    </article>
  );
}
