import { NavLink, useNavigate } from 'react-router';
import { BookOpen, FolderKanban, Library, LogOut, Plus, Shield, Sparkles, UserRound, X } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { isAdmin, useSession, type User } from '@/session';
import { Button, IconButton, Menu } from './ui';
import { cx } from './ui/cx';
import { Wordmark } from './brand/BrandMark';
import { useDrawer } from './drawer';

export interface SidebarProps {
  /** Rendered inside the narrow-layout drawer. */
  inDrawer?: boolean;
}

/** The workspace navigation the sidebar column hosts: new chat, sections and the account menu. */
export function WorkspaceNav({ inDrawer }: SidebarProps) {
  const { t } = useTranslation(['sidebar', 'common']);
  const navigate = useNavigate();
  const user = useSession((s) => s.user);
  const closeDrawer = useDrawer((s) => s.closeDrawer);

  const links = [
    { to: '/projects', icon: <FolderKanban />, label: t('sidebar:nav.projects') },
    { to: '/skills', icon: <Sparkles />, label: t('sidebar:nav.skills') },
    { to: '/knowledge', icon: <Library />, label: t('sidebar:nav.knowledge') },
    { to: '/guide', icon: <BookOpen />, label: t('common:nav.guide') },
    ...(isAdmin(user) ? [{ to: '/admin', icon: <Shield />, label: t('sidebar:nav.admin') }] : []),
  ];

  return (
    <div className="nav">
      <div className="nav__head">
        <Wordmark size={21} />
        {inDrawer && <IconButton label={t('common:action.close')} icon={<X />} onClick={closeDrawer} />}
      </div>
      <div className="nav__new">
        <Button fullWidth icon={<Plus />} onClick={() => navigate('/chat')}>{t('sidebar:newChat')}</Button>
      </div>
      <div className="nav__spacer" />
      <nav className="nav__section" aria-label={t('sidebar:workspace')}>
        <div className="nav__heading">{t('sidebar:workspace')}</div>
        {links.map((link) => (
          <NavLink key={link.to} to={link.to} className={({ isActive }) => cx('nav__link', isActive && 'nav__link--active')}>
            <span className="nav__icon" aria-hidden="true">{link.icon}</span>
            {link.label}
          </NavLink>
        ))}
      </nav>
      <AccountMenu user={user} />
    </div>
  );
}

function AccountMenu({ user }: { user: User | null }) {
  const { t } = useTranslation('sidebar');
  const navigate = useNavigate();
  const name = user?.display_name || user?.username || t('account.signedIn');
  return (
    <div className="nav__account">
      <Menu
        label={t('account.menu')}
        side="top"
        align="start"
        width={220}
        items={[
          { id: 'who', label: user?.username || t('account.account'), disabled: true },
          { id: 'signOut', label: t('account.signOut'), icon: <LogOut />, danger: true, separatorBefore: true },
        ]}
        onSelect={(id) => {
          if (id !== 'signOut') return;
          useSession.getState().logout();
          navigate('/login', { replace: true });
        }}
        trigger={(props) => (
          <button type="button" className="nav__account-trigger" aria-label={t('account.menu')} {...props}>
            <span className="nav__avatar" aria-hidden="true"><UserRound /></span>
            <span className="nav__who">
              <span className="nav__name">{name}</span>
              {user?.role?.name && <span className="nav__role">{user.role.name}</span>}
            </span>
          </button>
        )}
      />
    </div>
  );
}
