import { useEffect, useRef, type ReactNode } from 'react';
import { Navigate, useLocation, useNavigate } from 'react-router';
import { useTranslation } from '@/i18n';
import { Spinner, Tabs, cx } from '@/frame/ui';
import { prepareFormats } from '@/frame/format';
import { useScrollable } from '../kit';
import { ADMIN_GROUPS, activeSection, groupOf, isKnownAdminPath, sectionPath, type AdminSection } from './sections';
import { SetupPage } from '../setup';
import { EndpointsPage } from '../endpoints';
import { SettingsPage } from '../settings';
import { AuditPage } from '../audit';
import { CompliancePage } from '../compliance';
import { ConnectorsPage } from '../connectors';
import { UsersPage } from '../users';
import { RolesPage } from '../roles';
import { DepartmentsPage } from '../departments';
import { SecurityPage } from '../security';
import { OverviewPage } from '../overview';
import { ServerPage } from '../server';
import { UsagePage } from '../usage';
import { KnowledgeAdminPage } from '../knowledge';
import { SkillsAdminPage } from '../skills';
import '../admin.css';

/** The page of each section. */
const PAGES: Record<AdminSection, ReactNode> = {
  setup: <SetupPage />,
  overview: <OverviewPage />,
  server: <ServerPage />,
  users: <UsersPage />,
  departments: <DepartmentsPage />,
  roles: <RolesPage />,
  security: <SecurityPage />,
  endpoints: <EndpointsPage />,
  skills: <SkillsAdminPage />,
  knowledge: <KnowledgeAdminPage />,
  connectors: <ConnectorsPage />,
  audit: <AuditPage />,
  compliance: <CompliancePage />,
  usage: <UsagePage />,
  settings: <SettingsPage />,
};

/** The administration console: group and section tabs above the current section's page. */
export function AdminConsole() {
  // The console's texts load with it on the first visit; until then it draws a spinner, not keys.
  const { t, ready } = useTranslation('admin');
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const section = activeSection(pathname);
  const group = groupOf(section);
  // Every section shows counts or times; their formatters are built while the first section's data loads.
  useEffect(() => prepareFormats(), []);

  if (!ready) return <div className="admin-page__center"><Spinner size={20} /></div>;
  return (
    <div className="admin-console">
      <nav className="admin-console__nav" aria-label={t('title')}>
        <TabRow value={group.key}>
          <Tabs
            aria-label={t('title')}
            items={ADMIN_GROUPS.map((g) => ({ id: g.key, label: t(`nav.group.${g.key}`) }))}
            value={group.key}
            onChange={(key) => {
              const next = ADMIN_GROUPS.find((g) => g.key === key);
              if (next) navigate(sectionPath(next.sections[0]));
            }}
          />
        </TabRow>
        {group.sections.length > 1 && (
          <TabRow value={section}>
            <Tabs
              size="sm"
              className="admin-console__sections"
              aria-label={t(`nav.group.${group.key}`)}
              items={group.sections.map((s) => ({ id: s, label: t(`nav.${s}`) }))}
              value={section}
              onChange={(s) => navigate(sectionPath(s as AdminSection))}
            />
          </TabRow>
        )}
      </nav>
      <div className="admin-console__page">
        {/* The section is read from the path directly: a nested route table would add router code to the main script. */}
        {isKnownAdminPath(pathname) ? PAGES[section] : <Navigate to={sectionPath('setup')} replace />}
      </div>
    </div>
  );
}

const tablistOf = (row: HTMLElement) => row.querySelector<HTMLElement>('[role="tablist"]');

/**
 * A row of tabs that may be wider than the screen: it scrolls sideways, fades at an edge with more
 * tabs beyond it, and brings the chosen tab into view.
 */
function TabRow({ value, children }: { value: string; children: ReactNode }) {
  const row = useRef<HTMLDivElement>(null);
  const { scrolls, before, after } = useScrollable(row, tablistOf);
  useEffect(() => {
    const list = row.current && tablistOf(row.current);
    const chosen = list?.querySelector<HTMLElement>('[aria-selected="true"]');
    if (!list || !chosen) return;
    const start = chosen.offsetLeft - list.offsetLeft;
    if (start < list.scrollLeft || start + chosen.offsetWidth > list.scrollLeft + list.clientWidth) {
      list.scrollLeft = start - (list.clientWidth - chosen.offsetWidth) / 2;
    }
    // Again once the row turns out to scroll (after a resize, or once its labels are laid out).
  }, [value, scrolls]);
  return (
    <div ref={row} className={cx('admin-tab-row', before && 'admin-tab-row--before', after && 'admin-tab-row--after')}>
      {children}
    </div>
  );
}
