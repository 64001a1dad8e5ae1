import { NavLink } from 'react-router';
import { BookOpen, FolderKanban, Library, Shield, Sparkles } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { isAdmin, useSession } from '@/session';
import { Tooltip, cx } from '@/frame/ui';

/** Links to the other workspaces; "Admin" only for an administrator role. */
export function WorkspaceLinks({ collapsed }: { collapsed: boolean }) {
  const { t } = useTranslation(['sidebar', 'common']);
  const admin = useSession((s) => isAdmin(s.user));
  const links = [
    { to: '/projects', icon: <FolderKanban />, label: t('sidebar:nav.projects') },
    { to: '/skills', icon: <Sparkles />, label: t('sidebar:nav.skills') },
    { to: '/knowledge', icon: <Library />, label: t('sidebar:nav.knowledge') },
    { to: '/guide', icon: <BookOpen />, label: t('common:nav.guide') },
    ...(admin ? [{ to: '/admin', icon: <Shield />, label: t('sidebar:nav.admin') }] : []),
  ];
  return (
    <nav className="sb-nav" aria-label={t('sidebar:workspace')}>
      {!collapsed && <div className="sb-heading">{t('sidebar:workspace')}</div>}
      {links.map((link) => {
        const anchor = (
          <NavLink
            key={link.to}
            to={link.to}
            aria-label={collapsed ? link.label : undefined}
            className={({ isActive }) => cx('sb-nav__link', isActive && 'sb-nav__link--active')}
          >
            <span className="sb-nav__icon" aria-hidden="true">{link.icon}</span>
            {!collapsed && link.label}
          </NavLink>
        );
        return collapsed ? <Tooltip key={link.to} content={link.label} side="right" describes={false}>{anchor}</Tooltip> : anchor;
      })}
    </nav>
  );
}
