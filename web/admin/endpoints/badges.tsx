// Badges describing an endpoint's health and a model's capabilities (also used by the metrics pages).
import { useTranslation } from '@/i18n';
import { Badge, Tooltip, cx } from '@/frame/ui';
import type { ToolMode } from '../api';

/** A round dot whose label (accessible name and tooltip) says whether the endpoint answers. */
export function HealthDot({ healthy }: { healthy: boolean | null | undefined }) {
  const { t } = useTranslation('admin');
  const state = healthy === true ? 'healthy' : healthy === false ? 'unhealthy' : 'unchecked';
  const label = t(`endpoints.health.${state}`);
  return (
    <Tooltip content={label} describes={false}>
      <span role="img" aria-label={label} tabIndex={0} className={cx('admin-health-dot', `admin-health-dot--${state}`)} />
    </Tooltip>
  );
}

function Hinted({ hint, children }: { hint?: string; children: React.ReactElement }) {
  if (!hint) return children;
  return (
    <Tooltip content={hint}>
      <span tabIndex={0} className="admin-hinted">{children}</span>
    </Tooltip>
  );
}

export function ToolModeBadge({ mode }: { mode: ToolMode | undefined }) {
  const { t } = useTranslation('admin');
  if (mode === 'native') return <Badge tone="success">{t('endpoints.toolMode.native')}</Badge>;
  if (mode === 'prompted') {
    return <Hinted hint={t('endpoints.toolMode.promptedHint')}><Badge tone="warning">{t('endpoints.toolMode.prompted')}</Badge></Hinted>;
  }
  return <Hinted hint={t('endpoints.toolMode.unknownHint')}><Badge>{t('endpoints.toolMode.unknown')}</Badge></Hinted>;
}

export function ModalityBadge({ vision }: { vision: boolean | null | undefined }) {
  const { t } = useTranslation('admin');
  if (vision === true) {
    return <Hinted hint={t('endpoints.modality.visionHint')}><Badge tone="accent">{t('endpoints.modality.vision')}</Badge></Hinted>;
  }
  if (vision === false) {
    return <Hinted hint={t('endpoints.modality.textOnlyHint')}><Badge>{t('endpoints.modality.textOnly')}</Badge></Hinted>;
  }
  return <Hinted hint={t('endpoints.modality.unknownHint')}><Badge>{t('endpoints.modality.unknown')}</Badge></Hinted>;
}
