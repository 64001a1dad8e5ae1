import { useQuery } from '@tanstack/react-query';
import { Link } from 'react-router';
import { BookOpen, ChevronRight } from 'lucide-react';
import { api } from '@/api';
import { useTranslation } from '@/i18n';
import { useSession } from '@/session';
import { Badge, Card } from '@/frame/ui';
import { useUiPrefs } from '@/chat';
import { buildInfo, displayName } from '@/buildInfo';
import { TrustedCertificate } from './TrustedCertificate';

const HEALTH_FRESH_MS = 60_000;

function useServerVersion(url: string) {
  return useQuery({
    queryKey: ['health', url],
    // No token, and a 401 here must never end the session.
    queryFn: ({ signal }) => api.get<{ version?: unknown }>('/health', { auth: false, logoutOn401: false, signal }),
    staleTime: HEALTH_FRESH_MS,
    retry: false,
  });
}

export function AboutSection() {
  const { t } = useTranslation(['settings', 'common']);
  const url = useSession((s) => s.url);
  const health = useServerVersion(url);
  const brand = displayName(t('common:brand'));
  const demo = buildInfo.edition.trim().toLowerCase() === 'demo';
  const version = typeof health.data?.version === 'string' ? health.data.version : null;
  const vesk = health.isPending ? '…' : health.isError || version === null ? t('settings:about.veskUnreachable') : version;

  return (
    <div className="settings-form">
      <Card className="settings-about">
        <div className="settings-about__name">{brand}</div>
        <p className="settings-about__tagline">{t('settings:about.tagline')}</p>
        <dl className="settings-about__facts">
          <dt>{t('settings:about.version')}</dt>
          <dd>
            <span className="ui-mono">{buildInfo.uiVersion}</span>
            {demo && <Badge tone="accent">{t('settings:about.demo')}</Badge>}
          </dd>
          <dt>{t('settings:about.server')}</dt>
          <dd className="settings-about__url">{url || t('settings:about.serverOrigin')}</dd>
          <TrustedCertificate url={url} />
          <dt>{t('settings:about.veskVersion')}</dt>
          <dd><span className="ui-mono">{vesk}</span></dd>
        </dl>
      </Card>
      <Link to="/guide" className="settings-guide-link" onClick={() => useUiPrefs.getState().closeSettings()}>
        <span className="settings-guide-link__icon" aria-hidden="true"><BookOpen size={18} /></span>
        <span className="settings-guide-link__text">
          <span className="settings-guide-link__title">{t('settings:about.guideTitle')}</span>
          <span className="settings-guide-link__hint">{t('settings:about.guideHint', { brand })}</span>
        </span>
        <span className="settings-guide-link__action">
          {t('settings:about.openGuide')}
          <ChevronRight size={14} aria-hidden="true" />
        </span>
      </Link>
    </div>
  );
}
