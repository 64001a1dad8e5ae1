import { useMemo } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { CircleCheck, CircleMinus, OctagonX, TriangleAlert } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, Card, cx } from '@/frame/ui';
import { errorText } from '@/api';
import { AdminPage, StatTile } from '../kit';
import { adminApi, adminKeys } from '../api';
import { deriveChecklist, verdictOf, type CheckState } from './checklist';

const STATE_ICON: Record<CheckState, typeof CircleCheck> = {
  ok: CircleCheck,
  warn: TriangleAlert,
  blocked: OctagonX,
  off: CircleMinus,
};

/** The console's landing page: what this server still needs before people can use it. */
export function SetupPage() {
  const { t, i18n } = useTranslation('admin');
  const navigate = useNavigate();
  const status = useQuery({ queryKey: adminKeys.status, queryFn: adminApi.status });
  const data = status.data;
  // Derived again whenever the status or the interface language changes.
  const items = useMemo(() => (data ? deriveChecklist(data, t) : []), [data, t, i18n.language]);
  const verdict = verdictOf(items);

  return (
    <AdminPage title={t('setup.title')} description={t('setup.description')} loading={status.isPending}>
      {!data ? (
        <p className="admin-text-danger" role="alert">{errorText(status.error)}</p>
      ) : (
        <div className="admin-setup">
          <div className={cx('admin-verdict', `admin-verdict--${verdict.tone}`)} role="status">
            {verdict.issues === 0 ? (
              <>
                <strong>{t('setup.ready')}</strong>
                <span>{t('setup.readyHint')}</span>
              </>
            ) : (
              <>
                <strong>{t('setup.issues', { count: verdict.issues })}</strong>
                <span>{t('setup.issuesHint', { blockers: verdict.blockers, warnings: verdict.warnings })}</span>
              </>
            )}
          </div>

          <div className="admin-tiles">
            <StatTile
              label={t('setup.tiles.endpoints')}
              value={data.endpoints.healthy}
              suffix={`/ ${data.endpoints.total}`}
              tone={items[0]?.state === 'blocked' ? 'danger' : items[0]?.state === 'warn' ? 'warning' : undefined}
              hint={data.endpoints.unchecked > 0 ? t('setup.tiles.unchecked', { count: data.endpoints.unchecked }) : undefined}
            />
            <StatTile label={t('setup.tiles.models')} value={data.models.total} />
            <StatTile label={t('setup.tiles.knowledge')} value={data.knowledge.kbs}
              hint={t('setup.tiles.documents', { count: data.knowledge.documents_ready })} />
            <StatTile label={t('setup.tiles.users')} value={data.org.users}
              hint={t('setup.tiles.departments', { count: data.org.departments })} />
          </div>

          <ul className="admin-checklist">
            {items.map((item) => {
              const Icon = STATE_ICON[item.state];
              return (
                <li key={item.key} className={cx('admin-checklist__item', `admin-checklist__item--${item.state}`)} data-state={item.state}>
                  <Icon size={16} className="admin-checklist__icon" role="img" aria-label={t(`setup.state.${item.state}`)} />
                  <div className="admin-checklist__text">
                    <span className="admin-checklist__title">{item.title}</span>
                    <span className="admin-checklist__detail" title={item.detail}>{item.detail}</span>
                  </div>
                  <Button variant="ghost" size="sm" aria-label={`${t('setup.open')}: ${item.title}`} onClick={() => navigate(item.to)}>
                    {t('setup.open')}
                  </Button>
                </li>
              );
            })}
          </ul>

          <Card title={t('setup.environment.title')} className="admin-card">
            <dl className="admin-facts">
              <div><dt>{t('setup.environment.database')}</dt><dd>{data.database.engine}</dd></div>
              <div>
                <dt>{t('setup.environment.backups')}</dt>
                <dd>{data.backups.visible ? t('setup.environment.backupsVisible') : t('setup.environment.backupsHidden')}</dd>
              </div>
            </dl>
          </Card>
        </div>
      )}
    </AdminPage>
  );
}
