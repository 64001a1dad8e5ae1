import type { ReactNode } from 'react';
import { Navigate, useLocation, useNavigate } from 'react-router';
import { useTranslation } from '@/i18n';
import { Spinner, Tabs } from '@/frame/ui';
import { ADMIN_GROUPS, activeSection, groupOf, isKnownAdminPath, sectionPath, type AdminSection } from './sections';
import { SectionPending } from './SectionPending';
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
import { SkillsAdminPage } from '../skills';
import '../admin.css';

/**
 * The page of each section. Sections without their own screen yet keep their place in
 * the navigation and say so.
 */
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
  knowledge: <SectionPending section="knowledge" />,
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

  if (!ready) return <div className="admin-page__center"><Spinner size={20} /></div>;
  return (
    <div className="admin-console">
      <nav className="admin-console__nav" aria-label={t('title')}>
        <Tabs
          aria-label={t('title')}
          items={ADMIN_GROUPS.map((g) => ({ id: g.key, label: t(`nav.group.${g.key}`) }))}
          value={group.key}
          onChange={(key) => {
            const next = ADMIN_GROUPS.find((g) => g.key === key);
            if (next) navigate(sectionPath(next.sections[0]));
          }}
        />
        {group.sections.length > 1 && (
          <Tabs
            size="sm"
            className="admin-console__sections"
            aria-label={t(`nav.group.${group.key}`)}
            items={group.sections.map((s) => ({ id: s, label: t(`nav.${s}`) }))}
            value={section}
            onChange={(s) => navigate(sectionPath(s as AdminSection))}
          />
        )}
      </nav>
      <div className="admin-console__page">
        {/* The section is read from the path directly: a nested route table would add router code to the main script. */}
        {isKnownAdminPath(pathname) ? PAGES[section] : <Navigate to={sectionPath('setup')} replace />}
      </div>
    </div>
  );
}
