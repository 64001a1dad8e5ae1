import type { ReactNode } from 'react';
import { Navigate, Route, Routes, useLocation, useNavigate } from 'react-router';
import { useTranslation } from '@/i18n';
import { Tabs } from '@/frame/ui';
import { ADMIN_GROUPS, activeSection, groupOf, sectionPath, type AdminSection } from './sections';
import { SectionPending } from './SectionPending';
import { SetupPage } from '../setup/SetupPage';
import { EndpointsPage } from '../endpoints/EndpointsPage';
import { SettingsPage } from '../settings/SettingsPage';
import '../admin.css';

/**
 * The page of each section. Sections without their own screen yet keep their place in
 * the navigation and say so.
 */
const PAGES: Record<AdminSection, ReactNode> = {
  setup: <SetupPage />,
  overview: <SectionPending section="overview" />,
  server: <SectionPending section="server" />,
  users: <SectionPending section="users" />,
  departments: <SectionPending section="departments" />,
  roles: <SectionPending section="roles" />,
  security: <SectionPending section="security" />,
  endpoints: <EndpointsPage />,
  skills: <SectionPending section="skills" />,
  knowledge: <SectionPending section="knowledge" />,
  connectors: <SectionPending section="connectors" />,
  audit: <SectionPending section="audit" />,
  compliance: <SectionPending section="compliance" />,
  usage: <SectionPending section="usage" />,
  settings: <SettingsPage />,
};

/** Sections with a sub-route of their own (one record shown by id). */
const DETAIL_ROUTES: Array<{ path: string; section: AdminSection }> = [
  { path: 'knowledge/:kbId', section: 'knowledge' },
];

/** The administration console: group and section tabs above the current section's page. */
export function AdminConsole() {
  const { t } = useTranslation('admin');
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const section = activeSection(pathname);
  const group = groupOf(section);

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
        <Routes>
          {ADMIN_GROUPS.flatMap((g) => g.sections).map((s) => <Route key={s} path={s} element={PAGES[s]} />)}
          {DETAIL_ROUTES.map((r) => <Route key={r.path} path={r.path} element={PAGES[r.section]} />)}
          <Route path="*" element={<Navigate to={sectionPath('setup')} replace />} />
        </Routes>
      </div>
    </div>
  );
}
